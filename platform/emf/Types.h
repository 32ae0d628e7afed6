#pragma once
// The values a page is drawn with: rectangles in pixels, fonts as GDI
// describes them, bitmaps, and the one provider of text widths.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::emf {

// A rectangle of pixels, right and bottom excluded (as GDI's FillRect and
// Rectangle take it).
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// A font as a page selects it. `height` is GDI's lfHeight: negative for the
// character height in pixels (what the report engine uses, −round(points ×
// 96 / 72)), positive for the cell height. `escapement` is in tenths of a
// degree, counter-clockwise. `face` is the Windows face name ("Courier New").
struct Font {
  std::string face = "Arial";
  int32_t height = -13;
  int32_t weight = 400;
  int32_t escapement = 0;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool operator==(const Font&) const = default;
};

// The pixel height of a font of `points` at 96 pixels per inch, as lfHeight.
int32_t fontHeightForPoints(double points);

// A device-independent bitmap: 1 bit per pixel (index into `palette`) or
// 24 bits (blue, green, red). Rows run top to bottom here, each padded to a
// multiple of 4 bytes; the writer turns them bottom-up as the format wants.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitsPerPixel = 24;     // 1 or 24
  std::vector<uint32_t> palette;  // two COLORREFs for 1 bit per pixel
  std::vector<uint8_t> bits;      // rowStride() × height bytes

  int32_t rowStride() const { return ((width * bitsPerPixel + 31) / 32) * 4; }
};

// The one source of text widths for pages: an integer advance per character
// at an integer pixel height, as GDI measures. Implementations must give the
// same answers for the same font and text every time.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // The advance in pixels of each UTF-16 unit of `text` (UTF-8) in `font`.
  virtual std::vector<int32_t> advances(const Font& font, std::string_view text) const = 0;
  // The width of `text`: the sum of its advances.
  int32_t textWidth(const Font& font, std::string_view text) const;
};

}  // namespace plat::emf
