// The editable grid's in-cell editors and keys on a real window over real
// record files: which editor each field gets, the keys that move through a
// row, save, cancel and open the next row, the focus that stays in the
// editor, the option and editable combo boxes, and the grid's own keys in
// browse (the append, the search, the cell rule while a row is edited).
#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/files/Retry.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/QWGridEdit.h"
#include "qwvcl/controls/QWGridEditores.h"
#include "qwvcl/controls/TLista.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "tests/GuiTestSupport.h"

namespace {

// The lookup table that the rows' Cidade field points to. The table assigns Codigo itself, so the
// first two cities saved become 1 and 2, and NomeOpcao turns up in the title of the lookup list as
// "Lista: Cidades".
void montarCidade(QWTable& t) {
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  t.setArquivo("CIDADE");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Cidades";
  t.Loaded();
}

// TBLinha: the rows the grid edits. Fixo cannot be changed once written.
void montarLinha(QWTable& t, QWTable& cidade) {
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.CamposDef.Add().setNome("Valor").setTipo(qwMoeda).setTamanho(12).setRequerido(false);
  // After the word Combo the options run in pairs of stored code and shown text: 1 is shown as Um
  // and 2 as Dois.
  t.CamposDef.Add()
      .setNome("Tipo")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setOpcoes({"Combo", "1", "Um", "2", "Dois"});
  t.CamposDef.Add().setNome("Obs").setTipo(qwHiperTexto).setRequerido(false);
  // The lookup stores the city's Codigo and shows its Nome. The return field takes a grid column
  // of its own, directly to the right of Cidade.
  t.CamposDef.Add()
      .setNome("Cidade")
      .setTipo(qwCodigoLong)
      .setRequerido(false)
      .setLKTabela(&cidade)
      .setLKCampo("Codigo")
      .setLKCamposRetorno("Nome");
  t.CamposDef.Add().setNome("Uf").setTipo(qwUF).setRequerido(false);
  t.CamposDef.Add().setNome("Fixo").setTipo(qwTexto).setTamanho(5).setRequerido(false).setAlteracao(false);
  // The order the typed search runs in; TypingSearches selects it by this name.
  t.IndicesDef.Add().setNome("PorNome").setCampos("Nome").setChave(false).setIDIndice(1);
  t.setArquivo("LINHA");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Linhas";
  t.Exclusao = true;
  t.Loaded();
}

// Runs the grid through ds and checks its results through outro. Both sources have their own
// QWTable built by montarLinha over the same LINHA file, so what outro reads or counts is what was
// written, not what the grid holds in its buffer.
class QWGridEditEditoresGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Retry waits return at once, so a busy file cannot slow the tests down.
    plat::setSleepFunction([](int) {});
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.DiretorioPrincipal = dir.pathWithSlash();
    // Messages are recorded and answered with their default button; a real message box would stop
    // the test waiting for a click.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
    plat::ui::setBeepHandler([this] { ++bips; });
    montarCidade(cidade);
    montarLinha(t, cidade);
    montarLinha(tOutro, cidade);
    ds.SetTabela(&t);
    outro.SetTabela(&tOutro);
    f.setObjectName("F");
    f.resize(900, 400);
    f.ligar(ds);
    grade = new QWGridEdit(&f);
    grade->setObjectName("grid1");
    grade->Name = "grid1";
    grade->setGeometry(0, 0, 860, 200);
    grade->SetQWDS(&ds);
    // Column 0 is the row indicator and row 0 the titles. These names give Nome 1, Valor 2, Tipo
    // 3, Obs 4, Cidade 5, its lookup return 6, Uf 7 and Fixo 8, so positions after Cidade are one
    // higher than the list suggests; use colunaDe to find them.
    grade->SetColunas({"Nome", "Valor", "Tipo", "Obs", "Cidade", "Uf", "Fixo"});
    fora = new QPushButton(QStringLiteral("Fora"), &f);
    fora->setGeometry(0, 300, 80, 25);
    // The button must be able to take the focus by a click on every platform, or the test that
    // clicks it would prove nothing about the editor keeping the focus.
    fora->setFocusPolicy(Qt::StrongFocus);
  }
  void TearDown() override {
    // The grid goes while its form and data source still exist, and deleting it here takes it off
    // the form's children, so the form does not delete it again. The handlers below capture this
    // fixture and are cleared before it is destroyed.
    delete grade;
    vg.EncerraSessaoBD();
    plat::ui::setMessageHandler({});
    plat::ui::setBeepHandler({});
    plat::setSleepFunction(nullptr);
  }
  // Writes one row behind the grid's back and closes the file again. A grid that is already
  // showing rows needs mostrar or a refresh to see it.
  void gravar(const std::string& nome, const std::string& fixo = {}) {
    outro.Open(false);
    outro.Insert();
    outro.SV("Nome", nome);
    outro.SV("Fixo", fixo);
    outro.Post();
    outro.Close();
  }
  // Counts through outro, so a row still being typed in the grid is not included.
  int64_t gravados() {
    const int64_t n = outro.CountReg();
    outro.Close();
    return n;
  }
  // Opens the view on its first record and gives the grid the focus. The window is shown and
  // activated first because focus lands on a widget only in an active window, and tecla and
  // digitar send their keys to whatever has the focus.
  void mostrar() {
    ds.Open(false);
    ds.First();
    f.show();
    QApplication::setActiveWindow(&f);
    QApplication::processEvents();
    grade->setFocus(Qt::OtherFocusReason);
    pintar();
  }
  // Paints and runs what the paints queued until it comes to rest.
  void pintar() {
    // A paint may queue work that needs another paint, such as laying out rows or an editor. Four
    // rounds let this settle, and the last processEvents runs what the final repaint queued.
    for (int i = 0; i < 4; ++i) {
      QApplication::processEvents();
      grade->viewport()->repaint();
    }
    QApplication::processEvents();
  }
  static QWidget* foco() { return QApplication::focusWidget(); }
  // The key goes to the focused widget, which is the grid while browsing and the in-cell editor
  // while a row is edited, so one helper serves both.
  void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(foco(), k, m);
    pintar();
  }
  // The target is looked up once, before the first character: the whole text goes to that widget
  // even if a character moves the focus. An empty text sends nothing.
  void digitar(const char* texto) {
    QTest::keyClicks(foco(), QString::fromUtf8(texto));
    pintar();
  }
  // A new row on an empty view (Down on its only row), the cursor on `coluna`.
  void inserir(int coluna = 1) {
    // The column is chosen before the new row starts, so the editor opens over it. With rows
    // already saved the helper goes to the last one first, and Down appends there.
    grade->SetCol(coluna);
    mostrar();
    grade->SetRow(grade->RowCount() - 1);
    pintar();
    tecla(Qt::Key_Down);
    // A failed ASSERT leaves this helper, not the test that called it; the test then runs on and
    // reports further failures.
    ASSERT_EQ(ds.estado(), qwInsert);
  }
  // Returns the first column of a field, or -1 when it is not on the grid. Lookup return columns
  // are skipped, so "Cidade" gives the column that can be edited and not the city name beside it.
  int colunaDe(const std::string& nome) {
    for (int c = 1; c < grade->ColCount(); ++c)
      if (!grade->ColLK[static_cast<std::size_t>(c)] &&
          t.CamposDef[grade->ColCampo[static_cast<std::size_t>(c)]].getNome() == nome)
        return c;
    return -1;
  }

  // Declared first, so it is destroyed last and the directory outlives the tables and data sources
  // that have files in it.
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::vector<std::string> mensagens;
  int bips = 0;
  QWTable cidade{"TBCidade"}, t{"TBLinha"}, tOutro{"TBLinha"};
  QWDataSource outro{"DSOutro"};
  QWDataSource ds{"DS", "F"};
  QWFormulario f;  // after the data source: the grid closes it when it goes
  QWGridEdit* grade = nullptr;
  QPushButton* fora = nullptr;
};

