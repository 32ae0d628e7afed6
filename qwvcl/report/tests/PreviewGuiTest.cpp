// The report preview: the opening zoom from the screen width, zoom and page
// keys, the page field, the frames and barcodes drawn, saving (mode
// refusals, the group save), loading, the e-mail button, and the display
// mode switches through the display hook.
#include "qwvcl/report/ui/Preview.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/emf/GdiFontMetrics.h"
#include "platform/emf/MetafileCanvas.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/inicio/ui/QtDialogs.h"
#include "qwvcl/report/ConfiguracaoEnvioRelatorio.h"
#include "qwvcl/report/LinhaCodigoBarras.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/Visualizacao.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/testing/CatalogoTeste.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/ui/PedePrint.h"
#include "qwvcl/report/ui/SendMail.h"
#include "qwvcl/util/ui/Miscelan.h"
#include "tests/GuiTestSupport.h"

using apoioteste::erroDe;
namespace fs = std::filesystem;

namespace {

// The whole text is compared with what erroDe returns, so a change of wording in the save code
// fails the test. It is expected when the spool was made with texto false and the chosen name ends
// in a text extension.
constexpr const char* kModoGrafico =
    "Imposs\u00edvel gravar neste formato quando relat\u00f3rio for em modo Gr\u00e1fico.";
// The leading "QWErroFinal" is part of the text that erroDe hands back, not a separate code, so it
// has to stay in the constant. Both the direct call of ConfereGrupoGravacao and the save through
// the button are held to it.
constexpr const char* kErroGrupo =
    "QWErroFinalATEN\u00c7\u00c3O: Gera\u00e7\u00e3o para Salvar em Grupo n\u00e3o foi bem sucedida. "
    "Diferen\u00e7a nos Nomes para Quantidades de P\u00e1ginas Geradas.";

// Runs `acao` on the preview once it shows modally, then closes it.
void naPrevia(std::function<void(TPreview1&)> acao) {
  // This only registers the callback, so naPrevia must be called before rep->Preview(), which does
  // not return while the window is modal. `acao` is captured by copy because naPrevia has returned
  // by the time the window opens.
  vorn::gui::onNextModal([acao](QWidget* w) {
    auto* p = dynamic_cast<TPreview1*>(w);
    // The assertion returns from this lambda when the modal widget is of another type, so `acao`
    // never receives a null window.
    ASSERT_NE(p, nullptr);
    acao(*p);
    // Closing ends the modal loop and lets the Preview() call in the test body return.
    p->close();
  });
}

// Fixture with one report on an 800x600 screen. A test first builds pages with spoolDe() and then
// shows them with abre(), or skips abre() and goes through rep->Preview() with naPrevia()
// registered. Screen size, hooks and mail settings live outside the fixture, which is why TearDown
// has to undo them.
class PreviewGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes the screen size so that zoom and geometry do not depend on the machine. With paper
    // 2100 wide, this screen gives an opening zoom of 100, a number later tests rely on.
    qwvcl::defineTamanhoDaTela(QSize(800, 600));
    rep = QWReport::criar(&form);
    rep->SetTitulo("Balancete");
    // The sink captures `this`, so it must be taken out again before the fixture is destroyed.
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& l) { log.push_back(l); });
  }
  void TearDown() override {
    // The window goes before the report, since it was given the report's spool.
    janela.reset();
    rep.reset();
    // The handlers set by tests capture the fixture or locals of the test body by reference. Left
    // in place, they would be called by the next test with captures that no longer exist.
    plat::ui::setLogSink({});
    plat::ui::setSaveFileHandler({});
    plat::ui::setOpenFileHandler({});
    plat::ui::setMessageHandler({});
    plat::ui::setDisplayModeHandler({});
    // Drops the settings that the e-mail test installs, so no later test sees its product and
    // address.
    configurarEnvioRelatorio(std::nullopt);
    qwvcl::defineTamanhoDaTela(std::nullopt);
  }

  // A spool of n pages on paper `largura` wide; page i shows "pagina i" and
  // carries `extras` after its text line.
  void spoolDe(int n, int largura = 2100, bool texto = false, const std::vector<std::string>& extras = {}) {
    // Built on the first call and kept until the process ends, so one set of metrics serves the
    // canvases of all spools.
    static const plat::emf::GdiFontMetrics metricas;
    rep->SetModoTexto(texto);
    // Each call replaces the report's spool, so a test that calls spoolDe() again must also call
    // abre() again to show the new pages.
    AcessoRelatorio::spool(*rep) = std::make_unique<QWRPrinter>(rep.get());
    QWRPrinter& s = *rep->Spool();
    // Paper sizes are in tenths of the unit shown on the panel: 2100 by 2794 appears as "210,0 /
    // 279,4". The header is read back at once, before larguraTela and alturaTela are used to size
    // the page canvas below.
    s.GravaHeaderFile(2794, largura, "Balancete", texto, 0, false, false, true, false, 30, 21, false, 0);
    s.LeHeaderFile();
    for (int i = 1; i <= n; ++i) {
      plat::emf::MetafileCanvas c(s.larguraTela, s.alturaTela, metricas);
      c.textOut(40, 40, "pagina " + std::to_string(i));
      // The count goes up before AddPage, so page i is added while numPaginas is already i.
      ++s.numPaginas;
      s.figura = c.finish();
      s.linhasTexto = {"PRIMEIRA LINHA TEXTO", "pagina " + std::to_string(i)};
      s.linhasTexto.insert(s.linhasTexto.end(), extras.begin(), extras.end());
      // Pads the page to at least 12 text lines and never cuts: two fixed lines and one extra grow
      // to 12, while two and eleven extras stay at 13.
      s.linhasTexto.resize(std::max<std::size_t>(s.linhasTexto.size(), 12));
      s.AddPage();
    }
    // No report run has counted the pages here, so the count is set by hand. With n = 0 the loop
    // is skipped and the report has a spool but no pages.
    AcessoRelatorio::contaPaginas(*rep) = n;
  }

  // The preview of rep's spool, shown without a modal loop.
  TPreview1& abre() {
    // The previous window is destroyed by this assignment, so a reference from an earlier abre()
    // is no longer valid after it.
    janela = std::make_unique<TPreview1>();
    janela->SetSpool(rep->Spool());
    janela->show();
    janela->activateWindow();
    // Handles the pending show and layout events, so that geometry and scroll ranges are settled
    // before the test reads them.
    QApplication::processEvents();
    return *janela;
  }

  // The key is sent to the window itself, not to one of its fields. That is the difference from
  // the digits the page field test types into MaskEdit3. Events are processed before returning, so
  // the caller can check the result at once.
  static void tecla(TPreview1& p, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(&p, k, m);
    QApplication::processEvents();
  }
  // The page key tests read the place within the page from this bar: 0 is the top and maximum()
  // the bottom.
  static QScrollBar& vertical(TPreview1& p) { return *p.ScrollBox1->verticalScrollBar(); }

  // A fake display: the modes the hook applied ("1024x768", "restaura"),
  // and the screen then has that size.
  void telaFalsa() {
    // Must be installed before the action that asks for a mode. The size is changed inside the
    // handler, so code that asks for the screen size after the switch already gets the new one.
    plat::ui::setDisplayModeHandler([this](const plat::ui::DisplayModeRequest& r) {
      if (r.restore) {
        modos.push_back("restaura");
        // Restoring goes back to the size that SetUp defined.
        qwvcl::defineTamanhoDaTela(QSize(800, 600));
      } else {
        // The height is recorded as requested, so a request with height 0 shows up as "1024x0" in
        // the list.
        modos.push_back(std::to_string(r.width) + "x" + std::to_string(r.height));
        // A height of 0 leaves the choice open, and the fake screen then takes 768: a request for
        // 1024 by 0 yields a screen of 1024x768.
        qwvcl::defineTamanhoDaTela(QSize(r.width, r.height == 0 ? 768 : r.height));
      }
      // True tells the caller that the switch took place.
      return true;
    });
  }

  // Declared first and therefore destroyed last, after the window and the report. Tests write
  // their files under its path().
  apoioteste::PastaAtual pasta;
  // The report is created on this widget, so it is declared before `rep` and outlives it.
  QWidget form;
  std::unique_ptr<QWReport> rep;
  std::unique_ptr<TPreview1> janela;
  std::vector<std::string> log, modos;
};

