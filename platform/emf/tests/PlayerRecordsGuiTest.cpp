// Records as other programs write them, built one by one: map modes, world
// transforms, clip regions and blits with a source bitmap.
#include <QImage>
#include <QPainter>
#include <bit>
#include <initializer_list>

#include <gtest/gtest.h>

#include "platform/base/LittleEndian.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "platform/emf/Records.h"

using namespace plat::emf;

namespace {

// A picture of 100 × 100 pixels at 96 per inch, records given as 32-bit fields.
class PictureBuilder {
 public:
  PictureBuilder() {
    // 27 words make the 108 bytes. The file size, record count and handle count stay zero until
    // finish() knows them. The frame, 2646, is 100 pixels in hundredths of a millimetre, rounded.
    append({EMR_HEADER, 108, 0, 0, 99,   99,   0,   0,   2646, 2646, kSignature, kVersion, 0,     0,
            0,          0,   0, 0, 1920, 1440, 508, 381, 0,    0,    0,          508000,   381000});
  }
  // The fields leave out type and size, which are added here: four fields give a record of 8 + 16
  // = 24 bytes.
  PictureBuilder& record(uint32_t type, std::initializer_list<uint32_t> fields) {
    std::vector<uint32_t> all{type, static_cast<uint32_t>(8 + 4 * fields.size())};
    all.insert(all.end(), fields.begin(), fields.end());
    append(all);
    ++count_;
    return *this;
  }
  // The caller supplies type and size as well, and the size must match the words given, or the
  // reader will look for the next record in the wrong place.
  PictureBuilder& raw(std::initializer_list<uint32_t> fields) {
    append(fields);
    ++count_;
    return *this;
  }
  std::vector<uint8_t> finish() {
    // The end record goes in first so that the size and count below include it. Its last word
    // repeats its own length, 20. A second call would append another one.
    record(EMR_EOF, {0, 16, 20});
    plat::writeLE<uint32_t>(bytes_.data() + 48, static_cast<uint32_t>(bytes_.size()));
    // The header went in through append() and was not counted, hence the 1.
    plat::writeLE<uint32_t>(bytes_.data() + 52, count_ + 1);
    // A 16-bit field: a 32-bit write would also cover the two bytes after it.
    plat::writeLE<uint16_t>(bytes_.data() + 56, 4);
    return bytes_;
  }

 private:
  void append(const std::vector<uint32_t>& fields) {
    for (uint32_t v : fields) {
      // An index and not a pointer, because resize() may move the buffer.
      const std::size_t at = bytes_.size();
      bytes_.resize(at + 4);
      plat::writeLE<uint32_t>(bytes_.data() + at, v);
    }
  }
  std::vector<uint8_t> bytes_;
  uint32_t count_ = 0;
};

uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }
// Transforms store the bits of a float: 1.0 is 0x3F800000, whereas a plain cast would write 1.
uint32_t f(float v) { return std::bit_cast<uint32_t>(v); }

QImage playInto(const std::vector<uint8_t>& bytes, PlayResult* result = nullptr) {
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  const PlayResult r = play(Picture::read(bytes), painter, QRectF(0, 0, 100, 100));
  if (result) *result = r;
  return image;
}

// pixel() returns an opaque alpha for an RGB32 image, so the constants need the 0xFF on top.
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// A fill of the whole logical box with the black stock brush and no pen.
PictureBuilder& blackRectangle(PictureBuilder& m, int32_t l, int32_t t, int32_t r, int32_t b) {
  m.record(EMR_SELECTOBJECT, {kStockObject | BLACK_BRUSH});
  m.record(EMR_SELECTOBJECT, {kStockObject | NULL_PEN});
  return m.record(EMR_RECTANGLE, {u(l), u(t), u(r), u(b)});
}

TEST(PlayerRecordsGui, IsotropicTakesTheSmallerScaleOnBothAxes) {
  PictureBuilder m;
  m.record(EMR_SETMAPMODE, {MM_ISOTROPIC});
  // The scales are 100/1000 = 0.1 across and 100/500 = 0.2 down. With 0.1 on both axes the box
  // ends near 50; with 0.2 down, the pixel at (45, 55) would be black.
  m.record(EMR_SETWINDOWEXTEX, {1000, 500});
  m.record(EMR_SETVIEWPORTEXTEX, {100, 100});
  blackRectangle(m, 0, 0, 501, 501);
  PlayResult r;
  const QImage i = playInto(m.finish(), &r);
  EXPECT_EQ(r.unknown + r.damaged, 0u);
  EXPECT_EQ(i.pixel(45, 45), kBlack);
  EXPECT_EQ(i.pixel(55, 45), kWhite);
  EXPECT_EQ(i.pixel(45, 55), kWhite);
}

