#pragma once
// The components of a banded report, built in code on a form: one QWReport
// (the page), QWRBand bands on it, QWRLabel labels and QWRImage pictures on
// the bands. They are not shown on screen; they describe the pages that
// preparation makes.
//
// Each component registers with its owner form when it is made and leaves
// when destroyed; componentesDe() lists a form's report components in the
// order they were made (the order preparation walks). The factories show the
// refusal message and answer none when the component cannot work on that
// form (a second report, a band or label without a report, a label without a
// band). The caller owns what they return; a form's components must be
// destroyed before the form. GUI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qwvcl/report/QWRPropriedades.h"

class LinhaEvolucao;
class MedidorRelatorio;
class ProgressoRelatorio;
class QObject;
class QWidget;
class QWDataSource;
class QWRPrinter;
namespace plat::emf {
class MetafileCanvas;
struct Brush;
}  // namespace plat::emf
namespace plat::http {
struct MailMessage;
}

class QWRComponente {
 public:
  virtual ~QWRComponente();
  QWRComponente(const QWRComponente&) = delete;
  QWRComponente& operator=(const QWRComponente&) = delete;

  QWidget* Owner() const { return dono_; }
  QWRComponente* Parent() const { return parent_; }
  void SetParent(QWRComponente* p) { parent_ = p; }

  std::string Name;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Tag = 0;
  bool Enabled = true;

  // Repaint of the design-time look; nothing to paint for reports in code.
  virtual void Repaint() {}

  // The report components of a form, in the order they were made.
  static std::vector<QWRComponente*> componentesDe(const QWidget* dono);
  // Place in the form's component list, -1 when absent.
  int posicaoNoDono() const;

 protected:
  explicit QWRComponente(QWidget* dono);

 private:
  QWidget* dono_;
  QWRComponente* parent_ = nullptr;
};

enum QWTpBandas { tbTitle = 0, tbHeader = 1, tbDetail = 2, tbSummary = 3, tbFooter = 4 };

enum qwRLabelTSys {
  ltNone,
  ltTime,
  ltDate,
  ltDateTime,
  ltPageNumber,
  ltReportTitle,
  ltBarCode,
  ltPageNumberPageTotal,
  ltPageTotal,
  ltFolhaNumber,
  ltFolhaTotal,
  ltBarCodeDig,
  ltBarCodeDraw,
  ltBarCodeGuias
};

enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

class QWReport;
using QWEVPrintA = std::function<void(QWReport* sender)>;
using QWEVPrintB = std::function<void(void* sender, bool& printReport)>;
using QWEVPrintC = std::function<void(QWReport* sender, bool& moreData)>;

class QWRLabel;
class QWRBand;
class QWRImage;

class QWReport : public QWRComponente {
 public:
  // None (after the message) when the form already holds a report.
  static std::unique_ptr<QWReport> criar(QWidget* dono);
  ~QWReport() override;

  // ---- published: the report's design, set by the program ----
  QWFrame Frame{this};
  // A sub-report prints on its parent's paper.
  QWPaper& Paper() { return paperPai_ ? *paperPai_ : *paper_; }
  const QWPaper& Paper() const { return paperPai_ ? *paperPai_ : *paper_; }
  QWRPrint PrinterSettings;
  QWRFontePlataforma Font;

  const std::string& Titulo() const { return titulo_; }
  void SetTitulo(const std::string& t);  // also the owner form's caption
  QWDataSource* DataSource = nullptr;
  bool PrintlEmpty = true;
  bool ModoTexto() const { return modoTexto_; }
  void SetModoTexto(bool on);
  bool PermiteModoTexto() const { return permiteModoTexto_; }
  void SetPermiteModoTexto(bool on);
  int PageNumberFirst = 1;
  int FolhaNumberFirst = 1;
  bool FrenteVersoFolhaNumberFirst = true;
  bool PermiteMudarPapel = false;
  int CountDetail = 0;
  int GridHeight() const { return gridHeight_; }
  void SetGridHeight(int n);  // 0 off, else at least 16
  int GridWidth() const { return gridWidth_; }
  void SetGridWidth(int n);  // 0 off, else at least 5
  bool Colorido = false;