// Checks that the zoom and the step factor are worked out from screen and paper together. On the
// 1024 screen, paper 2100 gives 130 and factor 4, while the wider 2970 gives 120 and factor 3. On
// the 640 screen the factor is negative.
TEST_F(PreviewGui, OpeningZoomFollowsTheScreenWidthAndPaper) {
  const struct {
    int tela, papel, zoom, fator;
  } casos[] = {{1024, 2100, 130, 4}, {1024, 2970, 120, 3}, {800, 2100, 100, 1}, {640, 2100, 80, -1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.tela) + " " + std::to_string(c.papel));
    qwvcl::defineTamanhoDaTela(QSize(c.tela, 600));
    spoolDe(2, c.papel);
    TPreview1& p = abre();
    EXPECT_EQ(p.Zoom(), c.zoom);
    EXPECT_EQ(p.MaskEdit2->text().toInt(), c.zoom);
    EXPECT_EQ(p.FatorPasso(), c.fator);
    // The window covers the screen from its origin, whatever the width.
    EXPECT_EQ(p.geometry(), QRect(0, 0, c.tela, 600));
    EXPECT_EQ(p.StaticText1->text(), QStringLiteral("2"));
    EXPECT_EQ(p.Label4->text(), QStringLiteral("Balancete"));
  }
  // On two lines beside the buttons, broken between the size and the orientation.
  EXPECT_EQ(janela->Label3->text().replace('\n', "  ").toStdString(),
            "Papel:  " + std::string("210,0 / 279,4  Horizontal-Gr\u00e1fico"));
}

