// Pictures written by libEMF, an independent writer of the format that
// follows GDI's calls, must play with no record left unknown.
#include <QImage>
#include <QPainter>
#include <cstdio>

#include <gtest/gtest.h>

#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "platform/testing/TempDir.h"

// GDI's own names: keep them after every other header.
#include <libEMF/emf.h>

namespace {

// Returns the whole file, or an empty vector when it cannot be opened.
std::vector<uint8_t> readAll(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  // An int, not a char: the byte 0xFF must stay distinct from EOF, or a picture holding it would
  // be cut short.
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

TEST(LibEmfGui, PicturesOfAnotherWriterPlayWithNoUnknownRecord) {
  vorn_test::TempDir dir;
  const std::string path = (dir.path() / "libemf.emf").string();
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  const RECT frame{0, 0, 10000, 10000};  // 100 mm square
  HDC dc = CreateEnhMetaFileWithFILEA(0, fp, &frame, "teste\0\0");
  ASSERT_NE(dc, 0u);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
  // The black pen and brush stay selected for the shapes below, so points inside the rectangle and
  // the triangle can be tested for black.
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  Rectangle(dc, 10, 10, 60, 40);
  const POINT tri[] = {{100, 10}, {150, 10}, {125, 50}};
  Polygon(dc, tri, 3);
  const POINT line[] = {{10, 100}, {200, 100}, {200, 120}};
  Polyline(dc, line, 3);
  // The counts cut these six points into two triangles of three.
  const POINT both[] = {{10, 150}, {40, 150}, {25, 180}, {60, 150}, {90, 150}, {75, 180}};
  const INT counts[] = {3, 3};
  PolyPolygon(dc, both, counts, 2);
  HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
  SelectObject(dc, font);
  TextOutA(dc, 10, 200, "Pagina", 6);
  // No terminating zero: the length 4 is passed with the call.
  const WCHAR wide[] = {'W', 'i', 'd', 'e'};
  ExtTextOutW(dc, 10, 230, 0, nullptr, wide, 4, nullptr);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE | TA_CENTER);
  SetTextColor(dc, RGB(0, 0, 255));
  TextOutA(dc, 200, 260, "centro", 6);
  SaveDC(dc);
  XFORM shift{1, 0, 0, 1, 5, 5};
  SetWorldTransform(dc, &shift);
  // Multiplied onto the first shift, this makes 10 pixels each way, so the ellipse lands at 210 to
  // 270 by 160 to 200.
  ModifyWorldTransform(dc, &shift, MWT_LEFTMULTIPLY);
  Ellipse(dc, 200, 150, 260, 190);
  const POINT zig[] = {{300, 10}, {320, 30}, {340, 10}};
  PolylineTo(dc, zig, 3);
  // One Bézier segment: start, two control points, end.
  const POINT curve[] = {{300, 50}, {320, 80}, {340, 20}, {360, 50}};
  PolyBezier(dc, curve, 4);
  // −1 takes back the latest SaveDC, and both shifts with it; the lines below are drawn unshifted.
  RestoreDC(dc, -1);
  LOGBRUSH lb{BS_SOLID, RGB(255, 0, 0), 0};
  HPEN thick = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 3, &lb, 0, nullptr);
  SelectObject(dc, thick);
  MoveToEx(dc, 10, 280, nullptr);
  LineTo(dc, 200, 280);
  SetMapMode(dc, MM_ANISOTROPIC);
  // A window of 100 over a viewport of 200 doubles both axes: the line at x 150 from y 0 to 50 is
  // drawn at 300 from 0 to 100.
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 200, 200, nullptr);
  MoveToEx(dc, 150, 0, nullptr);
  LineTo(dc, 150, 50);
  HENHMETAFILE mf = CloseEnhMetaFileWithFILE(dc);
  DeleteEnhMetaFile(mf);
  // Closed before readAll opens the path again, so that no bytes are left in the stream's buffer.
  std::fclose(fp);

  const auto picture = plat::emf::Picture::read(readAll(path));
  QImage image(QSize(picture.widthPx(), picture.heightPx()), QImage::Format_RGB32);
  // A new QImage holds undefined pixels; the test of an untouched point below needs a white
  // ground.
  image.fill(Qt::white);
  QPainter painter(&image);
  const auto result = plat::emf::play(picture, painter, QRectF(0, 0, image.width(), image.height()));
  painter.end();
  EXPECT_EQ(result.unknown, 0u) << (result.unknownTypes.empty() ? 0 : result.unknownTypes.begin()->first);
  EXPECT_EQ(result.damaged, 0u);
  EXPECT_GT(result.records, 10u);
  // Where the filled shapes are in the picture, whatever its reference device.
  const double sx = image.width() / (picture.header().frame.right * picture.header().deviceWidth /
                                     (picture.header().millimetersWidth * 100.0));
  // The divisor of sx is the frame's width in device pixels. With a device 1000 pixels and 250 mm
  // wide, the frame of 10000 is 400 pixels; an image 200 wide gives sx = 0.5, and (30, 25) is read
  // at (15, 12). The frame is square, so the one scale serves y too.
  auto at = [&](int x, int y) { return image.pixel(static_cast<int>(x * sx), static_cast<int>(y * sx)); };
  EXPECT_EQ(at(30, 25), qRgb(0, 0, 0));
  EXPECT_EQ(at(125, 25), qRgb(0, 0, 0));
  EXPECT_EQ(at(200, 60), qRgb(255, 255, 255));
  EXPECT_EQ(at(300, 25), qRgb(255, 0, 0));  // the viewport doubles x: 150 → 300
  EXPECT_EQ(at(100, 280), qRgb(255, 0, 0));
}

}  // namespace