  QWEVPrintB BeforePrint;
  QWEVPrintC OnNeedData;
  QWEVPrintA BeforeDetail, OnInsertReport, OnStartPage, OnEndPage, AfterPrint, OnPreview;

  // ---- settings of a run, set by the dialogs and the program ----
  // How the next preparation and its output are made (the request
  // dialog's choices), and what the output leaves for the dialog to read.
  struct OpcoesSaida {
    // Text pages also carry their fills, frame lines and texts for the screen.
    bool preparoTela = false;
    bool sombreiaLinhas = false;   // alternate detail lines shaded grey
    bool ajustaResolucao = false;  // the preview may switch to a 1024-pixel mode for small print
    bool telaMudada = false;       // the preview switched the display mode
    // The CSV export goes to a workbook through the column marks.
    bool diretoPlanilha = false;
    // The workbook the CSV export handed to the desktop, and whether it is open.
    std::string arquivoPlanilha;
    bool planilhaAberta = false;
    MedidorRelatorio* gaugeProgresso = nullptr;  // optional, not owned: the CSV export advances it per line
    // The label that shows "k/n" while a PDF is written (not owned): emptied
    // and shown at the start, hidden at the end, left shown after a failure.
    LinhaEvolucao* LabelEvolucaoPdf = nullptr;
  };
  OpcoesSaida opcoes;

  // Saving: the page range of a save, the group save (one file per run of
  // equal names of ListaArquivosGrupo, one entry per page) and the
  // spreadsheet key of the CSV export.
  struct Gravacao {
    int PrimeiraPaginaSalvar = 0, UltimaPaginaSalvar = 0;  // 0: every page
    std::vector<std::string> ListaArquivosGrupo;
    int PaginasPorArquivo = 0;
    std::function<void(QWReport*, const std::string&)> OnGravaArquivoGrupo;
    std::string pastaGrupo;       // the preview's folder for the group save
    std::string ChaveExportacao;  // the column marks' key, else the title
  };
  Gravacao gravacao;

  // The upload of SaveToFTPInd.
  struct EnvioFTP {
    std::vector<std::string> ListaArquivosFTP;  // one entry per page
    int PaginasPorArquivoFTP = 0;
    std::function<void(QWReport*, const std::string&)> OnEnviaArquivoFTP;
    std::function<void()> PausaPaginaFTP;  // the pause per page, else 500 ms
  };
  EnvioFTP envioFTP;

  // The group e-mail of the e-mail form (one entry per page).
  struct EnvioEMail {
    std::vector<std::string> ListaEMails, ListaArquivosEMail, ListaAnexosEMail, ListaNomesEMail;
    int PaginasPorEMail = 0;
    std::string DestinatariosEMail;
    // After each group message: the report, the message, its report file and
    // the recipients the form held when the sending began.
    std::function<void(QWReport*, const plat::http::MailMessage&, const std::string&, const std::string&)>
        OnEnviaArquivoEMail;
  };
  EnvioEMail envioEMail;

  // ---- what a preparation leaves ----
  // The spool pages go to: this report's, or its parent's for a sub-report;
  // none before a preparation or a load. The report owns it.
  QWRPrinter* Spool() const { return relatorioPai ? relatorioPai->Spool() : spool.get(); }
  // The last preparation was cancelled (Cancel or the window's interrupt).
  bool Cancelado() const { return cancelado; }
  // The page count of the spool's last page end or load.
  int ContaPaginas() const { return contaPaginas; }

  // ---- preparation (QWRPreparacao.cpp) ----
  // Prepares the pages into the spool inside the progress window; the
  // preparation's error is raised again once the window has closed. A main
  // report discards its previous spool; a cancelled one keeps none.
  void Prepare();
  // Prepares `sub` into this report's spool after the pages already there.
  // `sub` must outlive this report's preparation.
  void InsertReport(QWReport* sub);
  // Stops the preparation after the current pass.
  void Cancel() { cancelado = true; }