// The panel over the page at the offices' screens, at 100 % and 125 %, with
// a report shown: the page and zoom labels beside their fields, the paper
// text unbroken and off the buttons.
TEST_F(PreviewGui, ThePanelShowsItsTextsWholeAtEveryScreen) {
  for (const vorn::gui::Tela tela : vorn::gui::kTelas) {
    SCOPED_TRACE(vorn::gui::sufixoDaTela(tela).toStdString());
    qwvcl::defineTamanhoDaTela(QSize(tela.largura, tela.altura));
    std::optional<vorn::gui::FonteAmpliada> fonte;
    // The enlarged font is held in an optional so that it lasts for one round only. At factor 1
    // nothing is created and the normal font stays.
    if (tela.fonte != 1) fonte.emplace(tela.fonte);
    spoolDe(2);
    TPreview1& p = abre();
    QApplication::processEvents();
    // Each fault found becomes a failure of its own and the loop goes on, so one run lists the
    // faults of all screens.
    for (const std::string& falta : vorn::gui::faltasVisuais(*p.Panel1)) ADD_FAILURE() << falta;
    // The window is closed while the enlarged font is still in force, since `fonte` ends only with
    // the loop body.
    janela.reset();
  }
}

TEST_F(PreviewGui, ZoomWidthSnapsToTheClientWidthAndThePageIsCentred) {
  // At 120 % a page of 800x1200 becomes 960x1440. A client width of 1000 leaves it so. Widths 970
  // and 945 give the client width less 25, and the height follows in proportion: 1440 * 945 / 960
  // is 1417.5, cut to 1417.
  const struct { int cliente, right, bottom; } casos[] = {{970, 945, 1417}, {1000, 960, 1440}, {945, 920, 1380}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cliente);
    const TamanhoPaginaPreview t = CalculaZoomPreview(800, 1200, 120, c.cliente);
    EXPECT_EQ(t.right, c.right);
    EXPECT_EQ(t.bottom, c.bottom);
  }
  const struct {
    // The position is half the free space, cut to a whole number, and not less than 3. For 1000
    // and 993 half of 7 gives 3, for 992 half of 8 gives 4, and a page of 1200, wider than the
    // box, still starts at 3.
    int cliente, tamanho, pos;
  } posicoes[] = {{1000, 900, 50}, {1000, 993, 3}, {1000, 992, 4}, {1000, 1200, 3}};
  for (const auto& c : posicoes) EXPECT_EQ(PosicaoPaginaPreview(c.cliente, c.tamanho), c.pos) << c.tamanho;
}

TEST_F(PreviewGui, KeypadPlusAndMinusStopAtTheZoomLimits) {
  spoolDe(1);
  TPreview1& p = abre();
  // The limits are 10 and 300. From 290 the key reaches 300 and from 20 it reaches 10, while at a
  // limit it changes nothing.
  const struct {
    int antes;
    Qt::Key k;
    int depois;
  } casos[] = {{300, Qt::Key_Plus, 300}, {290, Qt::Key_Plus, 300}, {10, Qt::Key_Minus, 10}, {20, Qt::Key_Minus, 10}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.antes);
    // Setting the spin box changes the zoom without a key, so the page width taken next belongs to
    // the starting zoom.
    p.UpDown2->setValue(c.antes);
    const int largura = p.LarguraPagina();
    tecla(p, c.k, Qt::KeypadModifier);
    EXPECT_EQ(p.Zoom(), c.depois);
    // Checks both directions: the page width must change when the zoom does, and stay the same
    // when the key is refused at a limit.
    EXPECT_EQ(p.LarguraPagina() == largura, c.antes == c.depois);
  }
  tecla(p, Qt::Key_Plus);  // the plus of the main keyboard is not the zoom key
  // The last case left the zoom at 10, where a plus that counted would have raised it.
  EXPECT_EQ(p.Zoom(), 10);
}

TEST_F(PreviewGui, PageKeysMoveThroughThePages) {
  spoolDe(5);
  TPreview1& p = abre();
  ASSERT_GT(vertical(p).maximum(), 0);  // the page is taller than the box
  p.UpDown1->setValue(2);
  // PageDown turns the page only from the bottom, so the bar is moved there first. The new page
  // then opens at its top.
  vertical(p).setValue(vertical(p).maximum());
  tecla(p, Qt::Key_PageDown);
  EXPECT_EQ(p.PaginaAtual(), 3);
  EXPECT_EQ(vertical(p).value(), 0);
  EXPECT_EQ(p.MaskEdit1->text(), QStringLiteral("3"));

  // The bar is at the top after the page turn, so Up goes back to page 2 and shows its bottom, as
  // if scrolling on without a gap.
  tecla(p, Qt::Key_Up);
  EXPECT_EQ(p.PaginaAtual(), 2);
  EXPECT_EQ(vertical(p).value(), vertical(p).maximum());

  // End goes to the bottom of the last page, not just to the page. The PageDown after it therefore
  // has nowhere to go and must leave both page and bar alone.
  tecla(p, Qt::Key_End);
  EXPECT_EQ(p.PaginaAtual(), 5);
  tecla(p, Qt::Key_PageDown);  // at the bottom of the last page: nothing
  EXPECT_EQ(p.PaginaAtual(), 5);
  EXPECT_EQ(vertical(p).value(), vertical(p).maximum());
  tecla(p, Qt::Key_Home);
  EXPECT_EQ(p.PaginaAtual(), 1);
  EXPECT_EQ(vertical(p).value(), 0);
  tecla(p, Qt::Key_PageDown);  // within the page: down by the box less 5
  EXPECT_EQ(p.PaginaAtual(), 1);
  // The step is limited by the bar's range, because the part of the page outside the box may be
  // shorter than one step.
  EXPECT_EQ(vertical(p).value(), std::min(vertical(p).maximum(), p.ScrollBox1->viewport()->height() - 5));
}

