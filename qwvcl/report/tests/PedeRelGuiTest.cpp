// The report request dialog: the remembered settings, the mode and paper
// rules, the lock of an upload list, printing with the vertical option, the
// preview and the direct PDF view.
#include "qwvcl/report/ui/PedeRel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <optional>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/JanelasRelatorio.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/AcessoRelatorio.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/ui/GanchosRelatorio.h"
#include "qwvcl/report/ui/MedidoresQt.h"
#include "qwvcl/report/ui/Preview.h"
#include "tests/GuiTestSupport.h"

using apoioteste::erroDe;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh report on form and a private data folder and TMPDIR. What the dialog
// remembers outlives both the dialog and the report, so a test can store a choice through one
// report and look at it through another.
class PedeRelGui : public ::testing::Test {
 protected:
  void SetUp() override {
    vg.DiretorioPrincipal = dados.pathWithSlash();
    vg.NumeroUsuario = 7;
    // An unset TMPDIR is kept as an empty string, which TearDown turns back into unsetenv instead
    // of setting an empty variable.
    tmpAntigo = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", temporaria.path().c_str(), 1);
    // The old report is destroyed before the new one is built. A plain assignment would build
    // first, leaving two reports on the same form for a moment.
    rep.reset();
    rep = novoRelatorio();
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& l) { log.push_back(l); });
  }
  void TearDown() override {
    // The sink captures this, and the document handlers of some tests capture locals, so both are
    // removed before the fixture goes and nothing later calls into dead objects.
    plat::ui::setLogSink({});
    plat::ui::setOpenDocumentHandler({});
    if (tmpAntigo.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", tmpAntigo.c_str(), 1);
    vg.NumeroUsuario = 0;
    // Labels go first, then the bands that carry them, then the report. The PDF view test keeps
    // the same order when it rebuilds its report.
    labels.clear();
    bandas.clear();
    rep.reset();
  }

  std::unique_ptr<QWReport> novoRelatorio(bool permiteTexto = true, bool mudaPapel = true) {
    auto r = QWReport::criar(&form);
    r->SetTitulo("Balancete");
    r->SetPermiteModoTexto(permiteTexto);
    r->SetPermiteMudarPapel(mudaPapel);
    return r;
  }

  // The dialog shown on rep (without a modal loop).
  std::unique_ptr<TPedeRel1> mostra(bool permiteVertical = false) {
    // Report and PermiteVertical must be set before show(), because showing without a report is
    // refused. The dialog holds a plain pointer to rep, so it has to be gone before rep is reset.
    auto d = std::make_unique<TPedeRel1>();
    d->Report = rep.get();
    d->PermiteVertical = permiteVertical;
    d->show();
    return d;
  }

  // Shows the dialog, lets `escolhe` set it, and closes it (which saves).
  void lembra(const std::function<void(TPedeRel1&)>& escolhe) {
    // The dialog dies on return, so a following mostra() starts from what was stored and not from
    // live widgets.
    auto d = mostra();
    escolhe(*d);
    d->reject();
  }

  apoioteste::PastaAtual pasta;
  vorn_test::TempDir dados{"dados"}, temporaria{"tmp"};
  std::string tmpAntigo;
  // Declared before the report, bands and labels, so it is destroyed after everything created on
  // it.
  QWidget form;
  std::unique_ptr<QWReport> rep;
  std::vector<std::unique_ptr<QWRBand>> bandas;
  std::vector<std::unique_ptr<QWRLabel>> labels;
  std::vector<std::string> log;
};

TEST_F(PedeRelGui, ShowWithoutReportIsRefused) {
  // FormShow is called directly, so the error reaches erroDe without having to pass through Qt's
  // event delivery.
  TPedeRel1 d;
  EXPECT_EQ(erroDe([&] { d.FormShow(); }), "Form='PedeRel1' falta informar 'Report'.");
}

