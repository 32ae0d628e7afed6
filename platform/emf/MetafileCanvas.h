#pragma once
// The canvas a report page is drawn on: each call becomes the records Windows
// would write for the same call on a metafile canvas, so Windows draws the
// finished page as we do. FORMAT.md lists the records and their layouts.
//
// Coordinates are pixels of the page (96 per inch, y downwards). The canvas
// starts with a black 1-pixel solid pen, a white solid brush, Arial at 10
// points, transparent background, black text and top-left text alignment.
// One thread at a time.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/emf/Types.h"

namespace plat::emf {

struct Pen {
  uint32_t color = 0;  // COLORREF
  int32_t width = 1;   // 1 to 5 pixels
  uint32_t style = 0;  // PS_SOLID … PS_DASHDOTDOT (0 to 4)
  bool operator==(const Pen&) const = default;
};

struct Brush {
  uint32_t color = 0x00FFFFFF;  // COLORREF
  bool clear = false;           // a clear brush fills nothing
  bool operator==(const Brush&) const = default;
};

class MetafileCanvas {
 public:
  // A page of `widthPx` × `heightPx` pixels; `measure` gives the text widths
  // and must outlive the canvas. Throws plat::Exception for a size below 1.
  MetafileCanvas(int32_t widthPx, int32_t heightPx, const TextMeasure& measure);
  ~MetafileCanvas();
  MetafileCanvas(const MetafileCanvas&) = delete;
  MetafileCanvas& operator=(const MetafileCanvas&) = delete;

  // Drawing state. A pen width outside 1 to 5 or a style outside 0 to 4 is
  // refused with plat::Exception.
  void setFont(const Font& font);
  void setPen(const Pen& pen);
  void setBrush(const Brush& brush);
  void setTextColor(uint32_t color);
  const Font& font() const;

  // Fills `r` with the brush, as FillRect records it (a pattern blit).
  void fillRect(const Rect& r);
  // Outline with the pen, inside filled with the brush.
  void rectangle(const Rect& r);
  void moveTo(int32_t x, int32_t y);
  void lineTo(int32_t x, int32_t y);
  // Text (UTF-8) with its upper-left corner at (x, y), turned by the font's
  // escapement around that corner.
  void textOut(int32_t x, int32_t y, std::string_view text);
  int32_t textWidth(std::string_view text) const;
  // The bitmap stretched into `dest`.
  void stretchBitmap(const Rect& dest, const Bitmap& bitmap);
  // Another picture (as the reader accepts it) stretched into `dest`: its
  // records are copied between a saved and a restored drawing state, with a
  // transform that maps its frame onto `dest` and a clip to `dest`.
  void stretchMetafile(const Rect& dest, const std::vector<uint8_t>& picture);
  void saveState();
  // Restores the last saved state; throws plat::Exception when none is saved.
  void restoreState();
  // Limits further drawing to `r` (intersected with the present clip).
  void clipRect(const Rect& r);

  // Ends the picture and returns its bytes; the canvas takes no more calls.
  std::vector<uint8_t> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace plat::emf