TEST_F(PreviewGui, PageFieldAcceptsOnlyPagesOfTheReport) {
  spoolDe(5);
  TPreview1& p = abre();
  // The cases run in order on one window. "7" and "0" are outside pages 1 to 5 and leave page 1,
  // "3" moves, and "9" must then leave page 3 rather than fall back to 1.
  const struct {
    const char* digitado;
    int pagina;
  } casos[] = {{"7", 1}, {"0", 1}, {"3", 3}, {"9", 3}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digitado);
    // Without clearing, a digit would join the one typed before it, and "9" after "3" would be
    // read as 39.
    p.MaskEdit3->clear();
    QTest::keyClicks(p.MaskEdit3, c.digitado);
    EXPECT_EQ(p.PaginaAtual(), c.pagina);
  }
  EXPECT_FALSE(rep->opcoes.telaMudada);  // digits typed in the field are no display keys
}

TEST_F(PreviewGui, PaintDrawsTheFramesThePageAndItsBarcode) {
  const std::string digitos = "23793381286000000000300000000401684170000012345";
  // Builds the barcode line from the first 44 digits with the position 100, 200. It travels in the
  // page's text lines through `extras`, even though the page is a graphic one.
  std::string linha = LinhaCodigoBarras(digitos.substr(0, 44), 100, 200);
  spoolDe(1, 2100, false, {linha});
  TPreview1& p = abre();
  const QImage img = p.PaintBox1->grab().toImage();
  // Three points from the edge inwards show the nested frames: black outside, then grey, then
  // black again next to the page.
  EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(2, 10), QColor(215, 215, 215));
  EXPECT_EQ(img.pixelColor(4, 10), QColor(Qt::black));
  // The symbol keeps its place on the page: at (100, 200) of the picture.
  const double sx = (p.LarguraPagina() - 10.0) / rep->Spool()->larguraTela;
  const double sy = (p.AlturaPagina() - 12.0) / rep->Spool()->alturaTela;
  // The casts cut to whole pixels. The extra 2 moves the probe below the upper edge of the bars,
  // so that rounding of the top cannot miss the symbol.
  const int x = static_cast<int>(5 + 100 * sx), y = static_cast<int>(5 + 200 * sy) + 2;
  EXPECT_EQ(img.pixelColor(x, y), QColor(Qt::black));      // the start pattern's first bar
  EXPECT_NE(img.pixelColor(x + 1, y), QColor(Qt::black));  // a narrow bar is one pixel
}

TEST_F(PreviewGui, SavingATextFormatOfAGraphicReportIsRefused) {
  spoolDe(2);
  TPreview1& p = abre();
  // The extensions are in mixed case because the refusal must not depend on how the name is typed.
  for (const char* nome : {"X.TXT", "X.rtf", "X.csv", "X.HTM"}) {
    SCOPED_TRACE(nome);
    const fs::path alvo = pasta.path() / nome;
    plat::ui::setSaveFileHandler([&](const plat::ui::SaveFileRequest& r) {
      // A graphic report is offered only these three formats. The handler returns a text name all
      // the same, as when a user types the extension by hand, so the refusal has to come after the
      // dialog.
      EXPECT_EQ(r.filter, "Formato QWR|*.QWR|Formato EMF (Enhanced Meta File)|*.EMF|Formato PDF|*.PDF");
      return std::optional<std::string>(alvo.string());
    });
    // Page 2 serves as a marker: a refused save leaves the view there, while the successful save
    // at the end returns it to page 1.
    p.UpDown1->setValue(2);
    EXPECT_EQ(erroDe([&] { p.SpeedButton2Click(); }), kModoGrafico);
    EXPECT_FALSE(fs::exists(alvo));
    EXPECT_EQ(p.PaginaAtual(), 2);  // the view is not reset
  }
  // The same window must still be able to save after four refusals. It is on page 2 from the last
  // round, so the return to page 1 is visible.
  plat::ui::setSaveFileHandler(
      [&](const plat::ui::SaveFileRequest&) { return std::optional<std::string>((pasta.path() / "X.QWR").string()); });
  EXPECT_EQ(erroDe([&] { p.SpeedButton2Click(); }), "");
  EXPECT_TRUE(fs::exists(pasta.path() / "X.QWR"));
  EXPECT_EQ(p.PaginaAtual(), 1);
}