TEST_F(PedeRelGui, RememberedHeightComesBackOnlyAsAMultipleOf127) {
  // 2794 is 22 x 127 and 3048 is 24 x 127, so both come back unchanged. 2800 is 22 x 127 + 6 and
  // loses the 6.
  const struct {
    const char* digitada;
    const char* volta;
  } casos[] = {{"2794", "2794"}, {"2800", "2794"}, {"3048", "3048"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.digitada);
    lembra([&](TPedeRel1& d) {
      d.RadioGroup2->SetItemIndex(tpDefinido);
      // Setting the text from code does not leave the field, so the exit check that refuses 2800
      // does not run and the odd height gets as far as the store.
      d.MaskEdit1->setText(c.digitada);
    });
    auto d = mostra();
    EXPECT_EQ(d->RadioGroup2->ItemIndex(), tpDefinido);
    EXPECT_EQ(d->MaskEdit1->text().toStdString(), c.volta);
    // Showing the dialog also applies the remembered size and height to the report's paper, not
    // just to the widgets.
    EXPECT_EQ(rep->Paper().PaperSize(), tpDefinido);
    EXPECT_EQ(std::to_string(rep->Paper().PaperHeight()), c.volta);
  }
}

TEST_F(PedeRelGui, HeightFieldExitRules) {
  // 2800 is in range but no multiple of 127. 450 breaks both rules and gets the range message, so
  // the range is tested first. 4064 is 32 x 127 but above 4000, and 2921 is 23 x 127 and passes.
  const struct {
    const char* altura;
    const char* erro;
  } casos[] = {{"2800", "Altura informe m\u00faltiplos de 127."},
               {"450", "Altura no minimo 500 e no m\u00e1ximo 4000."},
               {"4064", "Altura no minimo 500 e no m\u00e1ximo 4000."},
               {"2921", ""}};
  auto d = mostra();
  d->RadioGroup2->SetItemIndex(tpDefinido);
  d->RadioGroup2Click();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.altura);
    d->MaskEdit1->setText(c.altura);
    EXPECT_EQ(erroDe([&] { d->MaskEdit1Exit(); }), c.erro);
  }
  // The accepted height, the last one tried, is the one that ends up on the report's paper.
  EXPECT_EQ(rep->Paper().PaperHeight(), 2921);
}

TEST_F(PedeRelGui, ExcelWithAGraphicModeIsRefusedBeforeAnythingRuns) {
  auto d = mostra();
  // Text mode comes first so that Excel is a valid choice when it is picked; the mode is changed
  // only afterwards.
  d->RadioButton1->click();
  d->ComboBox1->setCurrentIndex(TPedeRel1::kExcel);
  d->RadioButton3->click();  // the monochrome mode leaves the list as it is
  ASSERT_EQ(d->ComboBox1->currentIndex(), TPedeRel1::kExcel);
  EXPECT_EQ(erroDe([&] { d->BitBtn2Click(); }), "Visualizar Diretamente em Excel somente para 'Modo' Texto.");
  // The refusal comes before any state changes: the screen flag is still off, no spool exists and
  // the dialog stays open for another choice.
  EXPECT_FALSE(rep->opcoes.preparoTela);
  EXPECT_FALSE(rep->Spool());
  EXPECT_TRUE(d->isVisible());
}

TEST_F(PedeRelGui, GraphicModeDisablesTheDirectViewUntilTheNextShow) {
  auto d = mostra();
  d->RadioButton1->click();
  EXPECT_TRUE(rep->ModoTexto());
  // The colour mode leaves text mode and also switches off the list of direct views.
  d->RadioButton2->click();
  EXPECT_FALSE(rep->ModoTexto());
  EXPECT_TRUE(rep->Colorido);
  EXPECT_FALSE(d->ComboBox1->isEnabled());
  // Going back to text mode does not give the list back while this dialog is still showing.
  d->RadioButton1->click();
  EXPECT_FALSE(d->ComboBox1->isEnabled());
  d->RadioButton4->click();
  EXPECT_TRUE(rep->opcoes.sombreiaLinhas);
  EXPECT_FALSE(rep->Colorido);
}

