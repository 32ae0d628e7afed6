#pragma once
// Numbers inside byte images of the desktop programs' files (records, index
// and deleted lists, logs, scrambling tables) are little-endian and sit at any
// offset. These read and write them byte by byte, so the result does not
// depend on the host's byte order and no unaligned access is ever made; the
// compiler turns the loops into single loads and stores where it can.
//
// T is an integer type other than bool, float or double. Floating-point values
// travel as the bit pattern of their IEEE 754 form, as the files hold them.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace plat {

namespace detail {

// The unsigned integer as wide as T.
template <typename T>
using UnsignedOfSize = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <typename T>
inline constexpr bool isWireNumber =
    (std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_same_v<T, float> || std::is_same_v<T, double>;
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

}  // namespace detail

// The value stored little-endian in the sizeof(T) bytes at `p`.
template <typename T>
T readLE(const void* p) noexcept {
  static_assert(detail::isWireNumber<T>, "an integer, float or double");
  using U = detail::UnsignedOfSize<T>;
  const auto* b = static_cast<const unsigned char*>(p);
  U u = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) u = static_cast<U>(u | (static_cast<U>(b[i]) << (8 * i)));
  return std::bit_cast<T>(u);
}

// Stores `value` little-endian in the sizeof(T) bytes at `p`. Give T
// explicitly where the argument's own type is not the field's width.
template <typename T>
void writeLE(void* p, T value) noexcept {
  static_assert(detail::isWireNumber<T>, "an integer, float or double");
  using U = detail::UnsignedOfSize<T>;
  auto* b = static_cast<unsigned char*>(p);
  const U u = std::bit_cast<U>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
}

}  // namespace plat