// Salva with the type chosen in the dialog and a name typed without an
// extension writes that format: "Formato PDF" a PDF, not the report format.
TEST_F(PreviewGui, SavingThroughTheDialogWritesTheTypeChosen) {
  spoolDe(1);
  TPreview1& p = abre();
  // AlwaysShow makes the save open a real file dialog, which the callback below then operates in
  // place of a handler that answers at once.
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  const struct {
    const char *tipo, *arquivo, *inicio;
  } casos[] = {{"Formato PDF (*.PDF)", "relatorio2.PDF", "%PDF"}, {"Formato QWR (*.QWR)", "relatorio2.QWR", ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    // Registered before the click, because SpeedButton2Click does not return until the dialog has
    // closed.
    vorn::gui::onNextModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->setDirectory(QString::fromStdString(pasta.path().string()));
      d->selectNameFilter(QString::fromUtf8(c.tipo));
      d->selectFile(QStringLiteral("relatorio2"));
      // QFileDialog declares accept() as protected, while QDialog has it public. The cast allows
      // the call, and being virtual it still runs the file dialog's own version.
      static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(erroDe([&] { p.SpeedButton2Click(); }), "");
    std::ifstream escrito(pasta.path() / c.arquivo, std::ios::binary);
    ASSERT_TRUE(escrito.is_open()) << c.arquivo;
    std::string inicio(4, '\0');
    escrito.read(inicio.data(), 4);
    // An empty `inicio` means that the contents are not compared. For the QWR case it is enough
    // that the file exists under the expected name.
    if (*c.inicio) {
      EXPECT_EQ(inicio, c.inicio);
    }
  }
  // The PDF save must put its extension on the bare name, not behind a QWR extension added first.
  EXPECT_FALSE(fs::exists(pasta.path() / "relatorio2.QWR.PDF"));
  // TearDown does not reset the dialog mode, so the test sets it to Automatic itself.
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::Automatic);
}

TEST_F(PreviewGui, GroupCountMustMatchTheFilesOfThePages) {
  const struct {
    std::size_t nomes;
    int paginas, porArquivo;
    // Normally the names must equal pages divided by pages per file: 12 pages in files of 2 need 6
    // names, so 5 are refused. When one file takes all the pages, as with 12 and 12, three names
    // are accepted. With 0 pages per file both counts tried are refused.
    bool aceito;
  } casos[] = {{6, 12, 2, true}, {5, 12, 2, false}, {3, 12, 12, true}, {6, 12, 0, false}, {12, 12, 0, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.nomes) + "/" + std::to_string(c.paginas) + "/" + std::to_string(c.porArquivo));
    EXPECT_EQ(erroDe([&] { ConfereGrupoGravacao(c.nomes, c.paginas, c.porArquivo); }), c.aceito ? "" : kErroGrupo);
  }
  const struct {
    const char* entrada;
    const char* escolhido;
    // The folder and the extension come from the chosen file, the base name from the entry. The
    // extension is put in capitals, and the base name ends at its first dot: "JAN.2024.PDF"
    // becomes "JAN.QWR". Both kinds of path separator are understood.
    const char* nome;
  } nomes[] = {{"/dados/OLD/JAN.PDF", "/dados/REL/X.qwr", "/dados/REL/JAN.QWR"},
               {"C:\\OLD\\JAN.2024.PDF", "D:\\REL\\X.qwr", "D:\\REL\\JAN.QWR"},
               {"FEV", "/dados/REL/X.pdf", "/dados/REL/FEV.PDF"},
               {"/dados/OLD/MAR", "/dados/REL/X.pdf", "/dados/REL/MAR.PDF"}};
  for (const auto& c : nomes)
    EXPECT_EQ(NomesGrupoGravacao({c.entrada}, c.escolhido), std::vector<std::string>{c.nome}) << c.entrada;
}

TEST_F(PreviewGui, GroupSaveWritesOneFilePerRunOfNames) {
  spoolDe(3);
  // Three pages in files of 3 means one file holds the whole report, so the number of names is
  // accepted. The two equal names in a row form one run, which leaves JAN and FEV as the files to
  // write.
  rep->gravacao.PaginasPorArquivo = 3;
  rep->gravacao.pastaGrupo = (pasta.path() / "grupo").string();
  rep->gravacao.ListaArquivosGrupo = {"/velho/JAN.PDF", "/velho/JAN.PDF", "/velho/FEV.PDF"};
  TPreview1& p = abre();
  std::vector<std::string> perguntas;
  // Answers Yes to the question about saving as a group and keeps its title, so the test can tell
  // that it was asked exactly once.
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& m) {
    perguntas.push_back(m.title);
    return plat::ui::Yes;
  });
  plat::ui::SaveFileRequest pedido;
  const fs::path escolhido = pasta.path() / "X.qwr";
  // Keeps the request, so that the dialog's title and starting folder can be checked after the
  // save.
  plat::ui::setSaveFileHandler([&](const plat::ui::SaveFileRequest& r) {
    pedido = r;
    return std::optional<std::string>(escolhido.string());
  });
  ASSERT_EQ(erroDe([&] { p.SpeedButton2Click(); }), "");
  EXPECT_EQ(perguntas, std::vector<std::string>{"Salvar em GRUPO"});
  EXPECT_EQ(pedido.title, "Salva Relat\u00f3rio em Disco + Grupo");
  // The dialog starts in the configured group folder, but the files go to the folder of the name
  // chosen there, as the checks below show.
  EXPECT_EQ(pedido.fileName, rep->gravacao.pastaGrupo + "/");
  EXPECT_TRUE(fs::exists(escolhido));
  EXPECT_TRUE(fs::exists(pasta.path() / "JAN.QWR"));
  EXPECT_TRUE(fs::exists(pasta.path() / "FEV.QWR"));

  rep->gravacao.PaginasPorArquivo = 2;  // 3 names for 3 pages in files of 2: refused before the dialog
  // Emptied so that a title found afterwards could come only from a new dialog. An empty title
  // proves the refusal came first.
  pedido = {};
  EXPECT_EQ(erroDe([&] { p.SpeedButton2Click(); }), kErroGrupo);
  EXPECT_EQ(pedido.title, "");
}

