/*
 * Turns text into a 32-bit integer in two forms, one returning an empty optional on refusal and
 * one built on it that throws.
 */
#include "webservice/core/InteiroEstrito.h"

#include <charconv>
#include <string>

#include "platform/base/Exception.h"

std::optional<int32_t> lerInteiroEstrito(std::string_view texto) {
  std::string_view t = texto;
  // from_chars takes a '-' but no '+'.
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    // Without this test "+-5" would be read as -5.
    if (!t.empty() && t.front() == '-') return std::nullopt;
  }
  int32_t valor = 0;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), valor);
  // Comparing fim with the end refuses "12a", where from_chars stops after 12 without an error.
  if (t.empty() || erro != std::errc() || fim != t.data() + t.size()) return std::nullopt;
  return valor;
}

int32_t converterInteiroEstrito(std::string_view texto) {
  if (auto valor = lerInteiroEstrito(texto)) return *valor;
  throw plat::Exception("'" + std::string(texto) + "' is not a valid integer value");
}
