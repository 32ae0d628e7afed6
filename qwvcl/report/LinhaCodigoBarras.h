#pragma once
// The barcode line: a page text line that asks every renderer of the page
// to draw an Interleaved 2 of 5 symbol. 61 characters: the marker
// "___CCB___", the 44 barcode digits, then x and y of the symbol's upper-left
// corner in the page picture, four zero-padded digits each.
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kMarcaCodigoBarras = "___CCB___";

// The line for `codigo` at (x, y). x and y are kept within 0 to 9999, the
// four digits the line holds, so a symbol placed off the page never writes
// a line of another length.
std::string LinhaCodigoBarras(std::string_view codigo, int x, int y);

struct CodigoBarrasPagina {
  std::string codigo;  // characters 10 to 53
  int x = 0;
  int y = 0;
};

// The symbol a text line asks for, or nothing when the line does not start
// with the marker. A coordinate field that is not a number reads as 0.
std::optional<CodigoBarrasPagina> LerLinhaCodigoBarras(std::string_view linha);