  // ---- printing (QWRImpressao.cpp) ----
  void SetPermiteMudarPapel(bool on);
  // Prints the report: prepares it when it has no spool, asks printer,
  // copies and pages (the PedidoImpressao of JanelasRelatorio.h), prints
  // under the progress window, and
  // after the odd pages asks again for the even ones. Unless the preview
  // holds it, the spool is gone afterwards. Raises "Nenhuma
  // Página de Relatório." for a spool without pages, and the printing's
  // errors, after the clean-up.
  void Print();

  // ---- preview (ui/Preview.cpp) ----
  // Shows the report on screen in TPreview1, modally: prepares it when it
  // has no spool (a cancelled preparation shows nothing), raises "Nenhuma
  // Página de Relatório." for a spool without pages, and with ajustaResolucao
  // on a screen narrower than 1024 pixels, when the smallest label font is
  // 7, switches the display to a 1024-pixel mode (telaMudada). The spool is
  // gone afterwards, also on an error.
  void Preview();

  // ---- labels (QWRPrintLabel.cpp) ----
  // Spreads the blanks of a line so it fills `largura` pixels in characters
  // of "W" of `fonte`.
  static std::string AlinhaLabelTextoDireita(const std::string& texto, int largura, const plat::emf::Font& fonte);
  // Every byte 170 to 178 (the text grid's commands) becomes a blank.
  static std::string ConvComando(std::string texto);

  // ---- page totals (QWRPagina.cpp) ----
  void ResetaPageTotal();
  // Marks the totals pending, or, when pending, redraws every total label
  // on the pages it was drawn on.
  void RefreshPageTotal();

  // ---- text mode ----
  // The six bytes of a font command.
  static std::string FormFontText(int size, bool bold);

  // ---- report files (QWRArquivo.cpp) ----
  enum class FormatoArquivo { qwr, rtf, pdf, emf, csv, txt, html };
  // The writer a file name asks for: the name's extension (from the last
  // "." of its last part), upper-cased and compared exactly: ".RTF",
  // ".PDF", ".EMF", ".CSV", ".TXT", ".HTM"; any other, none included, is
  // the report file (so ".html" is a report file).
  static FormatoArquivo formatoPorNome(const std::string& nome);
  // Writes the prepared report (the range PrimeiraPaginaSalvar ..
  // UltimaPaginaSalvar when the first is not 0) to the file, in the format
  // its name asks for. The file is written beside the target under another
  // name and renamed over it only once whole: a failure leaves the old file
  // as it was. Does nothing without a spool; the spool's position is kept.
  void SaveToFile(const std::string& nome);
  // One file per run of equal names of ListaArquivosGrupo (one entry per
  // page), each through SaveToFile; OnGravaArquivoGrupo after each file.
  void SaveToFileInd();
  // Loads a report file into a new spool, which replaces the report's only
  // once the file expanded whole (at most 2^31 - 1 bytes), its page chain
  // stays inside its data and its header has been applied to the report.
  // Any fault of the file is "Erro descompactando arquivo de relatório."
  // and leaves the report as it was.
  void ReadFromFile(const std::string& nome);

  // ---- exports (ExportadorRelatorio.h) ----
  // A text line without the fit fill of auto-sized labels and without any
  // code byte.
  static std::string ConverteTextoSemAjustes(const std::string& linha);

  // ---- CSV export (QWRExportaCSV.cpp) ----
  // The numeric field rule: true when the field reads as an amount
  // ("1.234,56", "150,00C", " 12,5-"), which is then rewritten without
  // thousands dots and with its sign in front ("-1234,56  ").
  static bool campoNumericoCSV(std::string& campo);

