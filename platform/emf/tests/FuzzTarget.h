#pragma once
// What one fuzz input goes through: the reader, then every field that the
// records claim to hold, read through the checked accessors. True when the
// reader accepted the bytes.
#include <cstdint>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/emf/Picture.h"

namespace emf_test {

inline bool fuzzOne(const std::vector<uint8_t>& bytes) {
  try {
    const auto p = plat::emf::Picture::read(bytes);
    for (const auto& r : p.records()) {
      for (std::size_t off = 0; off + 4 <= r.size(); off += 4) (void)r.u32(off);
      try {
        (void)r.u32(r.size() - 2);
      } catch (const plat::Exception&) {
        // A record too short for the read is one of the inputs this walk expects.
      }
    }
    (void)p.widthPx();
    (void)p.heightPx();
    return true;
  } catch (const plat::Exception&) {
    return false;
  }
}

}  // namespace emf_test