TEST(PlayerRecordsGui, AnisotropicWithYUpwards) {
  PictureBuilder m;
  m.record(EMR_SETMAPMODE, {MM_ANISOTROPIC});
  m.record(EMR_SETWINDOWEXTEX, {100, 100});
  // The negative extent turns y around and the origin moves it down: device y = 100 - y. Logical
  // 10 to 21 becomes rows 79 to 90.
  m.record(EMR_SETVIEWPORTEXTEX, {100, u(-100)});
  m.record(EMR_SETVIEWPORTORGEX, {0, 100});
  blackRectangle(m, 10, 10, 21, 21);
  const QImage i = playInto(m.finish());
  EXPECT_EQ(i.pixel(15, 85), kBlack);
  EXPECT_EQ(i.pixel(15, 15), kWhite);
}

TEST(PlayerRecordsGui, WorldTransformAndSavedStates) {
  PictureBuilder m;
  m.record(EMR_SAVEDC, {});
  // Four factors, then the shift: the first box moves 50 to the right.
  m.record(EMR_SETWORLDTRANSFORM, {f(1), f(0), f(0), f(1), f(50), f(0)});
  blackRectangle(m, 0, 0, 11, 11);
  // -1 names the state saved last. If the shift survived, the second box would cover (55, 55).
  m.record(EMR_RESTOREDC, {u(-1)});
  blackRectangle(m, 0, 50, 11, 61);
  const QImage i = playInto(m.finish());
  EXPECT_EQ(i.pixel(55, 5), kBlack);
  EXPECT_EQ(i.pixel(5, 5), kWhite);
  EXPECT_EQ(i.pixel(5, 55), kBlack);  // after the restore, no transform
  EXPECT_EQ(i.pixel(55, 55), kWhite);
}

TEST(PlayerRecordsGui, ClipRegionsAndBlitsWithAndWithoutSource) {
  PictureBuilder m;
  // Clip to the left half (a region in device pixels), black everywhere.
  m.record(EMR_EXTSELECTCLIPRGN, {48, RGN_COPY, 32, 1, 1, 16, 0, 0, 50, 100, 0, 0, 50, 100});
  // BLACKNESS needs no source, so the bitmap offsets and sizes are zero. The blit covers the whole
  // page, and only the clip keeps the right half white.
  m.raw({EMR_BITBLT, 100,  0,    0,    99,   99,   0, 0, 100, 100, BLACKNESS, 0, 0,
         f(1),       f(0), f(0), f(1), f(0), f(0), 0, 0, 0,   0,   0,         0});
  // No clip again; a 2 × 1 bitmap (white, black) stretched over the bottom rows.
  m.record(EMR_EXTSELECTCLIPRGN, {0, RGN_COPY});
  // The bitmap header starts at 108 and the pixels at 148. A row of two 3-byte pixels is padded
  // from 6 to 8 bytes; the first word holds white and the first byte of black.
  m.raw({EMR_STRETCHBLT, 108 + 40 + 8, 0, 80, 99, 99, 0, 80, 100, 20, SRCCOPY, 0, 0, f(1), f(0), f(0), f(1), f(0), f(0),
         0, DIB_RGB_COLORS, 108, 40, 148, 8, 2, 1,
         // BITMAPINFOHEADER: 2 × 1, 24 bits
         40, 2, 1, 1 | (24u << 16), BI_RGB, 8, 0, 0, 0, 0,
         // one row: white, black, padding
         0x00FFFFFF | (0u << 24), 0});
  PlayResult r;
  const QImage i = playInto(m.finish(), &r);
  EXPECT_EQ(r.unknown + r.damaged, 0u);
  EXPECT_EQ(i.pixel(25, 40), kBlack);
  EXPECT_EQ(i.pixel(75, 40), kWhite);
  // Each source pixel covers 50 columns. White replaces the earlier black on the left, and black
  // on the right shows that the clip is gone.
  EXPECT_EQ(i.pixel(25, 90), kWhite);
  EXPECT_EQ(i.pixel(75, 90), kBlack);
}

TEST(PlayerRecordsGui, UnknownAndShortRecordsAreSkippedAndCounted) {
  PictureBuilder m;
  m.record(200, {1, 2, 3});
  m.record(EMR_LINETO, {});  // too short for its point
  // The comment record must raise neither counter, as the totals of 1 below confirm.
  m.record(EMR_GDICOMMENT, {4, 0x6B6F});
  blackRectangle(m, 0, 0, 11, 11);
  PlayResult r;
  const QImage i = playInto(m.finish(), &r);
  EXPECT_EQ(r.unknown, 1u);
  EXPECT_EQ(r.unknownTypes.at(200), 1u);
  EXPECT_EQ(r.damaged, 1u);
  EXPECT_EQ(i.pixel(5, 5), kBlack);  // the rest still plays
}

}  // namespace