TEST_F(PedeRelGui, ForbiddenTextModeFallsBackToMonochrome) {
  // 0 and 3 are the positions of the text mode and the shaded mode among the four buttons. Both
  // depend on the text permission, so both must fall back to the monochrome button.
  for (int modo : {0, 3}) {
    SCOPED_TRACE(modo);
    rep.reset();
    rep = novoRelatorio(true);
    lembra([&](TPedeRel1& d) { (modo == 0 ? d.RadioButton1 : d.RadioButton4)->click(); });
    // The second report forbids text mode but meets the choice stored through the first one, so
    // the show has to correct it in the buttons and in the report's own flags.
    rep.reset();
    rep = novoRelatorio(false);
    auto d = mostra();
    EXPECT_TRUE(d->RadioButton3->isChecked());
    EXPECT_FALSE(d->RadioButton1->isChecked());
    EXPECT_FALSE(d->RadioButton4->isChecked());
    EXPECT_FALSE(d->RadioButton1->isEnabled());
    EXPECT_FALSE(rep->ModoTexto());
    EXPECT_FALSE(rep->opcoes.sombreiaLinhas);
  }
}

TEST_F(PedeRelGui, UploadListLocksTheDialogToThePreview) {
  // With this permission CheckBox1 is enabled in the unlocked dialog further down, so finding it
  // disabled here is the effect of the lock.
  rep->PrinterSettings.SetPermiteFrenteVerso(true);
  rep->envioFTP.ListaArquivosFTP = {"a.pdf", "b.pdf"};
  rep->envioFTP.PaginasPorArquivoFTP = 1;
  auto d = mostra();
  EXPECT_TRUE(d->Travado());
  for (QWidget* w : std::initializer_list<QWidget*>{d->BitBtn1, d->ComboBox1, d->CheckBox1, d->RadioGroup2,
                                                    d->RadioButton1, d->RadioButton4})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(d->BitBtn2->isEnabled());
  EXPECT_TRUE(d->RadioButton3->isChecked());

  rep->envioFTP.PaginasPorArquivoFTP = 0;  // a list without a page count locks nothing
  auto livre = mostra();
  EXPECT_FALSE(livre->Travado());
  EXPECT_TRUE(livre->BitBtn1->isEnabled());
  EXPECT_TRUE(livre->CheckBox1->isEnabled());
}

TEST_F(PedeRelGui, VerticalOptionOnContinuousPaperPrintsShortened) {
  // The vertical option takes 635 off the height: 2794 becomes 2159 and 2921 becomes 2286. At 3048
  // it is no longer offered and the paper keeps its height.
  const struct {
    int altura;
    bool oferecida;
    int impressa;
  } casos[] = {{2794, true, 2159}, {2921, true, 2286}, {2921 + 127, false, 3048}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.altura);
    rep.reset();
    // The report forbids changing the paper, so the paper group is disabled and the field shows
    // the height set on the report.
    rep = novoRelatorio(true, false);
    rep->Paper().SetPaperSize(tpDefinido);
    rep->Paper().SetPaperHeight(c.altura);
    AcessoRelatorio::spool(*rep) = std::make_unique<QWRPrinter>(rep.get());  // no pages: printing stops at once
    auto d = mostra(true);
    EXPECT_FALSE(d->RadioGroup2->isEnabled());
    EXPECT_EQ(d->MaskEdit1->text().toStdString(), std::to_string(c.altura));
    EXPECT_EQ(d->CheckBox4->isEnabled(), c.oferecida);
    // setChecked would also tick a disabled box, so the guard keeps the 3048 case to what a user
    // could do.
    if (d->CheckBox4->isEnabled()) d->CheckBox4->setChecked(true);  // as the user can
    // The empty spool raises its message only after the dialog has hidden and adjusted the paper,
    // which lets the lines below inspect the final paper without a printer.
    EXPECT_EQ(erroDe([&] { d->BitBtn1Click(); }), "Nenhuma P\u00e1gina de Relat\u00f3rio.");
    EXPECT_FALSE(d->isVisible());
    const QWPaper& p = rep->Paper();
    EXPECT_EQ(p.PaperHeight(), c.impressa);
    // The amount taken off is recorded on the paper: 2159 + 635 gives back 2794.
    EXPECT_EQ(p.ReducaoAltura, c.oferecida ? 635 : 0);
    EXPECT_EQ(p.Orientacao(), c.oferecida ? toVertical : toHorizontal);
    EXPECT_EQ(p.PaperSize(), tpDefinido);
  }
}

