// The print options dialog: the printers offered by the report's mode, the
// printer kinds, the page range and the choices written into the report.
#include "qwvcl/report/ui/PedePrint.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>
#include <QtTest/QTest>

#include <optional>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/testing/CatalogoTeste.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "qwvcl/report/tests/ImpressaoTeste.h"
#include "tests/GuiTestSupport.h"

using apoioteste::erroDe;

namespace {

class PedePrintGui : public TesteImpressao {
 protected:
  // The text-only printer stands last, so the graphic printers have the same index in the dialog's
  // list as in the catalogue.
  PedePrintGui()
      : TesteImpressao({Impressora{"laser", "Laser Sala", "Generic PostScript", {"A4"}},
                        Impressora{"jato", "Jato", "HP DeskJet", {"A4"}},
                        Impressora{"matricial", "Matricial", "Generic / Text Only", {"A4"}}}) {}
  void SetUp() override {
    TesteImpressao::SetUp();
    // Set after the base SetUp, which creates the catalogue; index 1 is Jato.
    catalogo->indicePadrao = 1;
  }

  void spoolDe(int paginas, bool texto, bool frenteVerso = false, bool permite = false) {
    novoSpool(paginas, {texto, 2970, frenteVerso, permite}, [](int, QWRPrinter&) {});
  }

  // The dialog shown on the spool (without a modal loop).
  std::unique_ptr<TPedePrint1> mostra() {
    auto d = std::make_unique<TPedePrint1>();
    // Given before show, which fills the fields from the spool. The dialog does not own the spool,
    // so it must not be used once novoSpool has replaced it.
    d->RPrinter = rep->Spool();
    d->show();
    return d;
  }

