#pragma once
// One PDF file opened for splitting into pages and reading each page's text.
// qpdf writes the single-page files; poppler reads the text. Neither library's
// headers reach the callers.

#include <cstdint>
#include <memory>
#include <string>

// A document is converted only within these: its pages, and the text
// operations they draw (each page counts those of every stream and form it
// draws, shared ones included).
inline constexpr int kMaxPaginas = 5000;
inline constexpr uint64_t kMaxOperacoesTexto = 2000000;

class PdfDocumento {
 public:
  // Opens the file with an empty password. Throws plat::Exception with the
  // user's message when the file is missing, unreadable, damaged beyond
  // recovery or protected by a password, and when it passes kMaxPaginas or
  // kMaxOperacoesTexto.
  explicit PdfDocumento(const std::string& arquivo);
  ~PdfDocumento();
  PdfDocumento(const PdfDocumento&) = delete;
  PdfDocumento& operator=(const PdfDocumento&) = delete;

  int pageCount() const;

  // Writes a new PDF holding page `pagina` (1-based) only, replacing any file
  // of that name. Throws plat::Exception when the file cannot be written or
  // the page cannot be copied; a partly written file may remain.
  void extractPageTo(int pagina, const std::string& destino);

  // The text of page `pagina` (1-based) in UTF-8, laid out as on the page,
  // lines ended by '\n'. Throws plat::Exception when the page cannot be read.
  std::string pageText(int pagina);

 private:
  struct Impl;
  std::string arquivo_;
  std::unique_ptr<Impl> impl_;
};