  // ---- report upload (QWREnvioFTP.cpp) ----
  // Sends the prepared report as PDF files, one per run of equal entries of
  // ListaArquivosFTP (one entry per page): "name.pdf", or
  // "name.pdf;ext;C:\local\companion;Eliminar" split as strtok splits on
  // ";" (empty pieces vanish, five pieces at most). With a companion path
  // the companion goes as "name.ext", or with "Eliminar" that remote file is
  // deleted. The files go to the upload service over HTTP when `host`
  // contains its FTP host name (ConfiguracaoEnvioRelatorio.h), else by FTP
  // to `pasta` on `host` with `usuario` and `senha`. Each page costs a pause
  // (PausaPaginaFTP, else 500 ms) after the gauge moved and the events were
  // pumped; `aborta` set by then ends the chunk there and the run after it.
  // OnEnviaArquivoFTP after each file stored. Ends with the message
  // "Procedimento Concluído com Sucesso." (or "Procedimento Abortado, ...");
  // a failure is a plat::Exception.
  void SaveToFTPInd(const std::string& host, const std::string& pasta, const std::string& usuario,
                    const std::string& senha, MedidorRelatorio* gauge, bool& aborta);

 private:
  // The report's own writers and spool, and the tests' seam
  // (testing/AcessoRelatorio.h), reach the state below.
  friend class ExportadorRelatorio;
  friend class QWRPrinter;
  friend class AcessoRelatorio;

  // The preparation's helpers over the page being built (QWRPreparacao.cpp).
  struct Preparo;

  explicit QWReport(QWidget* dono);

  // ---- preparation passes and the page being built (QWRPreparacao.cpp) ----
  void PrepareAux(QObject* sender);
  void IniciaPageNew();
  void IniciaPage();
  void ImprimeSummary(bool paginaAberta);
  void PrintBandLabel(QWRBand* band, int left, int top, int right, int bottom, plat::emf::MetafileCanvas* canvas);
  void AddProgress(int n);

  // ---- printing (QWRImpressao.cpp) ----
  // Prints the spool on the current printer (CatalogoImpressoras.h) with the
  // PrinterSettings, from the progress window `progresso` shown around it
  // (its work: it closes the window). Raises the setup's and the
  // page's errors after ending or aborting the job.
  void PrintAux(QObject* sender);

  // ---- label drawing (QWRPrintLabel.cpp) ----
  // Draws one label of a band on the page (graphic) or into the text page
  // (text mode). linhas and altura receive the line count and line height of
  // a wrapped label; callers preset both to 1. numeroLinha: 1 for the first
  // line, n for continuation line n, -1 for an empty text line. Raises the
  // "QWErroFinal" errors of total labels and of an eleventh barcode.
  void PrintLabel(QWRLabel* label, int left, int top, int right, int bottom, plat::emf::MetafileCanvas* canvas,
                  int16_t& linhas, int16_t& altura, bool continuacao, int numeroLinha, int height);
  // The steps of PrintLabel over one label.
  struct DesenhoLabel;
  // The colour rule: the colour itself when Colorido, else black.
  uint32_t DefineColor(uint32_t cor) const;
  // Sets the brush white unless Colorido; answers it.
  plat::emf::Brush& DefineBrush(plat::emf::Brush& brush) const;
  void CriaFonteVertical(const QWRLabel& label, plat::emf::Font& fonte);
  void DesenhaFrame(int left, int top, int right, int bottom, const QWFrame& frame, plat::emf::MetafileCanvas* canvas);
  void PintaImagem(const QWRImage& imagem, int left, int top);

  // ---- text mode (QWRTexto.cpp) ----
  // Band text metrics and label text values of every band of the form.
  void PreparaBandasLabelsTexto(bool primeira);
  void LiberaBandasLabelsTexto();
  // The grid of a preparation from the paper.
  void CalculaGradeTexto();
  // Fills every row of the text page buffer with spaces.
  void LimpaBufferTexto();
  // Writes text at a row and column, cut at the row's end. While totals are
  // redrawn (preparandoPagina off) it writes into the stored text line.
  void InsTxt(const std::string& texto, int linha, int coluna, std::vector<std::string>* linhasGravadas = nullptr);
  // A frame line of dashes at the current text row (and a line on the
  // canvas when one is given).
  void DesenhaFrameText(plat::emf::MetafileCanvas* canvas);

  // ---- page end and numbering (QWRPagina.cpp) ----
  void FinalizaPage();
  // Page and sheet numbers of a main report's start.
  void IniciaNumeracao();
  // Counts a page start (page, counter, sheet, side).
  void NumeraPagina();

