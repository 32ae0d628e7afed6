#pragma once
// Text widths as GDI gives them, measured with Qt on the Liberation faces:
// the face comes from the one substitution table (FaceMap.h), the font is
// set at its integer pixel height with full hinting and no kerning, and
// each character's advance is rounded to whole pixels. The report engine
// measures every width through this one provider.
//
// Needs a QGuiApplication; use it on the GUI thread.
#include "platform/emf/Types.h"

class QFont;

namespace plat::emf {

class GdiFontMetrics final : public TextMeasure {
 public:
  std::vector<int32_t> advances(const Font& font, std::string_view text) const override;

  // The Qt font that draws `font`: substituted face, pixel size |height|
  // (a positive, cell height is taken as the character height), weight,
  // italic, underline, strike-out, full hinting, no kerning.
  static QFont qtFont(const Font& font);
};

}  // namespace plat::emf