  static std::vector<std::string> itens(const QComboBox* c) {
    std::vector<std::string> r;
    for (int i = 0; i < c->count(); ++i) r.push_back(c->itemText(i).toStdString());
    return r;
  }
};

TEST_F(PedePrintGui, TextReportWithoutTextPrinterGetsNoneAndIsRefused) {
  catalogo->lista.pop_back();
  spoolDe(3, true);
  auto d = mostra();
  EXPECT_TRUE(itens(d->ComboBox1).empty());
  // The handler is called directly instead of through a click, since Qt does not support an
  // exception leaving a slot that a signal runs.
  EXPECT_EQ(erroDe([&] { d->BitBtn1Click(); }),
            "Impressora selecionada n\u00e3o compat\u00edvel com modo do relat\u00f3rio.");
  EXPECT_FALSE(d->Imprimir);
}

TEST_F(PedePrintGui, PrintersOfferedByTheReportsMode) {
  spoolDe(3, true);
  // The temporary dialog is gone at the end of this statement, before the next spoolDe replaces
  // the spool it points to.
  EXPECT_EQ(itens(mostra()->ComboBox1), (std::vector<std::string>{"Matricial"}));
  spoolDe(3, false);
  auto d = mostra();
  EXPECT_EQ(itens(d->ComboBox1), (std::vector<std::string>{"Laser Sala", "Jato"}));
  // The default printer is chosen and current.
  EXPECT_EQ(d->ComboBox1->currentText().toStdString(), "Jato");
  EXPECT_EQ(PrinterIndex(), 1);
  d->ComboBox1->setCurrentIndex(0);
  EXPECT_EQ(PrinterIndex(), 0);
  EXPECT_EQ(erroDe([&] { d->BitBtn1Click(); }), "");
  EXPECT_TRUE(d->Imprimir);
}

// Either the printer name or the driver is enough to make a printer text-only. In the name the
// space matters: "text ONLY" counts and "textonly" does not. In the driver, letter case and the
// spaces around the slash make no difference, but "Generic Text" without the last word is not
// enough.
TEST_F(PedePrintGui, PrinterKindFromTheNameOrTheDriver) {
  struct Caso {
    const char* dispositivo;
    const char* driver;
    bool somenteTexto;
  } casos[] = {
      {"Balcao text ONLY", "HP LaserJet", true},  {"Balcao", "Generic / Text Only", true},
      {"Balcao", "GENERIC/TEXT ONLY", true},      {"Balcao", "Gen\u00e9rico / Somente texto", true},
      {"Balcao", "Generic PostScript", false},    {"Balcao", "", false},
      {"Balcao textonly", "Generic Text", false},
  };
  spoolDe(1, false);
  TPedePrint1 d;
  for (const Caso& c : casos) {
    catalogo->lista = {Impressora{"fila", c.dispositivo, c.driver, {}}};
    SetPrinterIndex(0);
    EXPECT_EQ(TPedePrint1::ehSomenteTexto(d.BuscaDrivePrint()), c.somenteTexto) << c.dispositivo << " " << c.driver;
  }
  EXPECT_EQ(TPedePrint1::RetEsp("Gen\u00e9rico / Somente texto"), "GENRICOSOMENTETEXTO");
  EXPECT_EQ(TPedePrint1::RetEsp("Generic/Text only"), "GENERICTEXTONLY");
}

TEST_F(PedePrintGui, SummaryAndLockedAlternatePages) {
  spoolDe(12, false, true, true);
  auto d = mostra();
  EXPECT_EQ(d->Label5->text(), QString::fromUtf8("12 P\u00e1ginas/Gr\u00e1fico/Frente e Verso"));
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Relat\u00f3rio:Balancete"));
  EXPECT_TRUE(d->ComboBox2->isEnabled());
  // Destroyed first, because spoolDe frees the spool this dialog points to.
  d.reset();
  spoolDe(2, true, false, true);
  d = mostra();
  EXPECT_EQ(d->Label5->text(), QString::fromUtf8("2 P\u00e1ginas/Texto"));
  EXPECT_FALSE(d->ComboBox2->isEnabled());
  EXPECT_EQ(d->ComboBox2->currentIndex(), 0);
}

TEST_F(PedePrintGui, PartialRangeIsFilledAndChecked) {
  spoolDe(12, false);
  auto d = mostra();
  EXPECT_FALSE(d->MaskEdit2->isVisible());
  d->RadioParcial->click();
  EXPECT_TRUE(d->MaskEdit2->isVisible());
  EXPECT_EQ(d->MaskEdit2->text().toStdString(), "1");
  EXPECT_EQ(d->MaskEdit3->text().toStdString(), "12");
  // The values just outside 1 to 12 and an empty field get the same message.
  for (const char* v : {"0", "13", ""}) {
    d->MaskEdit2->setText(QString::fromUtf8(v));
    EXPECT_EQ(erroDe([&] { d->MaskEdit2Exit(); }), "Informe entre '1' e '12'") << v;
  }
  d->MaskEdit2->setText("5");
  EXPECT_EQ(erroDe([&] { d->MaskEdit2Exit(); }), "");

  struct Caso {
    const char *primeira, *ultima, *erro;
  } casos[] = {
      {"5", "4", "P\u00e1ginas para relat\u00f3rio parcial inv\u00e1lidas."},
      {"0", "4", "P\u00e1g.Inicial inv\u00e1lida"},
      {"5", "13", "P\u00e1g.Final inv\u00e1lida"},
  };
  // setText does not run the exit check, so the button has to check the range itself. A first page
  // above the last, a first page below 1 and a last page above 12 each have their own message.
  for (const Caso& c : casos) {
    d->MaskEdit2->setText(c.primeira);
    d->MaskEdit3->setText(c.ultima);
    EXPECT_EQ(erroDe([&] { d->BitBtn1Click(); }), c.erro) << c.primeira << "-" << c.ultima;
    EXPECT_FALSE(d->Imprimir);
  }
  d->MaskEdit2->setText("3");
  d->MaskEdit3->setText("7");
  d->MaskEdit1->setText("2");
  d->ComboBox2->setCurrentIndex(3);
  EXPECT_EQ(erroDe([&] { d->BitBtn1Click(); }), "");
  EXPECT_TRUE(d->Imprimir);
  EXPECT_EQ(rep->PrinterSettings.FirstPage(), 3);
  EXPECT_EQ(rep->PrinterSettings.LastPage(), 7);
  EXPECT_EQ(rep->PrinterSettings.NumCopy(), 2);
  EXPECT_EQ(rep->PrinterSettings.AlternPage(), 3);
}

TEST_F(PedePrintGui, TotalWritesZeroToBothPageFields) {
  spoolDe(12, false);
  // Neither this earlier range of 4 to 6 nor the 2 typed later under RadioParcial may survive the
  // return to RadioTotal.
  rep->PrinterSettings.SetFirstPage(4);
  rep->PrinterSettings.SetLastPage(6);
  auto d = mostra();
  d->RadioParcial->click();
  d->MaskEdit2->setText("2");
  d->RadioTotal->click();
  d->MaskEdit1->setText("");
  // Leaving the copies field empty puts 1 back into it.
  d->MaskEdit1Exit();
  EXPECT_EQ(d->MaskEdit1->text().toStdString(), "1");
  EXPECT_EQ(erroDe([&] { d->BitBtn1Click(); }), "");
  EXPECT_EQ(rep->PrinterSettings.FirstPage(), 0);
  EXPECT_EQ(rep->PrinterSettings.LastPage(), 0);
}

TEST_F(PedePrintGui, SecondShowKeepsEveryChoice) {
  spoolDe(12, false);
  auto d = mostra();
  d->ComboBox1->setCurrentIndex(0);
  d->MaskEdit1->setText("3");
  d->RadioParcial->click();
  d->hide();
  // Set before the second show, so that printer, copies and range stay as chosen: the printer
  // remains Laser Sala although the catalogue's default is Jato.
  d->SegundaPassagem = true;
  d->ComboBox2->setCurrentIndex(2);
  // Stands for an accepted first pass. The show must clear it, or cancelling the second pass could
  // still be read as a yes.
  d->Imprimir = true;
  d->show();
  EXPECT_FALSE(d->Imprimir);
  EXPECT_EQ(d->ComboBox1->currentText().toStdString(), "Laser Sala");
  EXPECT_EQ(PrinterIndex(), 0);
  EXPECT_EQ(d->MaskEdit1->text().toStdString(), "3");
  EXPECT_TRUE(d->RadioParcial->isChecked());
  EXPECT_EQ(d->ComboBox2->currentText(), QString::fromUtf8("Somente P\u00e1ginas Pares"));
}

TEST_F(PedePrintGui, EnterMovesBetweenFieldsWithoutPrinting) {
  spoolDe(2, false);
  auto d = mostra();
  // A widget gets the keyboard focus only in the active window. The ASSERT below matters because
  // the last check would also pass if the field had never had focus.
  QApplication::setActiveWindow(d.get());
  d->MaskEdit1->setFocus();
  ASSERT_TRUE(d->MaskEdit1->hasFocus());
  QTest::keyClick(d->MaskEdit1, Qt::Key_Return);
  EXPECT_FALSE(d->Imprimir);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(d->MaskEdit1->hasFocus());
}

TEST_F(PedePrintGui, ShowsNothingBlankOrCut) {
  spoolDe(3, false);
  for (const double escala : {1.0, 1.25}) {
    SCOPED_TRACE(escala);
    std::optional<vorn::gui::FonteAmpliada> fonte;
    // The enlarged font has to be in place before the dialog is built. Declared ahead of d, it
    // also outlives the dialog in each round.
    if (escala != 1) fonte.emplace(escala);
    auto d = mostra();
    QApplication::processEvents();
    vorn::gui::salvarTela(*d, escala == 1 ? "pede-impressao" : "pede-impressao-fonte125");
    // Each finding is its own failure and does not end the loop, so one run lists them for both
    // font sizes.
    for (const std::string& falta : vorn::gui::faltasVisuais(*d)) ADD_FAILURE() << falta;
  }
}

}  // namespace