TEST_F(PreviewGui, LoadReplacesTheReportShown) {
  spoolDe(3);
  const fs::path arquivo = pasta.path() / "TRES.QWR";
  rep->SaveToFile(arquivo.string());
  // After the three pages are on disk, the report gets a spool of one page. A count of 3 after
  // loading can then come only from the file.
  spoolDe(1);
  TPreview1& p = abre();
  EXPECT_EQ(p.StaticText1->text(), QStringLiteral("1"));
  plat::ui::setOpenFileHandler([&](const plat::ui::OpenFileRequest& r) {
    EXPECT_EQ(r.filter, "Formato QWR|*.QWR");
    return std::optional<std::string>(arquivo.string());
  });
  ASSERT_EQ(erroDe([&] { p.SpeedButton3Click(); }), "");
  // Loading gives the report another spool, and the window must point to the same one. Otherwise
  // its page count and keys would work on pages the report no longer has.
  EXPECT_EQ(p.Spool(), rep->Spool());
  EXPECT_EQ(p.StaticText1->text(), QStringLiteral("3"));
  tecla(p, Qt::Key_End);
  EXPECT_EQ(p.PaginaAtual(), 3);
}

TEST_F(PreviewGui, PrintKeepsThePreviewsPagesAndResetsTheView) {
  auto catalogo = std::make_unique<CatalogoTeste>();
  // Output of the fake printer is directed to the test's own folder.
  catalogo->pastaPdf = pasta.path().string();
  catalogo->lista = {Impressora{"laser", "Laser", "Generic PostScript", {"A4"}}};
  // The catalogue is handed over and serves the whole process, so the test removes it again at its
  // end.
  instalarCatalogoImpressoras(std::move(catalogo));
  spoolDe(3);
  AcessoRelatorio::emPreview(*rep) = true;  // as the preview's entry leaves it
  TPreview1& p = abre();
  p.UpDown1->setValue(3);
  int mostrado = 0;
  // Registered before the click, since the print dialog is modal. The counter shows that the
  // dialog opened exactly once.
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* d = dynamic_cast<TPedePrint1*>(w);
    ASSERT_NE(d, nullptr);
    ++mostrado;
    d->BitBtn2->click();
  });
  EXPECT_EQ(erroDe([&] { p.SpeedButton1Click(); }), "");
  EXPECT_EQ(mostrado, 1);
  // The window is still open on these pages, so printing from it must leave the spool in the
  // report.
  ASSERT_TRUE(rep->Spool());
  EXPECT_EQ(p.Spool(), rep->Spool());
  // The view was on page 3, so the return to page 1 and to the top is the reset being checked.
  EXPECT_EQ(p.PaginaAtual(), 1);
  EXPECT_EQ(vertical(p).value(), 0);
  instalarCatalogoImpressoras(nullptr);
}

// The e-mail form as the entry point sees it: what it was given, and the
// attachment as it stood then.
class FormularioGravado : public FormularioEMail {
 public:
  // A copy of the call, made while it runs. The attachment and the global RelatorioEMail are valid
  // only during executar(), so their state cannot be read later by the test.
  struct Chamada {
    std::string destinatarios, assunto, mensagem, anexo, chave;
    bool prioridade = false, anexoExiste = false;
    QWReport* relatorio = nullptr;
  };
  // The form belongs to the code that asks the factory for it, so it writes its records into a
  // vector owned by the test. `resultado` is the answer executar() will give.
  FormularioGravado(std::vector<Chamada>& chamadas, int resultado) : chamadas_(chamadas), resultado_(resultado) {}
  int executar(const std::string&, const std::string&, const std::string& destinatarios, const std::string& assunto,
               const std::string& mensagem, const std::string& anexo, bool prioridade,
               const std::string& chave) override {
    // The values follow the order of the fields in Chamada: five strings, two flags, then the
    // report. Reordering the struct without this line would swap them.
    chamadas_.push_back(
        {destinatarios, assunto, mensagem, anexo, chave, prioridade, fs::exists(anexo), RelatorioEMail});
    return resultado_;
  }

 private:
  std::vector<Chamada>& chamadas_;
  int resultado_;
};