// The grid registers itself with the form and then its three editors, in this order. Each editor
// reports the class of its base control plus the descendente flag, which is how the form can tell
// it from an ordinary edit, combo or memo.
TEST_F(QWGridEditEditoresGui, TheEditorsAreTheOwnerFormsControlsOfTheirBasesKind) {
  std::vector<std::pair<ClasseControle, bool>> vistos;
  for (QWControle* c : f.Components()) vistos.emplace_back(c->Classe(), c->descendente);
  const std::vector<std::pair<ClasseControle, bool>> esperado = {{ClasseControle::QWGridEdit, false},
                                                                 {ClasseControle::QWEdit, true},
                                                                 {ClasseControle::QWComboBox, true},
                                                                 {ClasseControle::QWMemo, true}};
  EXPECT_EQ(vistos, esperado);
  EXPECT_TRUE(grade->EditGrid->isHidden());
  EXPECT_TRUE(grade->ComboGrid->isHidden());
  EXPECT_TRUE(grade->MemoGrid->isHidden());
}

// Starts one new row and walks the cursor over six fields. The editor is identified as the widget
// that has the focus after the paint, then checked for its class, its binding and its place.
TEST_F(QWGridEditEditoresGui, EachFieldGetsItsEditorOverTheCell) {
  // An empty handler is enough: having a list handler is what turns the plain Uf field into an
  // editable combo.
  grade->OnListaCampo[static_cast<std::size_t>(t.CodCampoTabela("Uf"))] = [] {};
  const struct {
    const char* campo;
    const char* classe;
    bool editavel;  // the combo's editable style
  } casos[] = {
      {"Nome", "QWEditGrid", false},      {"Valor", "QWEditGrid", false},
      {"Tipo", "QWComboBoxGrid", false},  {"Obs", "QWMemoGrid", false},
      {"Cidade", "QWComboBoxGrid", true}, {"Uf", "QWComboBoxGrid", true},  // a field with its own list handler
  };
  inserir();
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.campo);
    const int c = colunaDe(caso.campo);
    // The previous case left the focus in its editor. The grid takes it back before the cursor
    // moves, and the paint then lays the next editor over the new cell.
    grade->setFocus(Qt::OtherFocusReason);
    grade->SetCol(c);
    pintar();
    ASSERT_EQ(grade->Col(), c);
    QWidget* editor = foco();
    SCOPED_TRACE(editor ? editor->metaObject()->className() : "none");
    ASSERT_TRUE(editor);
    ASSERT_STREQ(editor->metaObject()->className(), caso.classe);
    auto* controle = dynamic_cast<QWControle*>(editor);
    EXPECT_EQ(controle->QWDSCampo, caso.campo);
    EXPECT_EQ(controle->QWDS, &ds);
    // The editor's position is in form coordinates, so the cell's corner is mapped from the
    // viewport to the form. It is 4 pixels wider than the cell: a 100 pixel cell gets a 104 pixel
    // editor.
    const QRect cel = grade->CellRectA(c, grade->Row());
    EXPECT_EQ(editor->pos(), grade->viewport()->mapTo(&f, cel.topLeft()));
    EXPECT_EQ(editor->width(), cel.width() + 4);
    if (auto* combo = qobject_cast<QWComboBoxGrid*>(editor)) {
      EXPECT_EQ(combo->isEditable(), caso.editavel);
      if (!caso.editavel) {
        // The list holds the texts alone, without the stored codes 1 and 2.
        EXPECT_EQ(combo->Items(), (std::vector<std::string>{"Um", "Dois"}));
      }
    }
  }
}

