// The structure editor's small dialogs: the lookup link and the chooser.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "platform/base/UiHooks.h"
#include "qwvcl/controls/TGcqwtblk1.h"
#include "qwvcl/controls/TTCQWT.h"
#include "qwvcl/recordengine/QWTable.h"
#include "tests/GuiTestSupport.h"

namespace {

// Drives the lookup-link dialog and the list-or-text chooser through their public members and
// reads the result back from their widgets. The fixture holds four table definitions, and no
// record is written. Where only the filling matters a dialog is shown without blocking; where a
// button or key must close it, a callback is registered before exec(), which does not return until
// the dialog closes. The two helpers flatten a combo or list into a QStringList, so a single
// comparison checks both content and order.
QStringList itens(const QComboBox* c) {
  QStringList v;
  for (int i = 0; i < c->count(); ++i) v << c->itemText(i);
  return v;
}

QStringList linhas(const QListWidget* l) {
  QStringList v;
  for (int i = 0; i < l->count(); ++i) v << l->item(i)->text();
  return v;
}

// Customers point at cities by a code field; the city table's key field is
// an auto-increment (another type), a single-field index covers COD and a
// two-field index NOME;UF.
class DialogosEstruturaGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers a message box with its default button, so that no test waits for a user.
    plat::ui::setMessageHandler([](const plat::ui::MessageRequest& r) { return r.defaultButton; });
    cli.CamposDef.Add().setNome("CIDADE").setTipo(qwCodigo);
    cli.CamposDef.Add().setNome("NOME").setTipo(qwTexto).setTamanho(30);
    cli.NomeOpcao = "Clientes";
    cli.Loaded();
    cid.CamposDef.Add().setNome("ID").setTipo(qwCodigoAutoInc);
    cid.CamposDef.Add().setNome("COD").setTipo(qwCodigo);
    cid.CamposDef.Add().setNome("NOME").setTipo(qwTexto).setTamanho(30);
    cid.CamposDef.Add().setNome("UF").setTipo(qwUF);
    cid.CamposDef.Add().setNome("CAPITAL").setTipo(qwCaractere);
    cid.CamposDef.Add().setNome("OBS").setTipo(qwHiperTexto);
    // The index names differ from the field names, so the expected lists show which of the two a
    // combo offers: PorCod is an index, COD a field.
    cid.IndicesDef.Add().setNome("PorCod").setCampos("COD").setIDIndice(1);
    cid.IndicesDef.Add().setNome("NomeUF").setCampos("NOME;UF").setIDIndice(2);
    cid.IndicesDef.Add().setNome("PorNome").setCampos("NOME").setIDIndice(3);
    cid.setCampoChave("ID");
    cid.NomeOpcao = "Cidades";
    cid.Loaded();
    est.CamposDef.Add().setNome("SIGLA").setTipo(qwUF);
    est.NomeOpcao = "Estados";
    est.Loaded();
  }
  void TearDown() override { plat::ui::setMessageHandler({}); }

  // cli is the table being edited. It has a data module like cid and est, yet it is not expected
  // among the tables offered.
  QWTable cli{"TBCli", "DMCad"};
  QWTable cid{"TBCid", "DMCad"};
  QWTable est{"TBEst", "DMGeral"};
  QWTable solta{"TBSolta"};  // on no data module: never offered
};

TEST_F(DialogosEstruturaGui, LinkOfereceCamposDoMesmoTipoEIndicesDeUmCampo) {
  TGcqwtblk1 d;
  // The inputs, including the text already in ComboBox1, are set before show(); the labels, the
  // list and the combo items are checked after it.
  d.TabelaEditada = &cli;
  d.PosicaoCampo = 0;  // CIDADE, qwCodigo
  d.TabelaLK = &cid;
  d.ComboBox1->setEditText("COD");
  d.show();
  EXPECT_EQ(d.Label1->text(), "Tabela Atual: TBCli - Clientes");
  EXPECT_EQ(d.Label2->text(), "Campo: CIDADE");
  EXPECT_EQ(linhas(d.ListBox1), (QStringList{"Cidades - TBCid", "Estados - TBEst"}));
  ASSERT_EQ(d.ListBox1->selectedItems().size(), 1);
  EXPECT_EQ(d.ListBox1->selectedItems()[0]->text(), "Cidades - TBCid");
  // Not the key field (another type), not the two-field index, not NOME.
  EXPECT_EQ(itens(d.ComboBox1), QStringList{"COD"});
  // Both lists are in alphabetical order, not in the order of definition. CAPITAL (qwCaractere)
  // and OBS (qwHiperTexto) are missing from the fields; the last combo mixes the key field ID with
  // the index names and keeps the two-field NomeUF.
  EXPECT_EQ(itens(d.ComboBox2), (QStringList{"COD", "ID", "NOME", "UF"}));
  EXPECT_EQ(itens(d.ComboBox3), (QStringList{"ID", "NomeUF", "PorCod", "PorNome"}));
  EXPECT_EQ(d.ComboBox1->currentText(), "COD");  // the texts stay

  // Another table: items replaced, texts kept.
  d.ListBox1->setCurrentRow(1);
  // Selecting a row is enough to change TabelaLK. TBEst has no qwCodigo field to match CIDADE, so
  // the first combo ends up empty while its text survives.
  EXPECT_EQ(d.TabelaLK, &est);
  EXPECT_TRUE(itens(d.ComboBox1).isEmpty());
  EXPECT_EQ(itens(d.ComboBox2), QStringList{"SIGLA"});
  EXPECT_EQ(d.ComboBox1->currentText(), "COD");
  d.close();
}