TEST_F(PreviewGui, EMailCarriesATemporaryReportFileAndTheBody) {
  spoolDe(2);
  rep->envioEMail.DestinatariosEMail = "contador@exemplo.com";
  configurarEnvioRelatorio(ConfiguracaoEnvioRelatorio{"", "", "Folha", "VisualizadorQW", "https://exemplo/qw"});
  TPreview1& p = abre();
  std::vector<FormularioGravado::Chamada> chamadas;
  // The application's form comes back on every way out: the tests after
  // this one in the process open it.
  struct Volta {
    // Setting an empty factory returns the one in force, which is kept here. The destructor puts
    // it back even when an ASSERT leaves the test early.
    FabricaFormularioEMail anterior = setFabricaFormularioEMail({});
    ~Volta() { setFabricaFormularioEMail(std::move(anterior)); }
  } volta;
  // A result of 1 counts as sent and 0 as failed. Both rounds expect the same clean-up and the
  // same reset of the view, and only the error text differs.
  for (int resultado : {1, 0}) {
    SCOPED_TRACE(resultado);
    setFabricaFormularioEMail([&] { return std::make_unique<FormularioGravado>(chamadas, resultado); });
    p.UpDown1->setValue(2);
    EXPECT_EQ(erroDe([&] { p.SpeedButton5Click(); }), resultado ? "" : "N\u00e3o foi poss\u00edvel enviar e-mail(s).");
    // Must be fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(chamadas.empty());
    const auto& c = chamadas.back();
    EXPECT_TRUE(c.anexoExiste);
    EXPECT_EQ(fs::path(c.anexo).extension(), ".QWR");
    EXPECT_EQ(fs::path(c.anexo).filename().string().substr(0, 3), "QWR");
    EXPECT_FALSE(fs::exists(c.anexo));  // deleted afterwards, sent or not
    EXPECT_EQ(c.relatorio, rep.get());
    // The global points to the report only while the form runs: the record above holds the report,
    // and afterwards the pointer is null again.
    EXPECT_EQ(RelatorioEMail, nullptr);
    EXPECT_EQ(c.destinatarios, "contador@exemplo.com");
    EXPECT_EQ(c.assunto, "Relatorios QW");
    EXPECT_TRUE(c.prioridade);
    EXPECT_EQ(c.chave, "Nome:Balancete");
    // The 21 characters end just after "Data:", so the date itself, which changes daily, is left
    // out of the comparison.
    EXPECT_EQ(c.mensagem.substr(0, 21), "Nome:Balancete\r\nData:");
    // The product was configured as "Folha", and the body shows it in capitals.
    EXPECT_NE(c.mensagem.find("\r\nSoftware QW - FOLHA\r\n"), std::string::npos);
    EXPECT_NE(c.mensagem.find("VisualizadorQW"), std::string::npos);
    EXPECT_NE(c.mensagem.find("https://exemplo/qw\r\n"), std::string::npos);
    EXPECT_EQ(p.PaginaAtual(), 1);
  }
}

TEST_F(PreviewGui, MailSettingsAreReadFromTheReportsSection) {
  const fs::path conf = pasta.path() / "conf.ini";
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before it is read.
  std::ofstream(conf) << "[RELATORIOS]\r\nProdutoEMail=Folha\r\nProgramaVisualizador=VisualizadorQW\r\n"
                         "EnderecoVisualizador=https://exemplo/qw\r\n";
  const ConfiguracaoEnvioRelatorio c = lerConfiguracaoEnvioRelatorio(conf);
  EXPECT_EQ(c.produtoEMail, "Folha");
  EXPECT_EQ(c.programaVisualizador, "VisualizadorQW");
  EXPECT_EQ(c.enderecoVisualizador, "https://exemplo/qw");
  // A missing file is not an error but gives empty settings. Joining the three fields checks them
  // with one comparison.
  const ConfiguracaoEnvioRelatorio vazia = lerConfiguracaoEnvioRelatorio(pasta.path() / "nenhum.ini");
  EXPECT_EQ(vazia.produtoEMail + vazia.programaVisualizador + vazia.enderecoVisualizador, "");
}

TEST_F(PreviewGui, ViewerNoteNeedsAnAddressAndNoMailingList) {
  const std::string inicio = "Nome:Balancete\r\nData:17/12/2026\r\nSoftware QW - \r\n";
  // Without settings the product line stays, with nothing after the dash, and no note on the
  // viewer follows even though the last argument allows it.
  EXPECT_EQ(CorpoEMailPreview("Balancete", "17/12/2026", {}, true), inicio);
  ConfiguracaoEnvioRelatorio c{"", "", "", "VisualizadorQW", "https://exemplo/qw"};
  // The same settings with the last argument false give the short body again, so the address alone
  // does not bring the note.
  EXPECT_EQ(CorpoEMailPreview("Balancete", "17/12/2026", c, false), inicio);
  EXPECT_NE(CorpoEMailPreview("Balancete", "17/12/2026", c, true), inicio);
}

TEST_F(PreviewGui, ReportWithoutPagesIsRefusedAndLosesItsSpool) {
  spoolDe(0);
  // The error comes before any window is shown, so no naPrevia() is needed here. The empty spool
  // is given up as well.
  EXPECT_EQ(erroDe([&] { rep->Preview(); }), "Nenhuma P\u00e1gina de Relat\u00f3rio.");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(rep->Spool());
}