// Follows Enter through a two-column grid: right to the last column, then save and open the next
// row. The second half repeats the last step on an existing record, where Enter leaves the row in
// editing and writes nothing.
TEST_F(QWGridEditEditoresGui, EnterOnTheLastColumnPostsANewRowAndOpensTheNextButOnlyLeavesAnEditedRow) {
  grade->SetColunas({"Nome", "Valor"});
  inserir();
  digitar("AB");
  tecla(Qt::Key_Return);
  EXPECT_EQ(grade->Col(), 2);
  EXPECT_EQ(foco(), grade->EditGrid);
  tecla(Qt::Key_Return, Qt::ShiftModifier);  // back one column, and on again
  EXPECT_EQ(grade->Col(), 1);
  // Going back shows the text typed before, so leaving a cell with Enter has stored it in the row.
  EXPECT_EQ(grade->EditGrid->text(), "AB");
  tecla(Qt::Key_Return);
  ASSERT_EQ(grade->Col(), 2);
  digitar("12");
  tecla(Qt::Key_Return);
  // One Enter did both things: the first row is in the file, and a second new row is open at
  // column 1 of row 2 with its editor focused.
  EXPECT_EQ(gravados(), 1);
  EXPECT_EQ(ds.estado(), qwInsert);
  EXPECT_EQ(grade->Col(), 1);
  EXPECT_EQ(grade->Row(), 2);
  EXPECT_EQ(foco(), grade->EditGrid);
  // Drops the empty row that was opened on its own, so that First can go back to the saved record.
  ds.Cancel();
  pintar();
  ds.First();
  EXPECT_EQ(ds.GT("Nome"), "AB");
  EXPECT_EQ(ds.GV("Valor").texto(), "12");

  // The record being changed: Enter on the last column posts nothing.
  grade->setFocus(Qt::OtherFocusReason);
  grade->SetRow(1);
  grade->SetCol(2);
  pintar();
  ds.Edit();
  pintar();
  ASSERT_EQ(foco(), grade->EditGrid);
  digitar("3");
  tecla(Qt::Key_Return);
  EXPECT_EQ(ds.estado(), qwEdit);
  EXPECT_EQ(grade->Col(), 2);
  // Still the one row from before. A count of 2 would mean Enter had opened and saved another.
  EXPECT_EQ(gravados(), 1);
  ds.Cancel();
}

