#pragma once
// The writers that turn a prepared report's spool into files: the report
// file itself, text, RTF, HTML, CSV (or the workbook), PDF and one EMF per
// page. They read the report's spool and its save range and write through
// `saida`; the report picks one by the file's name (QWReport::SaveToFile) and
// the upload uses the PDF writer. A writer is made for one save and holds
// nothing of its own; the PDF writer's page state stays on the report, where
// the page callbacks find it. GUI thread only.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

class QWReport;
class QWRPrinter;

class ExportadorRelatorio {
 public:
  using Saida = std::function<void(const char*, std::size_t)>;

  explicit ExportadorRelatorio(QWReport& rep) : rep_(rep) {}

  // The spool a save writes from: the report's own, which it must hold.
  QWRPrinter& spool() const;

  // The first and last page a save writes: 1 to the page count, or, when
  // PrimeiraPaginaSalvar is not 0, from it (at least 1) to
  // UltimaPaginaSalvar (at most the page count). Needs the spool.
  std::pair<int, int> faixaSalvar() const;

  // The report file: the spool, or the range as a spool of its own renumbered
  // from 1, imploded in binary mode with the 4096-byte dictionary.
  void salvarQWR(const Saida& saida);

  // Pages of a text-mode report as a text file, an RTF document or an HTML
  // page: lines 1 to count - 10 of each page (of the range when
  // PrimeiraPaginaSalvar is not 0), Windows-1252. RTF and HTML escape the
  // text they carry (RTF the backslash, "{", "}"; HTML "&", "<", ">"), never their own
  // markup.
  void salvarTXT(const Saida& saida);
  void salvarRTF(const Saida& saida);
  void salvarHTML(const Saida& saida);
  // The line without the fit fill of auto-sized labels (the label keeps the
  // blanks its text would have taken in its font) and without code bytes.
  static std::string RemoveAjustes(std::string linha);

  // The text pages as table cells. With diretoPlanilha the user marks in
  // the columns where lines split (JanelasRelatorio.h, marcasQuebra), and the cells go to a new
  // workbook handed to the desktop (its path kept in arquivoPlanilha,
  // planilhaAberta on); the CSV file stays empty. Otherwise the columns of
  // each page are found from the word starts its lines share, and the
  // fields are written ";"-separated, CR LF after each line.
  void exportarCSV(const Saida& saida);

  // The pages (of the range when PrimeiraPaginaSalvar is not 0) as one PDF
  // document: per page, the paper's real size (width and height swapped for
  // vertical paper), the picture played in its own pixels, the barcode
  // lines drawn over it; a page of listaPaginas goes as a raster image
  // (monochrome unless Colorido). Title Titulo, author vg.NomeUsuario.
  void salvarPDF(const Saida& saida);
  // Pages primeira .. ultima of the spool as that document; with
  // papelComoGravado the page takes the header's paper width and height as
  // they stand, vertical paper included (the upload's rule).
  void gravaPdfPaginas(const Saida& saida, int primeira, int ultima, bool papelComoGravado);
  // One EMF file per page (of the range): the name without its first ".EMF"
  // (case-sensitive), the page number in at least three digits, ".EMF"; each
  // written whole before it replaces a file, and then the file named `nome`
  // itself is deleted.
  void salvarEMF(const std::string& nome);

 private:
  // Page callback of the PDF writer for its k-th page (from 1): loads that
  // page, or the range's next one, and hands it over with PreparaMF.
  void CarregaMF(int k);
  // Hands the current page n to the PDF writer: its picture and text lines,
  // the picture rasterised into the second picture when n is listed.
  void PreparaMF(int n);

  QWReport& rep_;
};