TEST_F(PedeRelGui, PreviewToTheScreenShowsThePreparedPages) {
  AcessoRelatorio::spool(*rep) = std::make_unique<QWRPrinter>(rep.get());
  // The spool is filled by hand, header first and then two pages, so the preview has something to
  // show although the report has no bands.
  rep->Spool()->GravaHeaderFile(2794, 2100, "Balancete", false, 0, false, false, true, false, 30, 21, false, 0);
  for (int i = 0; i < 2; ++i) {
    ++rep->Spool()->numPaginas;
    rep->Spool()->linhasTexto = {"PRIMEIRA LINHA TEXTO"};
    rep->Spool()->AddPage();
  }
  int mostrada = 0;
  QString paginas;
  // The hook must be set before the click. The preview runs modally inside BitBtn2Click, which
  // returns only once the hook has closed the window.
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* p = dynamic_cast<TPreview1*>(w);
    ASSERT_NE(p, nullptr);
    ++mostrada;
    paginas = p->StaticText1->text();
    p->close();
  });
  auto d = mostra();
  // This box is what ends up as ajustaResolucao in the report's options.
  d->CheckBox2->setChecked(true);
  EXPECT_EQ(erroDe([&] { d->BitBtn2Click(); }), "");
  EXPECT_FALSE(d->isVisible());
  EXPECT_EQ(mostrada, 1);
  EXPECT_EQ(paginas, QStringLiteral("2"));
  EXPECT_TRUE(rep->opcoes.ajustaResolucao);
  EXPECT_FALSE(rep->Spool());  // the preview's pages go with it
}

TEST_F(PedeRelGui, TemporaryNamesCarryTheUserNumberAndTheAttempt) {
  const std::string pasta = temporaria.path().string() + "/";
  std::vector<std::string> nomes;
  for (int i = 1; i <= 12; ++i) nomes.push_back(TPedeRel1::ArquivoTemporario(pasta, "PDFTP", "PDF"));
  // The name is the prefix, the user number in two digits and the attempt without padding: user 7
  // gives 071 at the first call and 0712 at the twelfth.
  EXPECT_EQ(nomes.front(), temporaria.path().string() + "/PDFTP071.PDF");
  EXPECT_EQ(nomes.back(), temporaria.path().string() + "/PDFTP0712.PDF");
  // These 87 calls bring the total to 99, the last attempt allowed, so the next call fails.
  for (int i = 13; i <= 99; ++i) TPedeRel1::ArquivoTemporario(pasta, "PDFTP", "PDF");
  EXPECT_EQ(erroDe([&] { TPedeRel1::ArquivoTemporario(pasta, "PDFTP", "PDF"); }),
            "N\u00e3o foi poss\u00edvel definir arquivo tempor\u00e1rio para este procedimento.");
}

