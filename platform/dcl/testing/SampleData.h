#pragma once
// Deterministic inputs for the codec's tests and benchmark.

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::dcl::testing {

// Text that compresses like the desktop programs' files: Portuguese-looking
// words, numbers and fixed-width record lines, drawn from a seeded generator.
std::string textSample(std::size_t size, std::uint32_t seed = 1);

// Fixed-width binary records like the desktop programs' data files: little-
// endian counters and codes, dates, amounts as doubles, blank-padded names.
std::string binarySample(std::size_t size, std::uint32_t seed = 1);

// Bytes with no structure at all.
std::string randomBytes(std::size_t size, std::uint32_t seed = 1);

}  // namespace plat::dcl::testing
