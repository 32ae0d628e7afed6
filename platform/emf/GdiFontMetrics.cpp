/*
 * Turns a font description into a Qt font and measures text with it, one whole-pixel advance per
 * UTF-16 unit. The measuring goes through the same font builder that drawing code can call, so
 * both see the same settings.
 */
#include "platform/emf/GdiFontMetrics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/emf/FaceMap.h"

namespace plat::emf {

QFont GdiFontMetrics::qtFont(const Font& font) {
  const std::string_view face = substituteFace(font.face);
  QFont f(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
  // Heights beyond any page are cut down: a damaged picture may say anything.
  const int64_t height = std::abs(static_cast<int64_t>(font.height));
  // Cell and character heights lose their sign here: -13 gives 13 pixels, and 0 becomes 1.
  f.setPixelSize(static_cast<int>(std::clamp<int64_t>(height, 1, 4096)));
  // GDI weights run 100 to 900 like OpenType's; 0 means normal.
  const int weight = font.weight <= 0 ? 400 : std::clamp(font.weight, 1, 1000);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikeOut);
  f.setHintingPreference(QFont::PreferFullHinting);
  // advances measures characters one at a time, so kerning between neighbours would make drawn
  // text differ from the sum.
  f.setKerning(false);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferMatch));
  return f;
}

std::vector<int32_t> GdiFontMetrics::advances(const Font& font, std::string_view text) const {
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QFontMetricsF metrics(qtFont(font));
  std::vector<int32_t> out;
  out.reserve(static_cast<std::size_t>(s.size()));
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s.at(i).isLowSurrogate() && i > 0 && s.at(i - 1).isHighSurrogate()) {
      out.push_back(0);  // the pair's advance sits on its first unit
      continue;
    }
    const qsizetype n = (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
    // Rounding happens per character, not on the total: three advances of 6.4 give 18, not 19.
    out.push_back(static_cast<int32_t>(std::lround(metrics.horizontalAdvance(s.mid(i, n)))));
  }
  return out;
}

}  // namespace plat::emf
