/*
 * Plays metafile pages into an image in memory and looks at single pixels, so it is the drawn
 * result that is tested. Pages are recorded with MetafileCanvas, parsed by Picture::read and drawn
 * by play() through the shared render() helper. The tests go from a page at its own size to a
 * scaled and shifted one, then to saved states, clipping and a picture inside a picture.
 */
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "platform/emf/tests/SamplePage.h"

using namespace plat::emf;

namespace {

QImage render(const Picture& p, QSize size, PlayResult* result = nullptr, QRectF dest = {}) {
  QImage image(size, QImage::Format_RGB32);
  // A new QImage has undefined pixels; without the fill the checks for white would prove nothing.
  image.fill(Qt::white);
  QPainter painter(&image);
  // A null destination, the default, stands for the whole image.
  const PlayResult r = play(p, painter, dest.isNull() ? QRectF(QPointF(0, 0), QSizeF(size)) : dest);
  if (result) *result = r;
  return image;
}

// Exact matches: a blended edge pixel is neither black nor white, so ink is tested as not white.
bool black(const QImage& i, int x, int y) { return i.pixel(x, y) == qRgb(0, 0, 0); }
bool white(const QImage& i, int x, int y) { return i.pixel(x, y) == qRgb(255, 255, 255); }

TEST(PlayerGui, PagePlayedAtItsOwnSizeFillsExactlyTheRectangle) {
  GdiFontMetrics metrics;
  const Picture p = Picture::read(emf_test::samplePage(metrics));
  PlayResult result;
  const QImage image = render(p, QSize(793, 1056), &result);
  EXPECT_EQ(result.unknown, 0u);
  EXPECT_EQ(result.damaged, 0u);
  const Rect r = emf_test::kFilledRect;
  // Right and bottom are exclusive. The rectangle covers columns 100 to 299 and rows 120 to 179,
  // and the pixels just outside must stay white.
  for (int x = r.left; x < r.right; x += 7) {
    EXPECT_TRUE(black(image, x, r.top)) << x;
    EXPECT_TRUE(black(image, x, r.bottom - 1)) << x;
    EXPECT_TRUE(white(image, x, r.top - 1)) << x;
    EXPECT_TRUE(white(image, x, r.bottom)) << x;
  }
  for (int y = r.top; y < r.bottom; y += 5) {
    EXPECT_TRUE(black(image, r.left, y)) << y;
    EXPECT_TRUE(black(image, r.right - 1, y)) << y;
    EXPECT_TRUE(white(image, r.left - 1, y)) << y;
    EXPECT_TRUE(white(image, r.right, y)) << y;
  }
  // The 2-pixel line, the text and the bitmap's black half leave ink.
  EXPECT_FALSE(white(image, 300, 400));
  // Eight letters, 8 pixels wide, in 16 rows make a box of 1024 pixels. A low count of inked ones
  // is required because the exact shapes depend on the font.
  int ink = 0;
  for (int y = 40; y < 56; ++y) {
    for (int x = 60; x < 60 + 8 * 8; ++x) ink += !white(image, x, y);
  }
  EXPECT_GT(ink, 40);
  // The 1-bit bitmap, 16 × 2 stretched 4 times; index 1 is white. Its top
  // row 11110000 00001111 is white, black, white; the bottom row the reverse.
  EXPECT_TRUE(white(image, 401, 601));
  // x = 420 is source column (420 - 400) / 4 = 5, a 0 bit in the top row; x = 462 is column 15, a
  // 1 bit. y = 605 falls in the second row.
  EXPECT_TRUE(black(image, 420, 601));
  EXPECT_TRUE(white(image, 462, 601));
  EXPECT_TRUE(black(image, 401, 605));
  EXPECT_TRUE(white(image, 420, 605));
  EXPECT_TRUE(black(image, 462, 605));
}

TEST(PlayerGui, FrameMapsOntoTheDestination) {
  GdiFontMetrics metrics;
  const Picture p = Picture::read(emf_test::samplePage(metrics));
  // Half size, shifted by (10, 20): the rectangle lands at half its place.
  const QImage image = render(p, QSize(420, 560), nullptr, QRectF(10, 20, 396.5, 528));
  const Rect r = emf_test::kFilledRect;
  // The rectangle lands at columns 60 to 160 and rows 80 to 110. The probes keep 2 pixels away
  // from the edges, where scaling may blend colours.
  EXPECT_TRUE(black(image, 10 + r.left / 2 + 2, 20 + r.top / 2 + 2));
  EXPECT_TRUE(black(image, 10 + r.right / 2 - 2, 20 + r.bottom / 2 - 2));
  EXPECT_TRUE(white(image, 10 + r.left / 2 - 2, 20 + r.top / 2 + 2));
  EXPECT_TRUE(white(image, 10 + r.right / 2 + 2, 20 + r.bottom / 2 - 2));
}

TEST(PlayerGui, SavedStatesClipsAndEmbeddedPictures) {
  GdiFontMetrics metrics;
  MetafileCanvas inner(100, 100, metrics);
  inner.setBrush(Brush{0, false});
  inner.fillRect(Rect{0, 0, 50, 100});
  MetafileCanvas c(200, 200, metrics);
  c.saveState();
  c.clipRect(Rect{0, 0, 100, 200});
  c.setBrush(Brush{rgb(255, 0, 0), false});
  c.fillRect(Rect{0, 0, 200, 50});
  c.restoreState();
  c.fillRect(Rect{0, 60, 200, 70});  // white again after the restore, unclipped
  c.setBrush(Brush{rgb(0, 0, 255), false});
  c.fillRect(Rect{150, 60, 200, 70});
  // The inner picture is 100 × 100, so it doubles across but keeps its height; its black half ends
  // at x = 100.
  c.stretchMetafile(Rect{0, 100, 200, 200}, inner.finish());
  c.fillRect(Rect{180, 190, 200, 200});  // after the picture: our brush again
  PlayResult result;
  const QImage image = render(Picture::read(c.finish()), QSize(200, 200), &result);
  EXPECT_EQ(result.unknown, 0u);
  EXPECT_EQ(result.damaged, 0u);
  EXPECT_EQ(image.pixel(50, 25), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(150, 25), qRgb(255, 255, 255));  // clipped away
  EXPECT_EQ(image.pixel(170, 65), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(50, 150), qRgb(0, 0, 0));  // inner fill, stretched ×2
  EXPECT_EQ(image.pixel(98, 150), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(102, 150), qRgb(255, 255, 255));
  // Black here would mean that the embedded picture's brush was still selected.
  EXPECT_EQ(image.pixel(190, 195), qRgb(0, 0, 255));
}

}  // namespace
