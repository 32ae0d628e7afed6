// The break-mark dialog of the spreadsheet way of the CSV export and its
// store.
#include "qwvcl/report/ui/ExpEx.h"

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/TCalcula1.h"
#include "qwvcl/controls/TStringGrid.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/QuebrasExcel.h"
#include "qwvcl/report/tests/ApoioTeste.h"
#include "tests/GuiTestSupport.h"

using apoioteste::erroDe;

namespace {

void gravaTexto(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ofstream(arquivo, std::ios::binary) << texto;
}

// Slots not named in the list keep -1, the value of a free mark, so marcas({}) stands for no marks
// at all. The list must fit in MarcasQuebra, since std::copy does not check the room.
MarcasQuebra marcas(std::initializer_list<int> primeiras) {
  MarcasQuebra m;
  m.fill(-1);
  std::copy(primeiras.begin(), primeiras.end(), m.begin());
  return m;
}

std::string linhaDaChave(const std::string& chave, const MarcasQuebra& m) {
  std::string l = chave;
  for (int v : m) l += ";" + std::to_string(v);
  return l + "\r\n";
}

}  // namespace

TEST(QuebrasExcel, KeysKeepTheirOwnLines) {
  vorn_test::TempDir dir;
  const std::string arquivo = dir.pathWithSlash() + "_QBEXCEL.QD";
  // A key without a line: the file is made, the marks stay as they were.
  MarcasQuebra m = marcas({3});
  lerQuebrasExcel(arquivo, "Di\u00e1rio", m);
  EXPECT_EQ(m, marcas({3}));
  EXPECT_EQ(vorn_test::readText(arquivo), "");

  // The file has the key in one-byte letters while the caller passes UTF-8, so the match depends
  // on a conversion. The x is no number and leaves -1 in its own slot instead of pulling 7
  // forward. Of the two lines with the same key the first one counts.
  gravaTexto(arquivo, "Outro;1;2\r\nDi\xe1rio;5;x;7\r\nDi\xe1rio;9\r\n");
  m = marcas({});
  lerQuebrasExcel(arquivo, "Di\u00e1rio", m);
  EXPECT_EQ(m, marcas({5, -1, 7}));

  // Writing replaces the first line of the key where it stands, leaves the second one and the
  // other keys alone, and puts a new key at the end.
  gravarQuebrasExcel(arquivo, "Di\u00e1rio", marcas({4, 8}));
  gravarQuebrasExcel(arquivo, "Novo", marcas({}));
  EXPECT_EQ(vorn_test::readText(arquivo), "Outro;1;2\r\n" + linhaDaChave("Di\xe1rio", marcas({4, 8})) +
                                              "Di\xe1rio;9\r\n" + linhaDaChave("Novo", marcas({})));
}

class ExpExGui : public ::testing::Test {
 protected:
  void SetUp() override {
    vg.DiretorioPrincipal = dir.pathWithSlash();
    // The answer is read from resposta at the moment of the question, so a test can change it
    // between two clicks.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      perguntas.push_back(r.text);
      return resposta;
    });
  }
  // The handler holds a pointer to this fixture and must be gone before the fixture is destroyed.
  void TearDown() override { plat::ui::setMessageHandler({}); }

  // The dialog shown (not modal) for the key.
  void mostrar(TRExpEx1& d, const std::string& chave) {
    // The key has to be set before show(): the constructor leaves the marks free, and those of the
    // key are in place once the dialog is on screen.
    d.Chave = chave;
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  }
  // The double click acts on the grid's current column, which is why the column is selected first.
  void duploClique(TRExpEx1& d, int coluna) {
    d.SG1->SetCol(coluna);
    d.SG1DblClick();
  }

  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::vector<std::string> perguntas;
  plat::ui::Button resposta = plat::ui::No;
};

TEST_F(ExpExGui, FormAsItOpens) {
  // A screen with room for the design.
  qwvcl::defineAreaDaTela(QRect(0, 0, 1366, 768));
  // The screen area outlives the dialog, so a destructor puts it back however the test ends.
  // Declared before d, it runs after d is destroyed.
  struct Volta {
    ~Volta() { qwvcl::defineAreaDaTela(std::nullopt); }
  } volta;
  TRExpEx1 d;
  EXPECT_EQ(d.Marcas, marcas({}));
  EXPECT_EQ(d.width(), 1132);
  EXPECT_EQ(d.height(), 522);
  EXPECT_EQ(d.SG1->ColCount(), 160);
  EXPECT_EQ(d.SG1->RowCount(), 35);
  EXPECT_EQ(d.SG1->FixedRows(), 0);
  EXPECT_EQ(d.SG1->FixedCols(), 0);
  EXPECT_EQ(d.BitBtn1->text(), "&Confirma");
  EXPECT_EQ(d.BitBtn2->text(), "&Limpar");
}

