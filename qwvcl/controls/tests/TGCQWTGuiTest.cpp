// The structure editor over small tables, on the offscreen platform.
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/TGCQWT.h"
#include "qwvcl/controls/TGcqwtblk1.h"
#include "qwvcl/controls/TStringGrid.h"
#include "qwvcl/controls/TTCQWT.h"
#include "qwvcl/inicio/ui/QtSetup.h"
#include "qwvcl/recordengine/QWTable.h"
#include "tests/GuiTestSupport.h"

namespace {

// Works the structure editor on small tables as a user would and checks both the grid shown and
// the field definitions behind it. A test adds fields to t, calls Loaded, opens the editor with
// abrir, acts on cells, buttons or dialogs, and ends with fechar or a close of its own. Grid row n
// stands for CamposDef[n - 1], row 0 being the titles. Messages and beeps go to the fixture's
// members, and resposta answers the questions. EstruturaAlterada marks unsaved changes and decides
// whether closing asks.
class TGCQWTGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // resposta is read at the moment of each question, so a test can change its answer between two
    // steps.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return resposta;
    });
    plat::ui::setBeepHandler([this] { ++bips; });
    t.setNomeEstrutura("STCLI");
    t.setNomeArquivoEstrutura("STCLI");
    t.NomeOpcao = "Clientes";
  }
  // The message and beep handlers hold this fixture and the save handler may hold a test's locals,
  // so none of them may stay installed after the test.
  void TearDown() override {
    plat::ui::setMessageHandler({});
    plat::ui::setBeepHandler({});
    plat::ui::setSaveFileHandler({});
    QWTable::setAbridorEdicao({});
  }

  // A shown editor; the window deletes itself when it closes.
  QPointer<TGCQWT> abrir() {
    // The guarded pointer turns null when the window deletes itself, which lets fechar and the
    // tests tell that it is gone.
    QPointer<TGCQWT> e = new TGCQWT(nullptr, t);
    e->show();
    return e;
  }
  // Closes without a question by clearing the unsaved mark first. The window's deletion is only
  // queued by close, so it is forced here, while the table it edits still exists. A pointer that
  // is already null is left alone.
  static void fechar(QPointer<TGCQWT>& e) {
    if (!e) return;
    e->EstruturaAlterada = false;
    e->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Types `texto` into the cell through the cell editor and closes it.
  static void digitar(TGCQWT& e, int col, int row, const QString& texto) {
    e.SG->FocusCell(col, row);
    ASSERT_TRUE(e.AbreEditor()) << col << "," << row;
    e.Editor()->selectAll();
    // The Backspace matters when texto is empty: no key is typed then, and this alone clears the
    // cell.
    QTest::keyClick(e.Editor(), Qt::Key_Backspace);
    QTest::keyClicks(e.Editor(), texto);
    // Return closes the editor, and that is when the text is applied to the field.
    QTest::keyClick(e.Editor(), Qt::Key_Return);
  }

  QWTable t{"TBCli", "DMTeste"};
  std::vector<std::string> mensagens;
  int bips = 0;
  plat::ui::Button resposta = plat::ui::Yes;
};

TEST_F(TGCQWTGui, TabelaSemCamposAbreSemEdicaoEAdicionaPreencheUmaLinha) {
  t.Loaded();
  auto e = abrir();
  // A table without fields has no cell to edit, so editing starts off and AbreEditor refuses.
  EXPECT_FALSE(e->EdicaoLigada());
  EXPECT_EQ(e->SG->ColCount(), TGCQWT::NumColunas);
  EXPECT_EQ(e->SG->Cells(28, 0), "LKIndiceConsulta");
  EXPECT_FALSE(e->AbreEditor());

  e->SpeedButton1->click();
  ASSERT_EQ(t.CamposDef.Count(), 1);
  EXPECT_TRUE(e->EstruturaAlterada);
  // The title row and the new field.
  EXPECT_EQ(e->SG->RowCount(), 2);
  EXPECT_EQ(e->SG->Cells(0, 1), t.CamposDef[0].getDisplayName());
  EXPECT_EQ(e->SG->Cells(2, 1), "qwTexto");
  // The new field is a qwTexto of size 2, the smallest that type accepts, so it is valid before
  // anything is typed.
  EXPECT_EQ(e->SG->Cells(4, 1), "2");
  EXPECT_EQ(e->SG->Cells(7, 1), "X");
  EXPECT_EQ(e->SG->Cells(11, 1), "(Object)");
  e->SG->FocusCell(3, 1);  // selecting a cell decides again
  EXPECT_TRUE(e->EdicaoLigada());
  fechar(e);
}