  // ---- state of a preparation, filled by preparation, printing and output ----
  // The spool of the last preparation, freed (and its file deleted) with
  // the report. A sub-report holds none: it writes into its parent's.
  std::unique_ptr<QWRPrinter> spool;
  ProgressoRelatorio* progresso = nullptr;  // shown while preparing or printing
  bool cancelado = false, subRelatorio = false, totaisPendentes = false, subRelatorioExecutado = false;
  int contaPaginas = 0, contadorPaginas = 0;
  bool versoFolha = false;
  std::vector<QWRLabel*> labelsTotalPaginas;
  // Page numbers flagged by the program (sorted, no duplicates); a
  // sub-report shares its parent's.
  std::shared_ptr<std::vector<int>> listaPaginas = std::make_shared<std::vector<int>>();
  bool emPreview = false;  // the preview holds the spool: printing leaves it
  std::string extensaoPadrao = "QWR";

  // Text grid (text mode).
  int linhasPorPagina = 0, margemTopLinhas = 0, margemBottomLinhas = 0, margemLeftColunas = 0, margemRightColunas = 0;
  std::vector<std::string> bufferTexto;  // (linhasPorPagina + 10) rows
  int linhaTextoAtual = 0;
  bool preparandoPagina = true;  // InsTxt writes the buffer; off: stored lines
  int yAtual = 0;                // current y of the page being built, pixels

  struct SombraLinha {
    int topo = 0, topoLabel = 0, altura = 0;
    bool sombreia = false, desenhada = false;
  };
  SombraLinha sombrasLinhas[128];
  plat::emf::Font fonteRotacionadaBold, fonteRotacionadaNormal;
  bool temFonteRotacionadaBold = false;

  // The PDF writer's page state while a document is made (ExportadorRelatorio).
  void* escritorPdf = nullptr;
  int deslocamentoPdf = 0;

  QWReport* relatorioPai = nullptr;  // set by InsertReport on the sub-report
  bool temImagens = false, novaPaginaForcada = false, atualizandoTotais = false;
  int origemNumeroPagina = 0;
  int paginaAtualizando = 0;  // the page whose totals are being redrawn
  int folhaSinalizada = 0;

  // One detail band of the preparation's table: its labels with the line
  // count and line height that label rendering left for them.
  struct LabelDetalhe {
    int posicao = 0;
    QWRLabel* label = nullptr;
    int16_t linhas = 1, altura = 1;
  };
  struct BandaDetalhe {
    int posicao = 0;
    QWRBand* band = nullptr;
    std::vector<LabelDetalhe> labels;  // up to 200
  };
  std::vector<BandaDetalhe> bandasDetalhe;  // up to 100

  // Line height and width of the text grid (text mode).
  int alturaLinhaTexto = 16, larguraLinhaTexto = 710;
  // The page being built.
  int limiteInferior = 0;  // page bottom limit, pixels
  bool paginaAberta = false, nadaImpresso = true, maisDados = false, temDados = false, imprimeRelatorio = true,
       labelsAngulo = false;
  // The canvas of the page being built; none between pages.
  std::unique_ptr<plat::emf::MetafileCanvas> canvasPagina;
  uint32_t corPincel = 0xFFFFFF;  // the page canvas's brush colour
  int paridadeLinha = 2;          // line-parity counter of the shading
  bool temFonteRotacionadaNormal = false;
  bool paginaFigura = false;

  std::unique_ptr<QWPaper> paper_;
  QWPaper* paperPai_ = nullptr;
  std::string titulo_;
  bool modoTexto_ = false, permiteModoTexto_ = false;
  int gridHeight_ = 16, gridWidth_ = 51;
};

// The report of a form, or none.
QWReport* reportDoForm(const QWidget* dono);

class QWRBand : public QWRComponente {
 public:
  // None (after "Falta 'QWReport'") when the form holds no report.
  static std::unique_ptr<QWRBand> criar(QWidget* dono);

  QWFrame Frame{this};
  uint32_t Color = 0xFFFFFF;
  QWTpBandas BandType() const { return bandType_; }
  void SetBandType(QWTpBandas t);
  bool ForceNewPage = false;
  QWRFontePlataforma Font;
  QWRFont Fonte{this};

