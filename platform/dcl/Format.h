#pragma once
// Constants and prefix codes of the imploded stream, shared by the compressor
// and the decompressor. FORMAT.md beside this file describes the stream; the
// tables here are built from the code lengths given there, at compile time.

#include <array>
#include <cstdint>

namespace plat::dcl::format {

// First byte of a stream: how literals are coded.
inline constexpr std::uint8_t kBinaryLiterals = 0;
inline constexpr std::uint8_t kAsciiLiterals = 1;

// Second byte: the number of low distance bits written raw, which fixes the
// dictionary size (1024 << (code - 4)).
inline constexpr std::uint8_t kMinDictionaryCode = 4;
inline constexpr std::uint8_t kMaxDictionaryCode = 6;
inline constexpr unsigned kMaxDictionarySize = 4096;

inline constexpr unsigned kMinMatch = 2;
inline constexpr unsigned kMaxMatch = 518;
// A copy of this length is no copy: it marks the end of the stream.
inline constexpr unsigned kEndMarker = 519;
// A copy of two bytes carries only two raw distance bits.
inline constexpr unsigned kShortMatchDistanceBits = 2;
inline constexpr unsigned kMaxShortMatchDistance = 64u << kShortMatchDistanceBits;

inline constexpr int kLengthSymbols = 16;
inline constexpr int kDistanceSymbols = 64;
inline constexpr int kMaxLengthCodeBits = 7;
inline constexpr int kMaxDistanceCodeBits = 8;

inline constexpr std::array<std::uint8_t, kLengthSymbols> kLengthCodeBits = {2, 3, 3, 3, 4, 4, 4, 5,
                                                                             5, 5, 5, 6, 6, 6, 7, 7};
inline constexpr std::array<std::uint16_t, kLengthSymbols> kLengthBase = {3,  2,  4,  5,  6,  7,  8,   9,
                                                                          10, 12, 16, 24, 40, 72, 136, 264};
inline constexpr std::array<std::uint8_t, kLengthSymbols> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0,
                                                                              1, 2, 3, 4, 5, 6, 7, 8};

inline constexpr std::array<std::uint8_t, kDistanceSymbols> kDistanceCodeBits = [] {
  std::array<std::uint8_t, kDistanceSymbols> bits{};
  int s = 0;
  auto run = [&](int count, std::uint8_t len) {
    for (int i = 0; i < count; ++i) bits[s++] = len;
  };
  run(1, 2);
  run(2, 4);
  run(4, 5);
  run(15, 6);
  run(26, 7);
  run(16, 8);
  return bits;
}();

// A code as it goes into the stream: `bits` holds the code's first bit in its
// lowest bit, so it is written and read like any other little-endian field.
struct Code {
  std::uint16_t bits = 0;
  std::uint8_t length = 0;
};

// Canonical codes (shorter codes first, then by symbol), sent most significant
// bit first with every bit inverted.
template <std::size_t N>
constexpr std::array<Code, N> streamCodes(const std::array<std::uint8_t, N>& lengths) {
  std::array<Code, N> codes{};
  unsigned next = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    for (std::size_t s = 0; s < N; ++s) {
      if (lengths[s] != len) continue;
      unsigned pattern = 0;
      for (unsigned i = 0; i < len; ++i) {
        unsigned bit = ((next >> (len - 1 - i)) & 1u) ^ 1u;
        pattern |= bit << i;
      }
      codes[s] = Code{static_cast<std::uint16_t>(pattern), static_cast<std::uint8_t>(len)};
      ++next;
    }
    next <<= 1;
  }
  return codes;
}

inline constexpr std::array<Code, kLengthSymbols> kLengthCodes = streamCodes(kLengthCodeBits);
inline constexpr std::array<Code, kDistanceSymbols> kDistanceCodes = streamCodes(kDistanceCodeBits);

// Both code sets are complete: every bit pattern of the longest code length
// starts with exactly one code. The decoder relies on it (no invalid codes).
template <std::size_t N>
constexpr bool isComplete(const std::array<std::uint8_t, N>& lengths, unsigned maxBits) {
  unsigned long sum = 0;
  for (auto len : lengths) sum += 1ul << (maxBits - len);
  return sum == (1ul << maxBits);
}
static_assert(isComplete(kLengthCodeBits, kMaxLengthCodeBits));
static_assert(isComplete(kDistanceCodeBits, kMaxDistanceCodeBits));

}  // namespace plat::dcl::format
