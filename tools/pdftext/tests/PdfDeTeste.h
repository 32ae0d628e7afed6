#pragma once
// Small PDF files written byte by byte for the tests: each page shows its
// lines in Helvetica with the WinAnsi encoding, so accented letters reach the
// text extraction as real characters.

#include <string>
#include <vector>

struct PdfDeTeste {
  // One entry per page, each a list of UTF-8 lines.
  std::vector<std::vector<std::string>> paginas;
  // Puts the font and the page size on the page tree instead of each page, as
  // many producers do; a split page must still carry them.
  bool atributosHerdados = false;

  std::string bytes() const;
  void gravar(const std::string& caminho) const;
};

// Writes `origem` encrypted again, opening only with `senhaUsuario`.
void gravarComSenha(const std::string& origem, const std::string& destino, const std::string& senhaUsuario);
