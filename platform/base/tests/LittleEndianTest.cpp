#include "platform/base/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace {

// Writes `value` at every offset 0 to 7 of a marked buffer and checks the
// bytes, that nothing beside them changed, and that reading gives the same
// bit pattern back.
template <typename T>
void conferir(T value, std::vector<uint8_t> bytes) {
  ASSERT_EQ(bytes.size(), sizeof(T));
  for (std::size_t off = 0; off < 8; ++off) {
    SCOPED_TRACE(off);
    std::array<uint8_t, 24> buffer;
    buffer.fill(0xA5);
    plat::writeLE(buffer.data() + off, value);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + off, buffer.begin() + off + sizeof(T)), bytes);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      if (i < off || i >= off + sizeof(T)) {
        EXPECT_EQ(buffer[i], 0xA5) << i;
      }
    }
    const T lido = plat::readLE<T>(buffer.data() + off);
    EXPECT_EQ(std::memcmp(&lido, &value, sizeof(T)), 0);
  }
}

TEST(LittleEndian, ValuesAndTheirBytesAtAnyOffset) {
  conferir<int8_t>(-1, {0xFF});
  conferir<uint8_t>(0x80, {0x80});
  conferir<uint16_t>(0x1234, {0x34, 0x12});
  conferir<int16_t>(-2, {0xFE, 0xFF});
  conferir<int32_t>(2000000740, {0xE4, 0x96, 0x35, 0x77});  // record 5's lock offset
  conferir<int32_t>(-1, {0xFF, 0xFF, 0xFF, 0xFF});
  conferir<uint32_t>(0x80000000u, {0x00, 0x00, 0x00, 0x80});
  conferir<int64_t>(-2, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  conferir<uint64_t>(0x0102030405060708u, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01});
  conferir<float>(1.5f, {0x00, 0x00, 0xC0, 0x3F});
  conferir<float>(-0.0f, {0x00, 0x00, 0x00, 0x80});
  conferir<double>(0.1, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F});
  conferir<double>(-1234.5, {0x00, 0x00, 0x00, 0x00, 0x00, 0x4A, 0x93, 0xC0});
  // A NaN keeps its payload: the bits travel, not the value.
  conferir<double>(std::bit_cast<double>(uint64_t{0x7FF8000000000001}),
                   {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F});
}

TEST(LittleEndian, ReadsSignedWidthsFromTheSameBytes) {
  const uint8_t bytes[] = {0xFE, 0xFF, 0xFF, 0x7F};
  EXPECT_EQ(plat::readLE<int8_t>(bytes), -2);
  EXPECT_EQ(plat::readLE<uint8_t>(bytes), 0xFE);
  EXPECT_EQ(plat::readLE<int16_t>(bytes), -2);
  EXPECT_EQ(plat::readLE<uint16_t>(bytes), 0xFFFE);
  EXPECT_EQ(plat::readLE<int32_t>(bytes), 0x7FFFFFFE);
}

}  // namespace