  QWReport* Report() const { return report_; }
  // The labels whose parent is this band, in the form's order.
  std::vector<QWRLabel*> labels() const;

  // Text-mode metrics (set by PreparaBandasLabelsTexto).
  struct EntradaLabel {
    std::string chave;  // "%04ld%06ld": row in band, left
    int posicao = 0;    // place in the form's component list
    QWRLabel* label = nullptr;
  };
  std::vector<EntradaLabel> tabelaLabels;
  int numLabels = 0, alturaTexto = 0, alturaFrame = 0, linhasTexto = 0, linhasFrame = 0;

 private:
  QWRBand(QWidget* dono, QWReport* report);
  QWReport* report_;
  QWTpBandas bandType_ = tbHeader;
};

class QWRLabel : public QWRComponente {
 public:
  // None (after "Falta 'QWReport'" or "Falta 'QWRBand'") without a report or
  // a band on the form; the label's parent is the last band made.
  static std::unique_ptr<QWRLabel> criar(QWidget* dono);

  QWDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(QWDataSource* ds);
  const std::string& DataField() const { return dataField_; }
  void SetDataField(const std::string& nome);
  bool DataUsTitle() const { return dataUsTitle_; }
  void SetDataUsTitle(bool on) { dataUsTitle_ = on; }
  int DataElemento() const { return dataElemento_; }
  void SetDataElemento(int n);
  const std::string& DataFieldLK() const { return dataFieldLK_; }
  void SetDataFieldLK(const std::string& nome);
  int DataElementoLK() const { return dataElementoLK_; }
  void SetDataElementoLK(int n);
  qwRLabelTSys System() const { return system_; }
  void SetSystem(qwRLabelTSys v);
  bool AutoStretch() const { return autoStretch_; }
  void SetAutoStretch(bool on);
  QWRFont Fonte{this};
  QWFrame Frame{this};
  int NumCaracteres() const { return numCaracteres_; }
  // Only stores: the width in characters sets the width in the designer.
  void SetNumCaracteres(int n) { numCaracteres_ = n; }
  bool AutoSizeFonte = false;
  int Angulo() const { return angulo_; }
  void SetAngulo(int a);  // 0 or 90
  QWRFontePlataforma Font;
  TAlignment Alignment = taLeftJustify;
  uint32_t Color = 0xFFFFFF;
  bool WordWrap = false;
  bool AutoSize = false;
  std::string Caption;
  bool Transparent = false;

  QWReport* Report() const { return report_; }
  QWRBand* Band() const { return band_; }
  // Fonte follows Font; the face becomes "Courier New" unless Tag is 999.
  void AtualizaFonte();

  // Page-total bookkeeping (sorted decimal page numbers).
  std::vector<std::string> listaPaginas;
  int retGravado[4] = {0, 0, 0, 0};
  int alturaGravada = -1, linhaTextoGravada = -1;

  // Text values (set by PreparaBandasLabelsTexto).
  int topoTexto = 0, leftTexto = 0, linhaTexto = 0, larguraCaracter = 0, larguraTexto = 0, espaco = 0, colunaTexto = 0;

 private:
  QWRLabel(QWidget* dono, QWReport* report, QWRBand* band);
  QWReport* report_;
  QWRBand* band_;
  QWDataSource* dataSource_ = nullptr;
  std::string dataField_, dataFieldLK_;
  bool dataUsTitle_ = false, autoStretch_ = false;
  int dataElemento_ = 0, dataElementoLK_ = 0, numCaracteres_ = 0, angulo_ = 0;
  qwRLabelTSys system_ = ltNone;
};

// A picture on a band (the image control of a report design).
class QWRImage : public QWRComponente {
 public:
  // None (after "Falta 'QWRBand'") without a band; its parent is the last band.
  static std::unique_ptr<QWRImage> criar(QWidget* dono);
  std::vector<uint8_t> Picture;  // an enhanced metafile or none
  bool Stretch = false;
  bool Visible = true;

 private:
  explicit QWRImage(QWidget* dono) : QWRComponente(dono) {}
};
