// Pages whose numbers are legal but absurd: a reference device of a few
// pixels per metre, scales that stretch a letter to a line, a bitmap source
// at the end of the integers, pages of huge bitmaps. Each is refused or
// skipped, never handed to Qt.
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "platform/emf/tests/DrawingRecords.h"
#include "platform/emf/tests/SamplePage.h"

using namespace plat::emf;
using emf_test::firstRecord;
using emf_test::poly16;
using emf_test::record;
using emf_test::repeated;
using emf_test::withRecordsBeforeText;

namespace {

uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

std::string readError(const std::vector<uint8_t>& bytes) {
  try {
    (void)Picture::read(bytes);
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return {};
}

// Reference devices by their pixels and millimetres (offsets 72 to 84).
TEST(PictureLimits, ReferenceDeviceScalesOutsideAnyDeviceAreRefused) {
  struct Caso {
    int32_t w, h, mmW, mmH;
    bool aceito;
  };
  const Caso casos[] = {
      {1920, 1440, 508, 381, true},  // our own pages, 96 per inch
      {1024, 768, 320, 240, true},   // a screen
      {4961, 7016, 210, 297, true},  // a 600 dpi printer
      {1728, 1143, 215, 279, true},  // a fax, twice as fine across
      {4, 1440, 508, 1, false},      // the page that brought the font engine down
      {4, 1440, 508, 381, false},    // one axis at a few pixels per metre
      {1920, 1440, 508, 1, false},   // the other beyond any printer
      {1920, 100, 508, 381, false},  // both sane, one 14 times the other
      {2147483647, 1440, 1, 381, false},
  };
  GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  for (const Caso& c : casos) {
    auto bytes = page;
    plat::writeLE<int32_t>(bytes.data() + 72, c.w);
    plat::writeLE<int32_t>(bytes.data() + 76, c.h);
    plat::writeLE<int32_t>(bytes.data() + 80, c.mmW);
    plat::writeLE<int32_t>(bytes.data() + 84, c.mmH);
    const std::string erro = readError(bytes);
    if (c.aceito) {
      EXPECT_EQ(erro, "") << c.w << "x" << c.h;
    } else {
      EXPECT_EQ(erro, "Metarquivo danificado: escala do dispositivo de refer\u00eancia fora dos limites")
          << c.w << "x" << c.h;
    }
  }
}

// Map modes and world transforms that stretch the page's text and lines
// beyond anything drawable: those records count as damaged, the rest plays.
TEST(PlayerLimitsGui, AbsurdScalesAreSkippedNotHandedToQt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Caso {
    const char* nome;
    std::vector<std::vector<uint8_t>> registros;
  };
  const Caso casos[] = {
      {"viewport 100000 x 1",
       {record(EMR_SETMAPMODE, {MM_ANISOTROPIC}), record(EMR_SETWINDOWEXTEX, {1, 1}),
        record(EMR_SETVIEWPORTEXTEX, {100000, 1})}},
      {"window 1 x 100000",
       {record(EMR_SETMAPMODE, {MM_ANISOTROPIC}), record(EMR_SETWINDOWEXTEX, {1, 100000}),
        record(EMR_SETVIEWPORTEXTEX, {1, 1})}},
      {"world 1e30", {record(EMR_MODIFYWORLDTRANSFORM, {bitsOf(1e30f), 0, 0, bitsOf(1e30f), 0, 0, MWT_SET})}},
      {"world NaN", {record(EMR_MODIFYWORLDTRANSFORM, {bitsOf(nan), 0, 0, bitsOf(1), 0, 0, MWT_SET})}},
      {"world 500 x 0.001", {record(EMR_MODIFYWORLDTRANSFORM, {bitsOf(500), 0, 0, bitsOf(0.001f), 0, 0, MWT_SET})}},
  };
  GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  for (const Caso& c : casos) {
    const Picture p = Picture::read(withRecordsBeforeText(page, c.registros));
    QImage image(793, 1056, QImage::Format_RGB32);
    QPainter painter(&image);
    const PlayResult r = play(p, painter, QRectF(0, 0, 793, 1056));
    EXPECT_GE(r.damaged, 2u) << c.nome;  // the two texts at least
    EXPECT_EQ(r.unknown, 0u) << c.nome;
  }
}

// A bitmap's source row counted from the bottom, with the source y at the
// lowest integer: refused as damaged, not computed past the integers.
TEST(PlayerLimitsGui, BitmapSourceAtTheEndOfTheIntegersIsDamaged) {
  GdiFontMetrics metrics;
  auto bytes = emf_test::samplePage(metrics);
  const std::size_t at = firstRecord(bytes, EMR_STRETCHDIBITS);
  ASSERT_NE(at, 0u);
  for (const int32_t y : {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    plat::writeLE<int32_t>(bytes.data() + at + 36, y);
    const Picture p = Picture::read(bytes);
    QImage image(793, 1056, QImage::Format_RGB32);
    QPainter painter(&image);
    EXPECT_EQ(play(p, painter, QRectF(0, 0, 793, 1056)).damaged, y < 0 ? 1u : 0u) << y;
  }
}

// Five bitmaps of 4096 x 4096 pass the page's budget: the page is refused
// before a single one is decoded or anything drawn, with the reason.
TEST(PlayerLimitsGui, PageOfHugeBitmapsIsRefusedBeforeDrawing) {
  GdiFontMetrics metrics;
  MetafileCanvas c(800, 800, metrics);
  Bitmap bm;
  bm.width = bm.height = 4096;
  bm.bitsPerPixel = 1;
  bm.palette = {rgb(0, 0, 0), rgb(0, 0, 0)};
  bm.bits.assign(static_cast<std::size_t>(bm.rowStride()) * 4096, 0);
  for (int i = 0; i < 5; ++i) c.stretchBitmap(Rect{0, 0, 800, 800}, bm);
  const Picture p = Picture::read(c.finish());
  QImage image(800, 800, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  const QTransform antes = painter.transform();
  std::string erro;
  try {
    play(p, painter, QRectF(0, 0, 800, 800));
  } catch (const plat::Exception& e) {
    erro = e.what();
  }
  EXPECT_EQ(erro, "P\u00e1gina com imagens grandes demais para desenhar: 83886080 pixels, o limite \u00e9 " +
                      std::to_string(kMaxPagePixels) + ".");
  EXPECT_EQ(painter.transform(), antes);
  painter.end();
  EXPECT_EQ(image.pixel(400, 400), qRgb(255, 255, 255));
}

std::string playError(const std::vector<uint8_t>& page) {
  const Picture p = Picture::read(page);
  QImage image(793, 1056, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  try {
    play(p, painter, QRectF(0, 0, 793, 1056));
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return {};
}

// Drawing records of millions of points or figures took a minute and
// gigabytes to play (one poly-polygon of a million triangles, a polygon of
// a million points, a polyline of four million): the page is refused before
// anything is drawn, as a page of huge bitmaps is. A page at the budget
// plays.
TEST(PlayerLimitsGui, PagesOfHugeDrawingsAreRefusedBeforeDrawing) {
  GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  const std::string pontos = "P\u00e1gina com desenhos grandes demais para desenhar: ";
  struct Caso {
    const char* nome;
    std::vector<std::vector<uint8_t>> registros;
    std::string erro;
  };
  const Caso casos[] = {
      {"a million triangles",
       {poly16(EMR_POLYPOLYGON16, std::vector<uint32_t>(1000000, 3), 3000000)},
       pontos + "3000000 pontos, o limite \u00e9 100000."},
      {"a polygon of a million points",
       {poly16(EMR_POLYGON16, {}, 1000000)},
       pontos + "1000000 pontos, o limite \u00e9 100000."},
      {"a polyline of four million points",
       {poly16(EMR_POLYLINE16, {}, 4000000)},
       pontos + "4000000 pontos, o limite \u00e9 100000."},
      {"twenty thousand figures of one point",
       {poly16(EMR_POLYPOLYLINE16, std::vector<uint32_t>(20000, 1), 20000)},
       pontos + "20000 figuras, o limite \u00e9 10000."},
      {"points over several records",
       {poly16(EMR_POLYLINE16, {}, 60000), poly16(EMR_POLYGON16, {}, 40001)},
       pontos + "100001 pontos, o limite \u00e9 100000."},
      {"the budget itself",
       {poly16(EMR_POLYLINE16, {}, 60000, 20), poly16(EMR_POLYPOLYGON16, std::vector<uint32_t>(9999, 4), 39996, 20)},
       ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(playError(withRecordsBeforeText(page, c.registros)), c.erro);
  }
}

// Pages that fill, letter or clip the page many thousand times over took
// from a minute to several (200,000 rectangles or ellipses over the whole
// page with no pen, the same with a hatched brush, 50,000 turned texts of
// 20 large letters, 200,000 excluded clip rectangles, 65,536 small bitmaps
// each stretched over the page): the page is refused before anything is
// drawn, as a page of huge drawings is. A page at each budget plays.
TEST(PlayerLimitsGui, PagesThatFillLetterOrClipTooMuchAreRefusedBeforeDrawing) {
  GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  const auto nullPen = record(EMR_SELECTOBJECT, {kStockObject | NULL_PEN});
  const auto wholePage = [](uint32_t type) { return record(type, {0, 0, 793, 1056}); };
  const auto hatched = {record(EMR_CREATEBRUSHINDIRECT, {1, BS_HATCHED, 0x0000FF, 5}), record(EMR_SELECTOBJECT, {1}),
                        nullPen};
  const auto wholePagePolygon = record(EMR_POLYGON16, {0, 0, 0, 0, 4, 0, 793, 793 | 1056u << 16, 1056u << 16});
  const auto blackBlit =
      record(EMR_BITBLT, {0, 0, 0, 0, 0, 0, 793, 1056, BLACKNESS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const std::string desenhos = "P\u00e1gina com desenhos grandes demais para desenhar: ";
  const std::string textos = "P\u00e1gina com textos grandes demais para desenhar: ";
  const std::string preenchidos = " pixels preenchidos, o limite \u00e9 53594112.";  // 64 pages of 793 x 1056
  const std::string letras(20, 'W');
  struct Caso {
    const char* nome;
    std::vector<uint8_t> pagina;
    std::string inicio, fim;  // of the error; both empty: the page plays
  };
  const Caso casos[] = {
      {"whole-page rectangles, no pen", withRecordsBeforeText(page, repeated({nullPen}, 100, wholePage(EMR_RECTANGLE))),
       desenhos, preenchidos},
      {"whole-page ellipses, no pen", withRecordsBeforeText(page, repeated({nullPen}, 100, wholePage(EMR_ELLIPSE))),
       desenhos, preenchidos},
      {"whole-page rectangles, hatched", withRecordsBeforeText(page, repeated(hatched, 100, wholePage(EMR_RECTANGLE))),
       desenhos, preenchidos},
      {"whole-page blits", withRecordsBeforeText(page, repeated({}, 100, blackBlit)), desenhos, preenchidos},
      {"polygons over the page", withRecordsBeforeText(page, repeated({nullPen}, 100, wholePagePolygon)), desenhos,
       preenchidos},
      {"bitmaps stretched over the page", emf_test::pageOfStretchedBitmaps(metrics, 70), desenhos,
       " pixels preenchidos, o limite \u00e9 53594112."},
      {"turned texts of large letters", emf_test::pageOfTexts(metrics, 100, letras, 200, 450), textos,
       " pixels de texto, o limite \u00e9 53594112."},
      {"texts of many letters", emf_test::pageOfTexts(metrics, 6, std::string(20000, 'a'), 13, 0), textos,
       "120000 caracteres, o limite \u00e9 100000."},
      {"excluded clip rectangles",
       withRecordsBeforeText(page, repeated({}, 10001, record(EMR_EXCLUDECLIPRECT, {10, 10, 20, 20}))),
       "P\u00e1gina com recortes grandes demais para desenhar: ",
       "10001 ret\u00e2ngulos de recorte, o limite \u00e9 10000."},
      {"a clip region of many rectangles", withRecordsBeforeText(page, {emf_test::clipRegion(10001)}),
       "P\u00e1gina com recortes grandes demais para desenhar: ",
       "10001 ret\u00e2ngulos de recorte, o limite \u00e9 10000."},
      {"fills at the budget", withRecordsBeforeText(page, repeated(hatched, 60, wholePage(EMR_RECTANGLE))), "", ""},
      {"bitmaps at the budget", emf_test::pageOfStretchedBitmaps(metrics, 60), "", ""},
      {"texts at the budget", emf_test::pageOfTexts(metrics, 60, letras, 200, 450), "", ""},
      {"clip rectangles at the budget",
       withRecordsBeforeText(
           page, repeated({emf_test::clipRegion(5000)}, 4999, record(EMR_EXCLUDECLIPRECT, {10, 10, 20, 20}))),
       "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string erro = playError(c.pagina);
    EXPECT_TRUE(erro.starts_with(c.inicio) && erro.ends_with(c.fim) && erro.empty() == c.inicio.empty()) << erro;
  }
}

// A pen thousands of pixels wide along a zigzag of points sweeps the page
// thousands of times over: that stroke is skipped as a damaged record and
// the rest of the page plays. The same line with a thin pen, and the
// page's own lines, are drawn.
TEST(PlayerLimitsGui, AStrokeSweepingThePageManyTimesOverIsSkipped) {
  GdiFontMetrics metrics;
  const auto page = emf_test::samplePage(metrics);
  for (const int32_t largura : {1, 20, 10000}) {
    SCOPED_TRACE(largura);
    const auto bytes =
        withRecordsBeforeText(page, {record(EMR_CREATEPEN, {1, PS_SOLID, static_cast<uint32_t>(largura), 0, 0x0000FF}),
                                     record(EMR_SELECTOBJECT, {1}), poly16(EMR_POLYLINE16, {}, 2000)});
    const Picture p = Picture::read(bytes);
    QImage image(793, 1056, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const PlayResult r = play(p, painter, QRectF(0, 0, 793, 1056));
    painter.end();
    // The zigzag's first vertex, (50, 50): red where the line was drawn.
    EXPECT_EQ(r.damaged, largura == 10000 ? 1u : 0u);
    EXPECT_EQ(image.pixel(50, 50) == qRgb(255, 0, 0), largura != 10000);
  }
}

}  // namespace
