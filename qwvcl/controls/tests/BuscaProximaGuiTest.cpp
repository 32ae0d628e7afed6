// Type-ahead in the list and the search dialog's nearest search over a
// product table ordered by name, on the offscreen platform: both land on the
// first name at or after the typed text, not on the last row.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/files/Retry.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/Tbusca1.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "tests/GuiTestSupport.h"

namespace {

class BuscaProximaGui : public ::testing::Test {
 protected:
  // Builds the table from scratch for each test. The names are inserted out of order, Tomada first
  // though it is row 6 by name, so a search that followed insertion order would land on the wrong
  // row.
  void SetUp() override {
    plat::setSleepFunction([](int) {});
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.DiretorioPrincipal = dir.pathWithSlash();
    // Answers with the default button so that no message waits for a user; TearDown turns each
    // collected text into a failure.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
    plat::ui::setBeepHandler([] {});
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Nome");
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
    t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1);
    t.setArquivo("PRODUTO");
    t.setCampoChave("Codigo");
    t.NomeOpcao = "Produtos";
    t.Loaded();
    ds.SetTabela(&t);
    ds.Open(false);
    for (const char* nome : {"Tomada 10A", "Bucha 6mm", "Porca sextavada M8", "Parafuso M8", "Arruela lisa",
                             "Porta-cadeado", "Zarc\u00e3o"}) {
      ds.Insert();
      ds.SV("Nome", nome);
      ds.Post();
    }
    ds.Close();
    // Set while the source is closed, so the tests' own Open(true) starts in name order.
    ds.SetIndiceNome("Nome");
  }
  // The handlers capture this fixture and must be gone before it is destroyed.
  void TearDown() override {
    for (const auto& m : mensagens) ADD_FAILURE() << "message shown: " << m;
    ds.Close();
    plat::ui::setMessageHandler({});
    plat::ui::setBeepHandler({});
    plat::setSleepFunction(nullptr);
  }
  static void mostrar(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
  }

  // Members are destroyed in reverse order: the data source goes before the table it points to,
  // and the directory goes last.
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::vector<std::string> mensagens;
  QWTable t{"TBProduto"};
  QWDataSource ds{"DSProduto"};
};

}  // namespace

// Rows in name order: Arruela 1, Bucha 2, Parafuso 3, Porca 4, Porta 5,
// Tomada 6, Zarcão 7.
TEST_F(BuscaProximaGui, TypeAheadLandsOnTheFirstNameStartingSo) {
  QWidget janela;
  auto* grade = new QWGrid(&janela);  // owned by the window
  grade->SetQWDS(&ds);
  ds.Open(true);
  janela.resize(800, 300);
  mostrar(janela);
  grade->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  // "Por" fits both Porca and Porta, and the first in name order, row 4, wins. The "t" then
  // extends the same search to "Port", which only row 5 fits.
  QTest::keyClicks(grade, "Por");
  EXPECT_EQ(grade->BuscaTexto(), "Por");
  EXPECT_EQ(grade->Row(), 4);
  EXPECT_EQ(ds.GT("Nome"), "Porca sextavada M8");
  QTest::keyClicks(grade, "t");
  EXPECT_EQ(grade->Row(), 5);
  EXPECT_EQ(ds.GT("Nome"), "Porta-cadeado");
}

TEST_F(BuscaProximaGui, TheSearchDialogsNearestSearchLandsOnTheNameAtOrAfterTheText) {
  ds.Open(true);
  // Starts on the last row, so the first case has to move. Each later case starts where the one
  // before it ended: "Zz" starts on Arruela.
  ds.Last();
  const struct {
    const char* texto;
    // "Pb" begins no name and falls between Parafuso and Porca, so the next name is taken. "Zz" is
    // after every name, and the last row is the answer.
    const char* nome;
  } casos[] = {{"Bucha", "Bucha 6mm"}, {"Pb", "Porca sextavada M8"}, {"", "Arruela lisa"}, {"Zz", "Zarc\u00e3o"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    Tbusca1 d;
    d.QWDS = &ds;
    mostrar(d);
    d.ListBox1->setCurrentRow(0);  // "Nome"
    ASSERT_EQ(d.ListBox1->currentItem()->text().toStdString(), "Nome");
    d.CheckBox1->setChecked(true);
    d.Edit1->setText(QString::fromStdString(c.texto));
    d.BitBtn1->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(ds.GT("Nome"), c.nome);
  }
}