TEST_F(TGCQWTGui, CelulaDigitadaAplicaAoFecharOEditor) {
  t.CamposDef.Add().setNome("NOME").setTipo(qwTexto).setTamanho(40);
  t.CamposDef.Add().setNome("VALOR").setTipo(qwValor);
  t.Loaded();
  auto e = abrir();

  // While typing nothing is applied; closing the editor renames once.
  e->SG->FocusCell(1, 1);
  ASSERT_TRUE(e->AbreEditor());
  EXPECT_EQ(e->TextoEdicao, "?");
  e->Editor()->selectAll();
  QTest::keyClicks(e->Editor(), "NOMEX");
  // The field keeps its old name until Return, so half-typed names do not reach the structure.
  EXPECT_EQ(t.CamposDef[0].getNome(), "NOME");
  QTest::keyClick(e->Editor(), Qt::Key_Return);
  EXPECT_EQ(t.CamposDef[0].getNome(), "NOMEX");
  EXPECT_EQ(e->SG->Cells(0, 1), "NOMEX");
  EXPECT_TRUE(e->EstruturaAlterada);

  digitar(*e, 4, 1, "25");
  EXPECT_EQ(t.CamposDef[0].getTamanho(), 25);
  // The record size follows the applied field size at once, without saving.
  EXPECT_EQ(e->Label3->text().toStdString(), "Tamanho de Registro Atual:          33 Bytes");

  // Not a number reads as 0, which the size setter refuses: beep and message.
  digitar(*e, 4, 1, "abc");
  EXPECT_EQ(t.CamposDef[0].getTamanho(), 25);
  // After a refusal the cell goes back to the value the field still has, so grid and structure
  // agree.
  EXPECT_EQ(e->SG->Cells(4, 1), "25");
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0], "Para tipo de campo 'qwTexto' tamanho deve ser no m\u00ednimo 2.");
  EXPECT_EQ(bips, 1);

  // An empty cell means off, as "X" means on.
  digitar(*e, 7, 1, "");  // Requerido off
  EXPECT_FALSE(t.CamposDef[0].getRequerido());
  digitar(*e, 8, 2, "3");
  EXPECT_EQ(t.CamposDef[1].getDecimais(), 3);
  // The comma is the decimal separator, both when the text is read and when it is shown again.
  digitar(*e, 23, 2, "1234,5");
  EXPECT_DOUBLE_EQ(t.CamposDef[1].getMaxVal(), 1234.5);
  EXPECT_EQ(e->SG->Cells(23, 2), "1234,5");
  fechar(e);
}