// Up gives up a new row in which nothing was typed. One character is enough to keep the row in
// insertion, both in the line editor and in the memo, and in no case is a row written.
TEST_F(QWGridEditEditoresGui, UpCancelsAnUntouchedNewRowOnly) {
  const struct {
    const char* campo;
    const char* digitado;
    Estados depois;
  } casos[] = {
      {"Nome", "", qwBrowse},
      {"Nome", "X", qwInsert},
      {"Obs", "linha", qwInsert},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.campo) + "/" + caso.digitado);
    inserir(colunaDe(caso.campo));
    digitar(caso.digitado);
    tecla(Qt::Key_Up);
    EXPECT_EQ(ds.estado(), caso.depois);
    // The untouched row is back in browse already; the other two must be cancelled here so the
    // next case starts on an empty view.
    if (ds.estado() != qwBrowse) ds.Cancel();
    pintar();
  }
  EXPECT_EQ(gravados(), 0);
}

// The file is not emptied between cases, so the expected counts add up: both cancel keys leave 0,
// and the three save keys bring it to 1, 2 and 3.
TEST_F(QWGridEditEditoresGui, CtrlKeysInAnEditorCancelOrSave) {
  const struct {
    Qt::Key tecla;
    Qt::KeyboardModifiers mods;
    int64_t gravados;
  } casos[] = {
      {Qt::Key_Delete, Qt::ControlModifier, 0},
      {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 0},
      {Qt::Key_Insert, Qt::ControlModifier, 1},
      {Qt::Key_F12, Qt::ControlModifier, 2},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 3},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.gravados);
    inserir();
    digitar("N");
    tecla(caso.tecla, caso.mods);
    EXPECT_EQ(ds.estado(), qwBrowse);
    EXPECT_EQ(gravados(), caso.gravados);
    grade->SetRow(grade->RowCount() - 1);
  }
  EXPECT_EQ(mensagens, std::vector<std::string>{});
}

// A click on another control does not take the focus away or store the text. A click on another
// cell of the grid does store it, and moves the same editor there.
TEST_F(QWGridEditEditoresGui, TheFocusStaysInTheEditorUntilTheGridIsClicked) {
  inserir();
  digitar("XY");
  QTest::mouseClick(fora, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(foco(), grade->EditGrid);
  EXPECT_EQ(ds.GT("Nome"), "");  // nothing stored yet
  const QRect cel = grade->CellRectA(colunaDe("Valor"), 1);
  QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, cel.center());
  pintar();
  EXPECT_EQ(ds.GT("Nome"), "XY");
  EXPECT_EQ(grade->Col(), colunaDe("Valor"));
  EXPECT_EQ(foco(), grade->EditGrid);  // laid over the clicked cell
  EXPECT_EQ(grade->EditGrid->Coluna, colunaDe("Valor"));
  ds.Cancel();
}

// The code is found from the text shown, not from its position in the list. In the second case the
// handler removes Um, so Dois is at index 0; going by position would store 1, but 2 is expected
// both times.
TEST_F(QWGridEditEditoresGui, AnOptionColumnStoresTheCodeOfTheShownText) {
  const struct {
    bool substitui;  // OnGetComboGItems leaves only the second option
    int escolhido;
  } casos[] = {{false, 1}, {true, 0}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.substitui);
    // The handler belongs to the grid and would carry over from one case to the next, so it is
    // cleared first.
    grade->OnGetComboGItems = nullptr;
    if (caso.substitui) grade->OnGetComboGItems = [](std::vector<std::string>& itens) { itens.erase(itens.begin()); };
    inserir(colunaDe("Tipo"));
    ASSERT_EQ(foco(), grade->ComboGrid);
    EXPECT_EQ(grade->ComboGrid->count(), caso.substitui ? 1 : 2);
    grade->ComboGrid->setCurrentIndex(caso.escolhido);
    EXPECT_EQ(grade->ComboGrid->currentText(), "Dois");
    tecla(Qt::Key_Return);
    EXPECT_EQ(ds.GV("Tipo").inteiro(), 2);
    ds.Cancel();
    pintar();
  }
}