TEST_F(PedeRelGui, DirectPdfViewOpensTheTemporaryDocument) {
  for (bool abre : {true, false}) {
    SCOPED_TRACE(abre);
    labels.clear();
    bandas.clear();
    rep.reset();
    rep = novoRelatorio();
    bandas.push_back(QWRBand::criar(&form));
    bandas.back()->SetBandType(tbTitle);
    bandas.back()->Height = 30;
    apoioteste::novoLabel(form, labels, "Titulo", 0, 0, 200, 12);
    std::vector<std::string> abertos;
    plat::ui::setOpenDocumentHandler([&](const std::string& p) {
      // The path is recorded before the throw, so the checks on the document hold for both cases.
      abertos.push_back(p);
      if (!abre) throw std::runtime_error("sem programa");
    });
    auto d = mostra();
    d->RadioButton1->click();
    d->ComboBox1->setCurrentIndex(TPedeRel1::kPDF);
    const std::string erro = erroDe([&] { d->BitBtn2Click(); });
    ASSERT_EQ(abertos.size(), 1u);
    EXPECT_EQ(fs::path(abertos[0]).parent_path(), temporaria.path());
    // A PDF file begins with these four characters, so this shows that a real document was written
    // before the handler was called.
    EXPECT_EQ(apoioteste::leArquivo(abertos[0]).substr(0, 4), "%PDF");
    EXPECT_EQ(erro,
              abre ? "" : "N\u00e3o foi poss\u00edvel abrir programa (Adobe Reader) para visualiza\u00e7\u00e3o.");
    // After a failed opening the dialog stays up with its own message in place of the handler's;
    // after a good one it closes.
    EXPECT_EQ(d->isVisible(), !abre);
    // The report does not hold the dialog's label itself but a wrapper whose rotulo() is that
    // label.
    auto* linha = dynamic_cast<LinhaRotulo*>(rep->opcoes.LabelEvolucaoPdf);
    ASSERT_NE(linha, nullptr);
    EXPECT_EQ(&linha->rotulo(), d->LBPDF);
    rep->opcoes.LabelEvolucaoPdf = nullptr;
  }
}

// The dialog hands the report its PDF counter and its gauge; once the dialog
// is gone the report must not keep them: the next dialog's show would empty
// a freed counter, and a later export advance a freed gauge.
TEST_F(PedeRelGui, AClosedDialogLeavesTheReportNothingOfItsOwn) {
  bandas.push_back(QWRBand::criar(&form));
  bandas.back()->SetBandType(tbTitle);
  bandas.back()->Height = 30;
  apoioteste::novoLabel(form, labels, "Titulo", 0, 0, 200, 12);
  plat::ui::setOpenDocumentHandler([](const std::string&) {});
  // The spreadsheet way's break marks are not what this looks at: no window
  // asks for them here.
  JanelasRelatorio semMarcas = janelasRelatorio();
  semMarcas.marcasQuebra = nullptr;
  setJanelasRelatorio(semMarcas);
  // The destructor puts the handlers back even when an ASSERT leaves the test early.
  struct Reinstala {
    ~Reinstala() { qwvcl::ui::installReportHandlers(); }
  } reinstala;
  for (const int saida : {TPedeRel1::kPDF, TPedeRel1::kExcel}) {
    SCOPED_TRACE(saida);
    auto d = mostra();
    d->RadioButton1->click();
    d->ComboBox1->setCurrentIndex(saida);
    EXPECT_EQ(erroDe([&] { d->BitBtn2Click(); }), "");
    d.reset();
    // These are ASSERTs because the next line shows a new dialog on the same report, which would
    // use a stale pointer.
    ASSERT_EQ(rep->opcoes.LabelEvolucaoPdf, nullptr);
    ASSERT_EQ(rep->opcoes.gaugeProgresso, nullptr);
    mostra()->reject();
  }
}

TEST_F(PedeRelGui, ShowsNothingBlankOrCut) {
  for (const double escala : {1.0, 1.25}) {
    SCOPED_TRACE(escala);
    // Declared before the dialog, so the larger font is in force while the dialog is built and is
    // released after it is gone.
    std::optional<vorn::gui::FonteAmpliada> fonte;
    if (escala != 1) fonte.emplace(escala);
    auto d = mostra(true);
    // One picture name per scale, so the second run does not overwrite the first.
    vorn::gui::salvarTela(*d, escala == 1 ? "pede-relatorio" : "pede-relatorio-fonte125");
    for (const std::string& falta : vorn::gui::faltasVisuais(*d)) ADD_FAILURE() << falta;
    d->reject();
  }
}

}  // namespace
