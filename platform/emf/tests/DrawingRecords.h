#pragma once
// Drawing records the player's limits are tested with, and the page they go
// into: shared by the player's tests and the hostile pages' benchmark.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "platform/emf/MetafileCanvas.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Records.h"

namespace emf_test {

// A record of `type` with 32-bit fields.
inline std::vector<uint8_t> record(uint32_t type, std::initializer_list<uint32_t> fields) {
  std::vector<uint8_t> r(8 + 4 * fields.size());
  plat::writeLE<uint32_t>(r.data(), type);
  plat::writeLE<uint32_t>(r.data() + 4, static_cast<uint32_t>(r.size()));
  std::size_t at = 8;
  for (uint32_t f : fields) plat::writeLE<uint32_t>(r.data() + (at += 4) - 4, f);
  return r;
}

// `before`, then `count` times `each`.
inline std::vector<std::vector<uint8_t>> repeated(std::vector<std::vector<uint8_t>> before, std::size_t count,
                                                  const std::vector<uint8_t>& each) {
  before.insert(before.end(), count, each);
  return before;
}

// A clip region of `count` rectangles of 10 x 10 pixels along the page,
// selected with `mode`.
inline std::vector<uint8_t> clipRegion(uint32_t count, uint32_t mode = plat::emf::RGN_COPY) {
  std::vector<uint8_t> r(48 + 16 * static_cast<std::size_t>(count));
  plat::writeLE<uint32_t>(r.data(), plat::emf::EMR_EXTSELECTCLIPRGN);
  plat::writeLE<uint32_t>(r.data() + 4, static_cast<uint32_t>(r.size()));
  plat::writeLE<uint32_t>(r.data() + 8, static_cast<uint32_t>(r.size() - 16));
  plat::writeLE<uint32_t>(r.data() + 12, mode);
  plat::writeLE<uint32_t>(r.data() + 16, 32);
  plat::writeLE<uint32_t>(r.data() + 20, 1);
  plat::writeLE<uint32_t>(r.data() + 24, count);
  plat::writeLE<uint32_t>(r.data() + 28, 16 * count);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t x = static_cast<int32_t>(i % 39) * 20, y = static_cast<int32_t>(i / 39 % 52) * 20;
    for (int32_t k = 0; k < 4; ++k)
      plat::writeLE<int32_t>(r.data() + 48 + 16 * i + 4 * k, (k % 2 ? y : x) + (k >= 2 ? 10 : 0));
  }
  return r;
}

// A page of `count` texts of `text`, in a font `height` pixels high turned
// by `tenths` of a degree.
inline std::vector<uint8_t> pageOfTexts(const plat::emf::TextMeasure& measure, int count, const std::string& text,
                                        int32_t height, int32_t tenths) {
  plat::emf::MetafileCanvas c(793, 1056, measure);
  c.setFont(plat::emf::Font{"Arial", -height, 400, tenths});
  for (int i = 0; i < count; ++i) c.textOut(100 + i % 500, 500, text);
  return c.finish();
}

// A page of `count` bitmaps of 2 x 2 pixels, each stretched over the page.
inline std::vector<uint8_t> pageOfStretchedBitmaps(const plat::emf::TextMeasure& measure, int count) {
  plat::emf::MetafileCanvas c(793, 1056, measure);
  plat::emf::Bitmap bm;
  bm.width = bm.height = 2;
  bm.bitsPerPixel = 1;
  bm.palette = {plat::emf::rgb(0, 0, 0), plat::emf::rgb(255, 255, 255)};
  bm.bits = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
  for (int i = 0; i < count; ++i) c.stretchBitmap(plat::emf::Rect{0, 0, 793, 1056}, bm);
  return c.finish();
}

// Where the first record of `type` starts in the page.
inline std::size_t firstRecord(const std::vector<uint8_t>& page, uint32_t type) {
  const plat::emf::Picture p = plat::emf::Picture::read(page);
  for (const plat::emf::RecordView& r : p.records()) {
    if (r.type() == type) return static_cast<std::size_t>(r.bytes().data() - p.data().data());
  }
  return 0;
}

// The page with `extra` records before its first text, counts kept whole.
inline std::vector<uint8_t> withRecordsBeforeText(std::vector<uint8_t> page,
                                                  const std::vector<std::vector<uint8_t>>& extra) {
  const std::size_t at = firstRecord(page, plat::emf::EMR_EXTTEXTOUTW);
  std::vector<uint8_t> added;
  for (const auto& r : extra) added.insert(added.end(), r.begin(), r.end());
  page.insert(page.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  plat::writeLE<uint32_t>(page.data() + 48, plat::readLE<uint32_t>(page.data() + 48) + added.size());
  plat::writeLE<uint32_t>(page.data() + 52, plat::readLE<uint32_t>(page.data() + 52) + extra.size());
  return page;
}

// A line or polygon record of 16-bit points: (bounds, count, points), or
// for a poly-poly record (bounds, figures, total, counts, points).
inline std::vector<uint8_t> poly16(uint32_t type, const std::vector<uint32_t>& counts, uint64_t total,
                                   int16_t amplitude = 700) {
  const bool poly = type == plat::emf::EMR_POLYPOLYGON16 || type == plat::emf::EMR_POLYPOLYLINE16;
  const std::size_t header = poly ? 32 + 4 * counts.size() : 28;
  std::vector<uint8_t> r(header + 4 * total);
  plat::writeLE<uint32_t>(r.data(), type);
  plat::writeLE<uint32_t>(r.data() + 4, static_cast<uint32_t>(r.size()));
  if (poly) {
    plat::writeLE<uint32_t>(r.data() + 24, static_cast<uint32_t>(counts.size()));
    plat::writeLE<uint32_t>(r.data() + 28, static_cast<uint32_t>(total));
    for (std::size_t i = 0; i < counts.size(); ++i) plat::writeLE<uint32_t>(r.data() + 32 + 4 * i, counts[i]);
  } else {
    plat::writeLE<uint32_t>(r.data() + 24, static_cast<uint32_t>(total));
  }
  // A zigzag across the page.
  for (uint64_t i = 0; i < total; ++i) {
    plat::writeLE<int16_t>(r.data() + header + 4 * i, static_cast<int16_t>(50 + (i * 7) % amplitude));
    plat::writeLE<int16_t>(r.data() + header + 4 * i + 2, static_cast<int16_t>(50 + (i % 2) * amplitude));
  }
  return r;
}

}  // namespace emf_test