// The field type decides which characters get in. In Valor a typed comma becomes a point, so 1,5
// reads 1.5 without a beep; the letter in 1a is dropped with one beep, and a digit in Uf leaves
// the text empty.
TEST_F(QWGridEditEditoresGui, TheEditableComboChecksTheCharactersOfItsFieldType) {
  // List handlers give these two fields the editable combo instead of the line editor.
  grade->OnListaCampo[static_cast<std::size_t>(t.CodCampoTabela("Valor"))] = [] {};
  grade->OnListaCampo[static_cast<std::size_t>(t.CodCampoTabela("Uf"))] = [] {};
  const struct {
    const char* campo;
    const char* digitado;
    const char* texto;
    int bips;
  } casos[] = {
      {"Valor", "1,5", "1.5", 0},
      {"Valor", "1a", "1", 1},
      {"Uf", "1", "", 1},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.digitado);
    bips = 0;
    inserir(colunaDe(caso.campo));
    ASSERT_EQ(foco(), grade->ComboGrid);
    digitar(caso.digitado);
    EXPECT_EQ(grade->ComboGrid->currentText(), caso.texto);
    EXPECT_EQ(bips, caso.bips);
    ds.Cancel();
    pintar();
  }
}

// Esc puts back the value the cell had when its editor opened, and the discarded text must not
// reach the field's OnValidate.
TEST_F(QWGridEditEditoresGui, EscInTheEditableComboRestoresTheEntryWithoutValidating) {
  int validacoes = 0;
  t.CamposDef[t.CodCampoTabela("Valor")].OnValidate = [&](int, QWVariant&, QWDataSource*) { ++validacoes; };
  grade->OnListaCampo[static_cast<std::size_t>(t.CodCampoTabela("Valor"))] = [] {};
  gravar("A");
  grade->SetCol(colunaDe("Valor"));
  mostrar();
  ds.Edit();
  // Written to the buffer before the paint that opens the editor, so 4 is the entry value that Esc
  // has to bring back.
  ds.SV("Valor", QWVariant(std::string("4")));
  pintar();
  ASSERT_EQ(foco(), grade->ComboGrid);
  EXPECT_EQ(grade->ComboGrid->currentText(), "4");
  digitar("7");
  // Preparing the row may already have validated the field; from here the counter covers Esc
  // alone.
  validacoes = 0;
  tecla(Qt::Key_Escape);
  EXPECT_EQ(grade->ComboGrid->currentText(), "4");
  EXPECT_EQ(ds.GV("Valor").texto(), "4");
  EXPECT_EQ(validacoes, 0);
  ds.Cancel();
}