TEST_F(ExpExGui, DoubleClickTogglesMarksUpToThirtyTwo) {
  TRExpEx1 d;
  mostrar(d, "R");
  // Column 7 takes slot 0 and column 3 slot 1. The second double click on 7 frees slot 0 without
  // moving 3 down, so slots keep the order of marking, not the order of columns.
  duploClique(d, 7);
  duploClique(d, 3);
  EXPECT_EQ(d.Marcas, marcas({7, 3}));
  duploClique(d, 7);
  EXPECT_EQ(d.Marcas, marcas({-1, 3}));
  duploClique(d, 9);  // the first free mark
  EXPECT_EQ(d.Marcas, marcas({9, 3}));
  // Two of the 32 slots are taken, so columns 20 to 49 fill the other 30. Columns 50 to 59 find no
  // room and change nothing.
  for (int c = 20; c < 60; ++c) duploClique(d, c);
  EXPECT_EQ(std::count(d.Marcas.begin(), d.Marcas.end(), -1), 0);
  EXPECT_EQ(std::count(d.Marcas.begin(), d.Marcas.end(), 50), 0);  // no mark was free for it
  d.reject();
}

TEST_F(ExpExGui, ConfirmNeedsAMarkAndClearingAsksFirst) {
  TRExpEx1 d;
  mostrar(d, "R");
  EXPECT_EQ(erroDe([&] { d.BitBtn1Click(); }), "Marque pelo menos uma Quebra.");
  // Called directly, the refusal reaches erroDe as an error; through the button it ends in the
  // message handler. That is the first entry of perguntas, ahead of the clearing question.
  d.BitBtn1->click();
  EXPECT_TRUE(d.isVisible());

  duploClique(d, 4);
  d.BitBtn2->click();  // answered No
  ASSERT_EQ(perguntas.size(), 2u);
  EXPECT_EQ(perguntas[1], "ATEN\u00c7\u00c3O: Confirma limpeza de todas as marcas de quebra?");
  EXPECT_EQ(d.Marcas, marcas({4}));
  resposta = plat::ui::Yes;
  d.BitBtn2->click();
  EXPECT_EQ(d.Marcas, marcas({}));

  duploClique(d, 4);
  d.BitBtn1->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ExpExGui, MarksOfTheKeyComeBackAndAreKeptOnClose) {
  gravaTexto(dir / "_QBEXCEL.QD", "Outro;1\r\nR;5;12\r\n");
  {
    TRExpEx1 d;
    mostrar(d, "R");
    EXPECT_EQ(d.Marcas, marcas({5, 12}));
    // 5 and 12 hold the first two slots, so 30 goes into the third.
    duploClique(d, 30);
    d.reject();  // closing any way keeps the marks
  }
  {
    // A key without a line opens with every mark free and gains its line.
    TRExpEx1 d;
    mostrar(d, "S");
    EXPECT_EQ(d.Marcas, marcas({}));
    d.reject();
  }
  // The line of R had two values and comes back with all its slots written out, while the line of
  // the other key keeps its short form.
  EXPECT_EQ(vorn_test::readText(dir / "_QBEXCEL.QD"),
            "Outro;1\r\n" + linhaDaChave("R", marcas({5, 12, 30})) + linhaDaChave("S", marcas({})));
}

TEST_F(ExpExGui, CtrlShiftF5OpensTheCalculator) {
  TRExpEx1 d;
  mostrar(d, "R");
  bool calculadora = false;
  // The hook must be in place before the key press, because the modal calculator holds keyClick
  // until something closes it.
  vorn::gui::onNextModal([&](QWidget* w) {
    calculadora = dynamic_cast<TCalcula1*>(w) != nullptr && w->parentWidget() == &d;
    static_cast<QDialog*>(w)->reject();
  });
  QTest::keyClick(d.SG1, Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(calculadora);
  EXPECT_TRUE(d.isVisible());
  d.reject();
}