TEST_F(TGCQWTGui, CelulasEditaveisECinzentasPorTipo) {
  t.CamposDef.Add().setNome("TXT").setTipo(qwTexto).setTamanho(10);
  t.CamposDef.Add().setNome("MEMO").setTipo(qwHiperTexto);
  t.CamposDef.Add().setNome("AUTO").setTipo(qwCodigoAutoInc);
  t.CamposDef.Add().setNome("DATA").setTipo(qwData);
  t.CamposDef.Add().setNome("CNPJ").setTipo(qwCNPJ);
  t.CamposDef.Add().setNome("VAL").setTipo(qwValor);
  t.CamposDef.Add().setNome("VET").setTipo(qwCodigo).setElementos(3);
  t.Loaded();
  auto e = abrir();
  // The row comes first here, while PodeEditar and Cinza take the column first. The two answers
  // are separate: a cell such as the type, column 2, is neither typed into nor grey, because its
  // value is chosen in a dialog.
  struct Caso {
    int linha, coluna;
    bool editavel, cinza;
  } casos[] = {
      {1, 1, true, false},   {1, 2, false, false},  {1, 4, true, false},  {1, 5, true, false},  {1, 8, false, true},
      {1, 9, false, true},   {1, 10, false, false}, {1, 11, false, true}, {1, 14, false, true}, {1, 23, false, true},
      {1, 25, false, false}, {2, 4, false, true},   {2, 6, false, true},  {2, 25, false, true}, {3, 6, false, true},
      {3, 12, false, true},  {3, 13, false, true},  {3, 23, false, true}, {4, 4, false, true},  {4, 14, true, false},
      {4, 16, true, false},  {4, 5, false, true},   {5, 4, false, true},  {5, 1, true, false},  {6, 8, true, false},
      {6, 23, true, false},  {6, 24, true, false},  {6, 10, false, true}, {7, 6, true, false},  {7, 25, false, true},
      {7, 28, false, true},
  };
  // The row and column in the failure text tell which case broke, since all run through the same
  // two lines.
  for (const Caso& c : casos) {
    EXPECT_EQ(e->PodeEditar(c.coluna, c.linha), c.editavel) << c.linha << "," << c.coluna;
    EXPECT_EQ(e->Cinza(c.coluna, c.linha), c.cinza) << c.linha << "," << c.coluna;
  }
  EXPECT_EQ(e->SG->Cells(6, 2), "");  // no elements shown for a memo
  EXPECT_EQ(e->SG->Cells(8, 1), "");  // decimals only for values
  fechar(e);
}

TEST_F(TGCQWTGui, InsereEliminaETipoPelaLista) {
  t.CamposDef.Add().setNome("A").setTipo(qwCodigo);
  t.CamposDef.Add().setNome("C").setTipo(qwCodigo);
  t.Loaded();
  auto e = abrir();
  e->SG->FocusCell(1, 2);
  e->SpeedButton3->click();
  // Insertion goes before the current row: with row 2 current the order becomes A, the new field,
  // C.
  ASSERT_EQ(t.CamposDef.Count(), 3);
  EXPECT_EQ(t.CamposDef[0].getNome(), "A");
  EXPECT_EQ(t.CamposDef[2].getNome(), "C");

  // The type list: sorted names, the current one selected; choosing one
  // sets the type.
  e->SG->FocusCell(2, 1);
  QStringList vistas;
  QString selecionada;
  // The dialog is modal and blocks AbreDialogo, so what to do in it has to be registered before
  // the call.
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* d = dynamic_cast<TTCQWT*>(w);
    ASSERT_NE(d, nullptr);
    // The type name takes the first 20 characters of an entry; the rest of the line is cut off
    // before comparing.
    for (int i = 0; i < d->ListBox1->count(); ++i) vistas << d->ListBox1->item(i)->text().left(20).trimmed();
    selecionada = d->ListBox1->currentItem()->text().left(20).trimmed();
    // The blank after the name keeps a longer name with the same beginning from matching.
    for (int i = 0; i < d->ListBox1->count(); ++i)
      if (d->ListBox1->item(i)->text().startsWith("qwValor ")) d->ListBox1->setCurrentRow(i);
    d->BitBtn1->click();
  });
  // The insertion already set the mark; clearing it proves that the choice of a type sets it
  // again.
  e->EstruturaAlterada = false;
  EXPECT_TRUE(e->AbreDialogo());
  EXPECT_EQ(vistas.size(), 25);
  EXPECT_FALSE(vistas.contains("qwMoedaSigned"));
  // Sorted as a list box reads, without the case, on every machine.
  EXPECT_TRUE(std::is_sorted(vistas.begin(), vistas.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  })) << vistas.join(' ').toStdString();
  // Tells the two orders apart: comparing bytes would put "qwCEI" first, since a capital E comes
  // before a small a.
  EXPECT_LT(vistas.indexOf("qwCaractere"), vistas.indexOf("qwCEI"));
  EXPECT_EQ(selecionada, "qwCodigo");
  EXPECT_EQ(t.CamposDef[0].getTipo(), qwValor);
  EXPECT_TRUE(e->EstruturaAlterada);
  EXPECT_EQ(e->SG->Cells(2, 1), "qwValor");

  // Delete asks; "no" keeps the field.
  e->SG->FocusCell(1, 3);
  resposta = plat::ui::No;
  e->SpeedButton2->click();
  EXPECT_EQ(t.CamposDef.Count(), 3);
  EXPECT_EQ(mensagens.back(), "Aten\u00e7\u00e3o: Confirma Elimina\u00e7\u00e3o do Campo?");
  resposta = plat::ui::Yes;
  e->SpeedButton2->click();
  ASSERT_EQ(t.CamposDef.Count(), 2);
  EXPECT_EQ(t.CamposDef[1].getNome(), "");  // the inserted one stays
  EXPECT_EQ(e->SG->RowCount(), 3);
  fechar(e);
}