// Ctrl+Enter opens a TLista on the lookup table, or runs the field's handler if it has one. The
// combo's own popup stays closed in both cases.
TEST_F(QWGridEditEditoresGui, TheEditableComboDropsDownTheLookupListOrTheFieldsHandlerNeverItsOwnList) {
  {
    // This source lives in its own block so that it is closed and gone before the grid uses the
    // same cidade table. Lages is saved as 1 and Joinville as 2.
    QWDataSource c("DSCidade");
    c.SetTabela(&cidade);
    c.Open(false);
    for (const char* nome : {"Lages", "Joinville"}) {
      c.Insert();
      c.SV("Nome", std::string(nome));
      c.Post();
    }
    c.Close();
  }
  inserir(colunaDe("Cidade"));
  ASSERT_EQ(foco(), grade->ComboGrid);
  std::string titulo;
  // Stands in for the user: it puts the list on its second data row and marks a transfer. The
  // combo then takes the code of that row, 2, and stores it in Cidade.
  grade->ComboGrid->MostrarLista = [&](TLista& l) {
    titulo = l.windowTitle().toStdString();
    l.QWGrid1->SetRow(2);
    l.Transferiu = true;
  };
  tecla(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(titulo, "Lista: Cidades");
  EXPECT_FALSE(grade->ComboGrid->view()->isVisible());
  EXPECT_EQ(grade->ComboGrid->currentText(), "2");
  EXPECT_EQ(ds.GV("Cidade").inteiro(), 2);

  // A list closed without a transfer changes nothing.
  grade->ComboGrid->MostrarLista = [&](TLista&) {};
  tecla(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(grade->ComboGrid->currentText(), "2");

  int chamadas = 0;
  // With a handler set the lookup list is not opened, although the field still has its lookup
  // table: titulo stays empty.
  grade->OnListaCampo[static_cast<std::size_t>(t.CodCampoTabela("Cidade"))] = [&] { ++chamadas; };
  titulo.clear();
  tecla(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(chamadas, 1);
  EXPECT_EQ(titulo, "");
  EXPECT_FALSE(grade->ComboGrid->view()->isVisible());
  ds.Cancel();
}

// Five records take 6 rows with the titles, and the appended one makes 7, on row 6. An empty view
// already shows one blank row, which the new record takes over, so RowCount stays 2 and the row is
// 1.
TEST_F(QWGridEditEditoresGui, DownOnTheLastRowAppendsOrInsertsIntoAnEmptyView) {
  const struct {
    int registros;
    int linhas;  // RowCount once the new row is laid out
    int linha;   // its row
  } casos[] = {{5, 7, 6}, {0, 2, 1}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.registros);
    for (int i = 0; i < caso.registros; ++i) gravar("R" + std::to_string(i));
    mostrar();
    grade->SetRow(grade->RowCount() - 1);
    pintar();
    tecla(Qt::Key_Down);
    EXPECT_EQ(ds.estado(), qwInsert);
    EXPECT_EQ(grade->RowCount(), caso.linhas);
    EXPECT_EQ(grade->Row(), caso.linha);
    ds.Cancel();
    pintar();
    ds.Close();
    outro.Close();
    // Both sources are closed before the data file goes. The next case expects no records and
    // would otherwise find these five.
    QFile::remove(QString::fromStdString(dir.pathWithSlash() + "LINHA.QD"));
  }
}

// Direct editing is on throughout, so the row count alone decides what a letter does: with one
// record it opens the editor, with four it moves to the first match in the PorNome order.
TEST_F(QWGridEditEditoresGui, TypingSearchesWithThreeRowsOrMoreAndOtherwiseStartsADirectEdit) {
  grade->EdicaoDireta = true;
  ds.SetIndiceNome("PorNome");
  gravar("Beta");
  mostrar();
  ASSERT_EQ(grade->RowCount(), 2);
  // Fewer than three rows: the letter starts editing and is the first typed.
  tecla(Qt::Key_Z);
  EXPECT_EQ(ds.estado(), qwEdit);
  EXPECT_EQ(foco(), grade->EditGrid);
  EXPECT_EQ(grade->EditGrid->text(), "z");
  ds.Cancel();
  pintar();

  ds.Close();
  for (const char* nome : {"Alfa", "Gama", "Delta"}) gravar(nome);
  mostrar();
  ASSERT_EQ(grade->RowCount(), 5);
  tecla(Qt::Key_G);
  EXPECT_EQ(ds.estado(), qwBrowse);
  EXPECT_EQ(grade->Row(), 4);  // Alfa, Beta, Delta, Gama
  EXPECT_EQ(ds.GT("Nome"), "Gama");
  EXPECT_EQ(grade->Col(), colunaDe("Nome"));
  // Enter still starts editing.
  tecla(Qt::Key_Return);
  EXPECT_EQ(ds.estado(), qwEdit);
  ds.Cancel();
}

// A click on another record, on a lookup return column or on a field that cannot be altered is
// refused while a row is edited, and the cursor stays on row 1, column 1.
TEST_F(QWGridEditEditoresGui, WhileARowIsEditedTheCursorKeepsToItsEditableCells) {
  gravar("A", "F1");
  gravar("B", "F2");
  mostrar();
  ds.Edit();
  pintar();
  const int lk = colunaDe("Cidade") + 1;
  ASSERT_TRUE(grade->ColLK[static_cast<std::size_t>(lk)]);
  const struct {
    const char* caso;
    int c, r;
  } recusas[] = {
      {"another row", 1, 2},
      {"a lookup return column", lk, 1},
      {"a field without Alteracao", colunaDe("Fixo"), 1},
  };
  for (const auto& recusa : recusas) {
    SCOPED_TRACE(recusa.caso);
    grade->setFocus(Qt::OtherFocusReason);
    const QRect cel = grade->CellRectA(recusa.c, recusa.r);
    QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, cel.center());
    pintar();
    EXPECT_EQ(grade->Row(), 1);
    EXPECT_EQ(grade->Col(), 1);
  }
  ds.Cancel();
  pintar();
  // With nothing editable SomaCol(true) leaves the cursor where it is.
  grade->CampoEditavel.fill(false);
  ds.Edit();
  grade->SetCol(colunaDe("Valor"));
  EXPECT_FALSE(grade->SomaCol(true));
  ds.Cancel();
}

// The typed X replaces the A in the editor. Down then saves the row, moves to B and puts it in
// editing at once; SetaContinuaEdicao is back to false when that is done.
TEST_F(QWGridEditEditoresGui, DirectEditingSavesARowWithAnArrowAndGoesOnEditingTheNext) {
  grade->EdicaoDireta = true;
  grade->KeyBusca = false;
  for (const char* nome : {"A", "B", "C"}) gravar(nome);
  mostrar();
  tecla(Qt::Key_Return);
  ASSERT_EQ(ds.estado(), qwEdit);
  ASSERT_EQ(foco(), grade->EditGrid);
  digitar("X");
  tecla(Qt::Key_Down);
  EXPECT_EQ(ds.estado(), qwEdit);
  EXPECT_EQ(grade->Row(), 2);
  EXPECT_EQ(ds.GT("Nome"), "B");
  EXPECT_FALSE(grade->SetaContinuaEdicao);
  ds.Cancel();
  // Read through the other source, since the grid's own is on the second row and has just been
  // cancelled.
  outro.Open(true);
  outro.First();
  EXPECT_EQ(outro.GT("Nome"), "X");
  outro.Close();
}

// The cases run on one cursor, so their order matters: line down goes from 1 to 2, line up returns
// to 1 and a second line up stays there. The cursor never reaches the title row or goes past row
// 20.
TEST_F(QWGridEditEditoresGui, TheScrollBarMovesTheCursorWithinTheDataRowsWhileBrowsing) {
  for (int i = 0; i < 20; ++i) gravar("R" + std::to_string(i));
  mostrar();
  ASSERT_EQ(grade->RowCount(), 21);
  const int maximo = grade->verticalScrollBar()->maximum();
  ASSERT_GT(maximo, 0);
  const struct {
    int codigo, posicao, linha;
  } casos[] = {
      {SB_BOTTOM, 0, 20},       {SB_TOP, 0, 1},
      {SB_LINEDOWN, 0, 2},      {SB_LINEUP, 0, 1},
      {SB_LINEUP, 0, 1},        {SB_THUMBPOSITION, maximo, 20},
      {SB_THUMBPOSITION, 0, 1}, {SB_THUMBPOSITION, maximo / 2, maximo / 2 * 21 / maximo},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.codigo) + "/" + std::to_string(caso.posicao));
    grade->WMVScroll(caso.codigo, caso.posicao);
    EXPECT_EQ(grade->Row(), caso.linha);
  }
  // Not while a row is edited.
  const int antes = grade->Row();
  ds.Edit();
  grade->WMVScroll(SB_BOTTOM, 0);
  EXPECT_EQ(grade->Row(), antes);
  ds.Cancel();
}

// With RetanguloMemo set the memo stays at that place on the form and is visible in browse too.
// Its text follows the cursor, and loading it must not mark the row as changed.
TEST_F(QWGridEditEditoresGui, AFixedMemoShowsTheMemoOfTheCurrentRow) {
  outro.Open(false);
  for (const char* obs : {"primeira", "segunda"}) {
    outro.Insert();
    outro.SV("Obs", std::string(obs));
    outro.Post();
  }
  outro.Close();
  grade->RetanguloMemo = QRect(10, 250, 300, 40);
  mostrar();
  EXPECT_FALSE(grade->MemoGrid->isHidden());
  EXPECT_EQ(grade->MemoGrid->geometry(), QRect(10, 250, 300, 40));
  EXPECT_EQ(grade->MemoGrid->Texto(), "primeira");
  tecla(Qt::Key_Down);
  EXPECT_EQ(grade->MemoGrid->Texto(), "segunda");
  EXPECT_FALSE(grade->EdicaoAlterada);
}

}  // namespace
