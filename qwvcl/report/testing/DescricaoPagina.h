#pragma once
// Pages of a spool as text, for tests and for reading prepared reports by
// eye (qwrtool): the texts a page picture draws with their positions, and
// its records one a line. Not part of the library.
#include <cstdint>
#include <string>
#include <vector>

class QWRPrinter;

namespace qwrdescricao {

struct TextoDesenhado {
  int x = 0, y = 0;
  std::string texto;  // UTF-8
  bool operator==(const TextoDesenhado&) const = default;
};

// The texts of a picture in drawing order.
std::vector<TextoDesenhado> textos(const std::vector<uint8_t>& figura);
// Only the texts, in drawing order.
std::vector<std::string> somenteTextos(const std::vector<uint8_t>& figura);
// One line per record: its name and, for the drawing records, their values
// ("texto 40 300 Abc", "retangulo 10 20 30 40", "linha 10 20", "fonte
// Courier New -16 700 900", "pincel ffffff", "caneta 0 1 0", ...).
std::vector<std::string> registros(const std::vector<uint8_t>& figura);

// Page n of the spool: its text lines (Windows-1252 shown as UTF-8, command
// bytes as "{hex}") and its picture's records, under a "== página n" line.
std::vector<std::string> descrevePagina(QWRPrinter& spool, int n);

}  // namespace qwrdescricao