TEST_F(TGCQWTGui, OpcoesPeloTextoELinkLimparSemMudanca) {
  t.CamposDef.Add().setNome("TIPO").setTipo(qwCaractere);
  t.CamposDef.Add().setNome("CIDADE").setTipo(qwCodigo);
  t.Loaded();
  // The table a link can point to. It is local, so the editor is closed at the end of the test,
  // before cid goes away.
  QWTable cid("TBCid", "DMTeste");
  cid.CamposDef.Add().setNome("COD").setTipo(qwCodigo);
  cid.IndicesDef.Add().setNome("PorCod").setCampos("COD").setIDIndice(1);
  cid.Loaded();
  auto e = abrir();

  e->SG->FocusCell(11, 1);
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* d = dynamic_cast<TTCQWT*>(w);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Op\u00e7\u00f5es em QWTable");
    // Each line of the text becomes one option, five lines giving the five entries checked below.
    d->Memo1->setPlainText("Radio\n1\nSim\n2\nN\u00e3o");
    d->BitBtn1->click();
  });
  EXPECT_TRUE(e->AbreDialogo());
  EXPECT_EQ(t.CamposDef[0].getOpcoes(), (std::vector<std::string>{"Radio", "1", "Sim", "2", "N\u00e3o"}));

  // "Lim&par" on a field without a link changes nothing.
  e->SG->FocusCell(25, 2);
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* d = dynamic_cast<TGcqwtblk1*>(w);
    ASSERT_NE(d, nullptr);
    d->Button3->click();
  });
  // The call reports that a dialog was handled, not that something changed: it is true here
  // although the link stays empty.
  EXPECT_TRUE(e->AbreDialogo());
  EXPECT_EQ(t.CamposDef[1].getLKTabela(), nullptr);
  EXPECT_EQ(t.CamposDef[1].getLKCampo(), "");

  // A chosen link goes into the field.
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* d = dynamic_cast<TGcqwtblk1*>(w);
    ASSERT_NE(d, nullptr);
    // cid is expected on the first row of the dialog's table list; the checks below fail if
    // another table comes first.
    d->ListBox1->setCurrentRow(0);
    d->ComboBox1->setEditText("COD");
    d->ComboBox2->setEditText("COD");
    d->Button1->click();
  });
  EXPECT_TRUE(e->AbreDialogo());
  EXPECT_EQ(t.CamposDef[1].getLKTabela(), &cid);
  EXPECT_EQ(t.CamposDef[1].getLKCampo(), "COD");
  EXPECT_EQ(t.CamposDef[1].getLKCamposRetorno(), "COD");
  // The cell shows the linked table, so the grid was refreshed after the dialog closed.
  EXPECT_EQ(e->SG->Cells(25, 2), " - TBCid");
  fechar(e);
}

