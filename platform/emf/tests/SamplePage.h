#pragma once
// The sample page the tests share: a filled rectangle, lines, "Página:1" in
// Courier New 10 points, a text turned by 90 degrees and a 1-bit bitmap.
#include <cstdint>
#include <vector>

#include "platform/emf/MetafileCanvas.h"
#include "platform/emf/Records.h"

namespace emf_test {

inline constexpr plat::emf::Rect kFilledRect{100, 120, 300, 180};

inline std::vector<uint8_t> samplePage(const plat::emf::TextMeasure& measure, int32_t w = 793, int32_t h = 1056) {
  using namespace plat::emf;
  MetafileCanvas c(w, h, measure);
  c.setBrush(Brush{0, false});
  c.fillRect(kFilledRect);
  c.setPen(Pen{0, 2, PS_SOLID});
  c.moveTo(50, 400);
  c.lineTo(700, 400);
  c.setPen(Pen{0, 1, PS_DASH});
  c.moveTo(50, 420);
  c.lineTo(700, 420);
  c.setFont(Font{"Courier New", fontHeightForPoints(10), 400, 0});
  c.textOut(60, 40, "Página:1");
  c.setFont(Font{"Arial", fontHeightForPoints(12), 700, 900});
  c.textOut(40, 900, "Vertical");
  Bitmap bm;
  bm.width = 16;
  bm.height = 2;
  bm.bitsPerPixel = 1;
  bm.palette = {rgb(0, 0, 0), rgb(255, 255, 255)};
  bm.bits = {0xF0, 0x0F, 0, 0, 0x0F, 0xF0, 0, 0};
  c.stretchBitmap(Rect{400, 600, 464, 608}, bm);
  return c.finish();
}

}  // namespace emf_test
