#pragma once
// The page spool of a report: one temporary file in the process's current
// folder holding a header and, per page, a page record, the page's picture
// (an enhanced metafile) and its text lines. FORMAT.md gives the layout.
// Preview, printing, the exporters and the report files read pages back one
// at a time. One report, one thread (the GUI thread).
//
// The live spool is held open with a deny-write share, so the clean-up of
// NomeArqTemp in any of our processes leaves it alone. The destructor closes
// and deletes the file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWReport;

class QWRPrinter {
 public:
  // Creates the spool file (NomeArqTemp("QWR")) in the current folder.
  // report: the owner (not owned), whose paper gives the page size.
  explicit QWRPrinter(QWReport* report);
  ~QWRPrinter();
  QWRPrinter(const QWRPrinter&) = delete;
  QWRPrinter& operator=(const QWRPrinter&) = delete;

  // Removes every "QW?*.TMP" file of the current folder that no process
  // holds open, then creates, exclusively, a new empty file named from the
  // first three characters of the prefix, four hexadecimal digits and
  // ".TMP"; answers its full path. Throws plat::Exception when the folder
  // takes no new file.
  static std::string NomeArqTemp(const std::string& prefixo);

  // Writes the 416-byte header and a terminal record; the stream then
  // stands on the terminal record. The title is UTF-8, stored in
  // Windows-1252 cut to 200 bytes.
  void GravaHeaderFile(int paperHeight, int paperWidth, const std::string& titulo, bool modoTexto, int orientacao,
                       bool frenteVerso, bool permiteFrenteVerso, bool frenteVersoFolhaNumberFirst, bool papelDefinido,
                       int margemLeft, int margemRight, bool labelsAngulo, int reducaoAltura);
  // Gives the header to the report (margins, duplex, text mode, title, page
  // count) and stands on the terminal record.
  void LeHeaderFile();

  // Appends the current page (picture, text lines, padding) numbered with
  // the page count. Refuses, with a final error, a page that would end past
  // the reach of the file's 32-bit offsets.
  void AddPage();
  // The same on another spool image (header and terminal record present),
  // with the given page number.
  void AddPageMemory(std::vector<uint8_t>& destino, int numeroPagina);
  // Loads page n (clamped to 1 .. page count) as the current page.
  void GetPage(int n);
  // Writes the current page (as GetPage loaded it, picture and text lines
  // changed) back in place, its record taking the new text length. A page
  // that outgrew its room (picture, text lines and padding) is appended at
  // the end instead and the chain relinked around it, so the page order
  // stays; the stream then stands on that page's next record.
  void RegravaPagina();
  // The stream position (always a record), to come back to after GetPage.
  int64_t posicao() const { return posicao_; }
  void posiciona(int64_t p) { posicao_ = p; }
  static int NumLinhasTexto(int altura) { return altura / 42; }

  const std::string& nomeArquivo() const { return nome_; }
  // The report that owns the spool.
  QWReport* report() const { return report_; }
  // The whole spool as it stands (tests and report files read it).
  std::vector<uint8_t> conteudo() const;

  // Report files stream the spool's bytes as they stand: up to n bytes from
  // pos (how many were read; 0 at the end), and bytes written at pos.
  std::size_t leBruto(int64_t pos, void* destino, std::size_t n) const;
  void gravaBruto(int64_t pos, const void* origem, std::size_t n);
  // Whether the bytes are a spool a reader can walk without leaving them:
  // header and terminal record present, and the chain back from the
  // terminal record numbered from the page count down to 1, each record's
  // next offset naming the one after it, each page's picture and text
  // lines inside the data. A report file is checked before it is used.
  bool cadeiaIntegra() const;

  // Page count (the pages written so far, or read from the header).
  int32_t numPaginas = 0;
  // Numbering state of preparation (never stored).
  int contadorPaginas = 0, folhaSinalizada = 0, numeroPagina = 0, numeroFolha = 0;
  bool versoFolha = false;
  // Layout state of the page being built, screen pixels.
  int yAtual = 0, limiteInferior = 0;

  // The current page: picture bytes and text lines (single-byte text).
  std::vector<uint8_t> figura;
  std::vector<uint8_t> figuraPdf;
  std::vector<std::string> linhasTexto;
  // Up to ten lines a graphic page's labels leave for its text lines.
  std::string textosExtras[10];
  int numTextosExtras = 0;
  // The smallest Fonte size among the labels drawn (12 at each preparation).
  int menorTamanhoLabel = 12;
  // On once a label showing a page or sheet total is registered: pages then
  // keep 60,000 bytes of room to be rewritten with their totals.
  bool preenchimentoGrande = false;

  // Page size in screen pixels (from the paper, or the header read).
  int alturaTela = 0, larguraTela = 0;
  int64_t posicaoFigura = 0, posicaoProximoRegistro = 0;
  uint8_t header[416] = {};
  uint8_t registro[40] = {};

  class Fluxo;

 private:
  void adicionaPagina(Fluxo& f, int numero);

  QWReport* report_;
  std::string nome_;
  std::unique_ptr<Fluxo> fluxo_;
  int64_t posicao_ = 0;  // the stream always stands on a record
};
