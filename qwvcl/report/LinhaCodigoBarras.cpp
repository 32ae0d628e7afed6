/*
 * Writes and reads the barcode line by fixed offsets; after the marker, a short or damaged line
 * gives empty pieces and zeros instead of an error.
 */
#include "qwvcl/report/LinhaCodigoBarras.h"

#include <algorithm>
#include <charconv>

namespace {

std::string quatroDigitos(int v) {
  v = std::clamp(v, 0, 9999);
  std::string s(4, '0');
  // Digits are filled from the right, so 45 gives "0045".
  for (int i = 3; i >= 0; --i, v /= 10) s[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
  return s;
}

// The field as a whole number, else 0 (the original reads it with a default).
int numeroOuZero(std::string_view campo) {
  int v = 0;
  const char* fim = campo.data() + campo.size();
  const char* inicio = campo.data();
  if (inicio != fim && *inicio == '+') ++inicio;  // a sign the conversion allows
  auto [p, ec] = std::from_chars(inicio, fim, v);
  // The conversion must use up the whole field: "12a4" gives 0, not 12.
  if (ec != std::errc() || p != fim || inicio == fim) return 0;
  return v;
}

std::string_view parte(std::string_view s, std::size_t pos, std::size_t n) {
  // substr throws when pos is past the end, so a short line gets an empty piece here.
  return pos >= s.size() ? std::string_view() : s.substr(pos, n);
}

}  // namespace

std::string LinhaCodigoBarras(std::string_view codigo, int x, int y) {
  std::string linha(kMarcaCodigoBarras);
  linha += codigo;
  linha += quatroDigitos(x);
  linha += quatroDigitos(y);
  return linha;
}

std::optional<CodigoBarrasPagina> LerLinhaCodigoBarras(std::string_view linha) {
  if (!linha.starts_with(kMarcaCodigoBarras)) return std::nullopt;
  CodigoBarrasPagina c;
  // The offsets add up as 9 marker characters + 44 digits = 53, then 53 + 4 = 57.
  // LinhaCodigoBarras does not pad codigo, so they hold only for a 44-digit one.
  c.codigo = std::string(parte(linha, 9, 44));
  c.x = numeroOuZero(parte(linha, 53, 4));
  c.y = numeroOuZero(parte(linha, 57, 4));
  return c;
}