TEST_F(PreviewGui, PreviewShowsTheSpoolModallyAndThenDropsIt) {
  spoolDe(4);
  AcessoRelatorio::extensaoPadrao(*rep) = "PDF";
  int avisado = 0;
  // Counts a call only when it passes this very report, so 1 means called once and with the right
  // argument.
  rep->OnPreview = [&](QWReport* r) { avisado += r == rep.get(); };
  std::string extensao;
  int mostrada = 0;
  // What the test needs is copied into locals inside the callback, because Preview() is over
  // before the checks below run.
  naPrevia([&](TPreview1& p) {
    ++mostrada;
    extensao = p.ExtensaoAnexo;
    EXPECT_EQ(p.StaticText1->text(), QStringLiteral("4"));
  });
  ASSERT_EQ(erroDe([&] { rep->Preview(); }), "");
  EXPECT_EQ(mostrada, 1);
  EXPECT_EQ(avisado, 1);
  EXPECT_EQ(extensao, "PDF");
  // The flag stays set after the preview has ended, while the spool is dropped.
  EXPECT_TRUE(AcessoRelatorio::emPreview(*rep));
  EXPECT_FALSE(rep->Spool());
}

TEST_F(PreviewGui, DisplayKeysSwitchModesAndClosingRestores) {
  // Installed before the window opens, so that each mode request of this test reaches the fake
  // display.
  telaFalsa();
  spoolDe(2);
  TPreview1& p = abre();
  tecla(p, Qt::Key_2);
  EXPECT_EQ(modos, std::vector<std::string>{"1024x768"});
  EXPECT_TRUE(rep->opcoes.telaMudada);
  EXPECT_EQ(p.geometry(), QRect(0, 0, 1024, 768));
  // The window takes the new screen size and works its zoom out again, giving the same 130 that
  // opening on a 1024 screen gives.
  EXPECT_EQ(p.Zoom(), 130);
  tecla(p, Qt::Key_1);
  EXPECT_EQ(modos.back(), "800x600");
  EXPECT_EQ(p.Zoom(), 100);
  tecla(p, Qt::Key_0);
  EXPECT_EQ(modos.back(), "restaura");
  EXPECT_EQ(p.FatorPasso(), p.FatorPassoPadrao());
  p.close();
  // Closing asks for a restore even though key 0 had already done so, hence the two at the end.
  EXPECT_EQ(modos, (std::vector<std::string>{"1024x768", "800x600", "restaura", "restaura"}));
}

TEST_F(PreviewGui, EntrySwitchesToA1024ModeForSmallPrintAndRestoresAtTheEnd) {
  telaFalsa();
  // The switch needs all three conditions: adjustment on, a small font and a screen of 800. Each
  // of the last three cases breaks one of them (off, font 10, screen 1024) and expects no request
  // at all.
  const struct {
    bool ajusta;
    int menorFonte, tela;
    std::vector<std::string> modos;
  } casos[] = {{true, 7, 800, {"1024x0", "restaura"}}, {false, 7, 800, {}}, {true, 10, 800, {}}, {true, 7, 1024, {}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.ajusta) + " " + std::to_string(c.menorFonte) + " " + std::to_string(c.tela));
    // A new report for each case, so that telaMudada starts from its initial value and not from
    // the case before.
    rep.reset();
    rep = QWReport::criar(&form);
    modos.clear();
    qwvcl::defineTamanhoDaTela(QSize(c.tela, 600));
    spoolDe(1);
    // Set after spoolDe(), which has just made a new spool.
    rep->Spool()->menorTamanhoLabel = c.menorFonte;
    rep->opcoes.ajustaResolucao = c.ajusta;
    int zoom = 0;
    naPrevia([&](TPreview1& p) { zoom = p.Zoom(); });
    ASSERT_EQ(erroDe([&] { rep->Preview(); }), "");
    EXPECT_EQ(modos, c.modos);
    EXPECT_EQ(rep->opcoes.telaMudada, !c.modos.empty());
    // The zoom is 100 only when the screen stayed at 800. It is 130 both after the switch and on a
    // screen that was 1024 from the start.
    EXPECT_EQ(zoom, c.modos.empty() && c.tela == 800 ? 100 : 130);
  }
}

TEST_F(PreviewGui, OffscreenDisplayKeysChangeNothing) {
  // Replaces the fake display with the program's own handlers, which refuse a mode change on the
  // offscreen platform.
  qwvcl::ui::installDialogHandlers();
  spoolDe(2);
  TPreview1& p = abre();
  for (Qt::Key k : {Qt::Key_2, Qt::Key_1, Qt::Key_0}) {
    tecla(p, k);
    EXPECT_EQ(p.geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(p.Zoom(), 100);
  }
  // The refusal is also checked at the hook itself. It is reported by the return value alone,
  // since the log must stay empty.
  EXPECT_FALSE(plat::ui::changeDisplayMode({1024, 768, false}));
  EXPECT_TRUE(log.empty());
  // These handlers are not the ones a test sets by hand, so the test that installed them takes
  // them out.
  qwvcl::ui::removeDialogHandlers();
}

}  // namespace