TEST_F(DialogosEstruturaGui, SemLinkNadaSelecionadoECaixasVazias) {
  TGcqwtblk1 d;
  d.TabelaEditada = &cli;
  d.PosicaoCampo = 0;
  d.TabelaLK = &solta;  // not in the list
  d.ComboBox1->setEditText("X");
  d.ComboBox3->setEditText("Y");
  d.show();
  EXPECT_TRUE(d.ListBox1->selectedItems().isEmpty());
  // A table that is not among the lines counts as no link: the pointer is reset to null and the
  // preset texts X and Y are wiped.
  EXPECT_EQ(d.TabelaLK, nullptr);
  for (QComboBox* c : {d.ComboBox1, d.ComboBox2, d.ComboBox3}) {
    EXPECT_EQ(c->count(), 0);
    EXPECT_EQ(c->currentText(), "");
  }
  d.close();
}

TEST_F(DialogosEstruturaGui, BotoesDoLink) {
  struct Caso {
    const char* botao;
    bool transferiu;
    // Clearing counts as a transfer too: the caller sees Transferiu true with a null table and
    // empty text, which tells it apart from cancelling.
    bool limpo;
  } casos[] = {{"&Transferir", true, false}, {"&Cancelar", false, false}, {"Lim&par", true, true}};
  for (const Caso& c : casos) {
    TGcqwtblk1 d;
    d.TabelaEditada = &cli;
    d.PosicaoCampo = 0;
    d.TabelaLK = &cid;
    d.ComboBox1->setEditText("COD");
    // exec() blocks, so the click has to come from a callback registered beforehand. Captions are
    // compared with their & marker, as the buttons store them.
    vorn::gui::onNextModal([&](QWidget*) {
      for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == c.botao) b->click();
    });
    d.exec();
    EXPECT_EQ(d.Transferiu, c.transferiu) << c.botao;
    EXPECT_EQ(d.TabelaLK, c.limpo ? nullptr : &cid) << c.botao;
    EXPECT_EQ(d.ComboBox1->currentText(), c.limpo ? "" : "COD") << c.botao;
  }
}

TEST_F(DialogosEstruturaGui, EscolhaEmListaOuTexto) {
  {
    TTCQWT d;
    // The chooser holds both a list and a memo; the caller hides the one it does not need.
    d.Memo1->hide();
    for (const char* s : {"b   002", "a   001", "c   003"}) d.ListBox1->addItem(s);
    EXPECT_EQ(linhas(d.ListBox1), (QStringList{"a   001", "b   002", "c   003"}));  // sorted
    d.ListBox1->setCurrentRow(2);
    vorn::gui::onNextModal([&](QWidget*) { d.BitBtn1->click(); });
    d.exec();
    EXPECT_TRUE(d.Transferiu);
    EXPECT_EQ(d.ListBox1->currentItem()->text(), "c   003");
  }
  {
    TTCQWT d;
    // Starts at true so that the false expected at the end proves the flag was reset, not merely
    // left alone.
    d.Transferiu = true;
    d.ListBox1->hide();
    d.Memo1->setPlainText("Combo\n1\nSim");
    // Escape in the memo closes without transfer.
    vorn::gui::onNextModal([&](QWidget*) {
      d.Memo1->setFocus();
      QTest::keyClick(d.Memo1, Qt::Key_Escape);
    });
    d.exec();
    EXPECT_FALSE(d.Transferiu);
    EXPECT_FALSE(d.isVisible());
  }
}

}  // namespace
