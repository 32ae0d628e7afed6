#pragma once
// Drawing records the player's limits are tested with, and the page they go
// into: shared by the player's tests and the hostile pages' benchmark.
#include <cstdint>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Records.h"

namespace emf_test {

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