TEST_F(TGCQWTGui, RecusarASaidaUmaVezDeixaASegundaPassar) {
  t.CamposDef.Add().setNome("A").setTipo(qwCodigo);
  t.Loaded();
  auto e = abrir();
  e->SpeedButton1->click();
  ASSERT_TRUE(e->EstruturaAlterada);
  resposta = plat::ui::No;
  // Answering no keeps the window open but also clears the unsaved mark.
  EXPECT_FALSE(e->close());
  EXPECT_EQ(mensagens.back(), "ATEN\u00c7\u00c3O:Falta salvar estrutura.Confirma Saida?");
  EXPECT_TRUE(e->isVisible());
  EXPECT_FALSE(e->EstruturaAlterada);
  const std::size_t perguntas = mensagens.size();
  // With the mark cleared, the second close goes through without another question, which the
  // unchanged message count confirms.
  EXPECT_TRUE(e->close());
  EXPECT_EQ(mensagens.size(), perguntas);
  // close only queues the deletion; it has to be processed before the guarded pointer can turn
  // null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(e.isNull());  // the window freed itself
}

TEST_F(TGCQWTGui, SalvaEstruturaPeloDialogoDeArquivo) {
  t.CamposDef.Add().setNome("CODIGO").setTipo(qwCodigo);
  t.Loaded();
  vorn_test::TempDir dir;
  std::vector<plat::ui::SaveFileRequest> pedidos;
  auto e = abrir();
  // Adds a field so that there is an unsaved change for the save to clear.
  e->SpeedButton1->click();

  // Cancelled: nothing written, still to be saved.
  plat::ui::setSaveFileHandler([&](const plat::ui::SaveFileRequest& r) {
    pedidos.push_back(r);
    return std::optional<std::string>();
  });
  // An empty optional stands for a cancelled dialog: the save reports false and the mark stays
  // set.
  EXPECT_FALSE(e->SalvaEstrutura());
  EXPECT_TRUE(e->EstruturaAlterada);
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].fileName, "STCLI.h");
  EXPECT_EQ(pedidos[0].title, "Salvar Estruturas QW");
  EXPECT_EQ(pedidos[0].defaultExtension, "H");

  plat::ui::setSaveFileHandler(
      [&](const plat::ui::SaveFileRequest&) { return std::optional<std::string>(dir / "STCLI.H"); });
  // Only a save that has a file name reports true and clears the mark.
  EXPECT_TRUE(e->SalvaEstrutura());
  EXPECT_FALSE(e->EstruturaAlterada);
  const std::string bytes = vorn_test::readText(dir / "STCLI.H");
  // Lines end in CR LF, the fields stand between the marker characters in table order, and the
  // added text field appears as a char array of its size, 2.
  EXPECT_NE(bytes.find("struct STCLI\r\n{\r\nchar imarca;\r\nchar excluido;\r\nunsigned short int CODIGO;\r\nchar "
                       "Campo1[2];\r\nchar fmarca;\r\n"),
            std::string::npos);
  fechar(e);
}

TEST_F(TGCQWTGui, AbreEdicaoAbreOEditorDepoisDaIniciacao) {
  t.Loaded();
  // Counts only visible editors, and the test compares against the count taken before, so windows
  // already open do not disturb it.
  auto editores = [] {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += qobject_cast<TGCQWT*>(w) != nullptr && w->isVisible();
    return n;
  };
  const int antes = editores();
  // The test program's start-up has installed the opener already.
  QWTable::setAbridorEdicao({});
  t.AbreEdicao();
  // Without an opener AbreEdicao does nothing, and it does not fail either.
  EXPECT_EQ(editores(), antes);
  // Start-up installs the opener again, and the same call now shows one more editor.
  qwvcl::ui::initialiseApplication();
  t.AbreEdicao();
  EXPECT_EQ(editores(), antes + 1);
  // AbreEdicao hands back no pointer, so the window is looked up among the top-level ones. The
  // list is a copy, so closing an editor inside the loop does not disturb the walk.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* e = qobject_cast<TGCQWT*>(w)) {
      QPointer<TGCQWT> p = e;
      fechar(p);
    }
}

}  // namespace
