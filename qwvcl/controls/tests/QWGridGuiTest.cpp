// The read-only list on a real window over real record files: the column
// map, rows read when painted, the recount after another program's write,
// the keys, column drags, marks, the incremental search and the popup's
// refusals.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/files/Retry.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/tests/ControlesTeste.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"
#include "qwvcl/report/ui/SelColExcel.h"
#include "tests/GuiTestSupport.h"

using cursorteste::erroDe;

namespace {

// TBLista: Nome (index "Nome"), Codigo (key), Valor, Obs (memo), Mes (three
// elements), Oculto (not listed) and Fora (list order -1).
void montarLista(QWTable& t) {
  // CamposDef keeps the order of these Add calls, and the tests address fields by that position:
  // Nome is 0, Codigo 1, Valor 2, Obs 3 and Mes 4. Inserting a field in the middle shifts the
  // numbers they expect.
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Nome");
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
  t.CamposDef.Add().setNome("Valor").setTipo(qwMoeda).setTamanho(8).setRequerido(false).setTitulo("Valor");
  t.CamposDef.Add().setNome("Obs").setTipo(qwHiperTexto).setRequerido(false).setTitulo("Obs");
  // One field with three elements takes three list columns, and the title is split at the
  // semicolons, one part per element.
  t.CamposDef.Add().setNome("Mes").setTipo(qwTexto).setTamanho(5).setElementos(3).setRequerido(false).setTitulo(
      "Jan;Fev;Mar");
  t.CamposDef.Add().setNome("Oculto").setTipo(qwTexto).setTamanho(5).setRequerido(false).setConsulta(false);
  t.CamposDef.Add().setNome("Fora").setTipo(qwTexto).setTamanho(5).setRequerido(false).setConsOrdem({-1});
  t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1);
  t.setArquivo("LISTA");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Lista";
  t.Loaded();
}

// Two table objects describe the same file in one temporary folder. The grid reads through ds,
// while the tests write through outro, so new records reach the grid by way of the file and not
// through its own data source.
class QWGridGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Waits between retries return at once, so a busy file costs the tests no time.
    plat::setSleepFunction([](int) {});
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.DiretorioPrincipal = dir.pathWithSlash();
    // Nothing blocks on a dialog: the text is kept, the default button is taken as the answer, and
    // TearDown reports each kept text as a failure.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
    plat::ui::setBeepHandler([] {});
    // montar is virtual and called from SetUp, not from a constructor, so a derived fixture can
    // supply its own table layout. Both tables must get the same one because they share the file.
    montar(t);
    montar(tOutro);
    ds.SetTabela(&t);
    outro.SetTabela(&tOutro);
    grade = new QWGrid(&janela);  // owned by the window
    grade->setObjectName("Grade");
    grade->SetQWDS(&ds);
    // The hook keeps the text of each painted cell. Its key is row first, then column, the reverse
    // of CellRect and celula.
    grade->OnDrawGridCell = [this](int r, int c, uint32_t&, uint32_t&, bool&, QWDataSource*, std::string& s) {
      celulas[{r, c}] = s;
    };
  }
  void TearDown() override {
    for (const auto& m : mensagens) ADD_FAILURE() << "message shown: " << m;
    // The handlers below are global and hold pointers into this fixture or into a test's locals,
    // so they are taken out before those objects go away.
    ds.Close();
    vg.OnRelatorio = nullptr;
    plat::ui::setMessageHandler({});
    plat::ui::setBeepHandler({});
    plat::setSleepFunction(nullptr);
  }
  virtual void montar(QWTable& tabela) { montarLista(tabela); }

  // The source is opened and closed around each record, so outro holds no file open while the grid
  // reads. An empty obs leaves the memo field untouched.
  void gravar(const std::string& nome, const std::string& obs = {}) {
    outro.Open(false);
    outro.Insert();
    outro.SV("Nome", nome);
    if (!obs.empty()) outro.SV("Obs", obs);
    outro.Post();
    outro.Close();
  }
  // The window room for the title and `linhas` rows plus the search box.
  void mostrar(int linhas = 10) {
    // Title and data rows are 18 pixels high and the search box 21. For 5 rows that is 6 * 18 + 21
    // = 129, plus the frame's top and bottom edges.
    janela.resize(1500, 21 + 2 * grade->frameWidth() + (linhas + 1) * 18);
    janela.show();
    // A widget receives the keyboard focus only in an active window, so the window is activated
    // and its events handled before the grid asks for focus.
    QApplication::setActiveWindow(&janela);
    QApplication::processEvents();
    grade->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    pintar();
  }
  // Whatever the last paint asked for, then one whole paint.
  void pintar() {
    // Pending paints are drained before the map is cleared, so it ends up with the cells of one
    // paint only. repaint() works synchronously, hence celulas is filled on return.
    QApplication::processEvents();
    celulas.clear();
    grade->viewport()->repaint();
  }
  void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(grade, k, m);
    pintar();
  }
  // Column first, then row, in viewport coordinates; row 0 is the title.
  QPoint celula(int c, int r) { return grade->CellRect(c, r).center(); }

  // Members are destroyed in reverse order: the window and its grid go first, then the data
  // sources, then the tables, and the folder last. Keep this order when adding members.
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::vector<std::string> mensagens;
  QWTable t{"TBLista"}, tOutro{"TBLista"};
  QWDataSource ds{"DS"}, outro{"DSOutro"};
  QWidget janela;
  QWGrid* grade = nullptr;
  std::map<std::pair<int, int>, std::string> celulas;  // row, column -> text painted
};

TEST_F(QWGridGui, EmptyViewShowsTitleAndOneEmptyRow) {
  mostrar();
  // The title counts as a row, so a view with n records has n + 1 rows, and an empty one still has
  // 2.
  EXPECT_EQ(grade->RowCount(), 2);
  // at() throws for a cell that was not painted, so this also proves that the blank row was drawn.
  EXPECT_EQ(celulas.at({1, 0}), "");
  EXPECT_EQ(grade->CaixaBusca()->isVisible(), false);
}

TEST_F(QWGridGui, ColumnMapFollowsListOrderAndElements) {
  gravar("ANA");
  mostrar();
  // Nome, Codigo, Valor, Obs and the three months; Oculto and Fora never.
  ASSERT_EQ(grade->ColCount(), 7);
  // One entry per column. Mes is field 4 and fills columns 4, 5 and 6 with elements 0, 1 and 2;
  // only Codigo and Valor count as numeric.
  const int campos[] = {0, 1, 2, 3, 4, 4, 4}, elementos[] = {0, 0, 0, 0, 0, 1, 2}, numericas[] = {0, 1, 1, 0, 0, 0, 0};
  for (int c = 0; c < 7; ++c) {
    EXPECT_EQ(grade->ColCampo[c], campos[c]) << c;
    EXPECT_EQ(grade->ColElemento[c], elementos[c]) << c;
    EXPECT_EQ(grade->ColNumerica[c], numericas[c]) << c;
  }
  EXPECT_EQ(grade->AjustaColunas(4), "Jan");
  EXPECT_EQ(grade->AjustaColunas(5), "Fev");
  EXPECT_EQ(grade->AjustaColunas(6), "Mar");
  EXPECT_EQ(grade->AjustaColunas(1), "C\u00f3digo");
  // The user widens February: every month follows at the next title paint,
  // and the field keeps the width.
  grade->SetColWidths(5, 140);
  pintar();
  EXPECT_EQ(grade->ColWidths(4), 140);
  EXPECT_EQ(grade->ColWidths(6), 140);
  EXPECT_EQ(t.CamposDef[4].LarguraColunaLista, 140);
  EXPECT_FALSE(grade->LayoutAlterado) << "not sized by the mouse";
}

TEST_F(QWGridGui, MoreThan250ColumnsAreRefused) {
  // The two sides of the limit: 250 one-element fields still fit, one more is refused.
  for (int n : {250, 251}) {
    QWTable larga("TBLarga");
    for (int i = 0; i < n; ++i) larga.CamposDef.Add().setNome("C" + std::to_string(i)).setTipo(qwCodigoChar);
    larga.setArquivo("LARGA");
    larga.Loaded();
    QWDataSource dsLarga("DSLarga");
    dsLarga.SetTabela(&larga);
    QWGrid g;
    g.SetQWDS(&dsLarga);
    // The grid has no window and is never painted, so asking for a title is what builds the column
    // map here. erroDe gives the error's text, or an empty one when the call succeeds.
    const std::string erro = erroDe([&] { g.AjustaColunas(0); });
    EXPECT_EQ(erro, n == 250 ? "" : "Muitas colunas para consulta em QWGrid") << n;
    if (n == 250) {
      EXPECT_EQ(g.ColCount(), 250);
    }
  }
}

TEST_F(QWGridGui, MemoShowsItsFirstLineUnlessItBeginsWithABreak) {
  gravar("ANA", "primeira\r\nsegunda");
  gravar("BIA", "\r\nsegunda");
  gravar("CAIO", "uma");
  mostrar();
  // The dots are added even to a memo of one line, as "uma..." shows. In the second record the
  // break stands at position 0, and then the text is not cut at all.
  EXPECT_EQ(celulas.at({1, 3}), "primeira...");
  EXPECT_EQ(celulas.at({2, 3}), "\r\nsegunda...");
  EXPECT_EQ(celulas.at({3, 3}), "uma...");
  EXPECT_EQ(celulas.at({1, 0}), "ANA");
  EXPECT_EQ(celulas.at({3, 0}), "CAIO");
  // The lookup label shows the whole memo of the current cell.
  QLabel rotulo(&janela), continua(&janela);
  rotulo.resize(300, 40);
  grade->QWLKLabel = &rotulo;
  grade->QWLKLabelContinua = &continua;
  grade->SetQWLK(true);
  // Column 3 is Obs. The label follows the current cell when the grid paints, so each change of
  // column or label size needs a pintar before the check.
  grade->SetCol(3);
  pintar();
  EXPECT_EQ(rotulo.text().toStdString(), "primeira\r\nsegunda");
  EXPECT_FALSE(continua.isVisibleTo(&janela)) << "two lines fit in 40 pixels";
  // A label too low for its text shows the continuation mark at its right end.
  rotulo.setGeometry(10, 300, 50, 10);
  grade->InvalidateCell(3, 1);
  pintar();
  EXPECT_TRUE(continua.isVisibleTo(&janela));
  // The mark starts 12 pixels left of the label's right edge: 10 + 50 - 12 = 48.
  EXPECT_EQ(continua.x(), 10 + 50 - 12);
  // Off, or on a plain field, the label is emptied.
  grade->SetCol(0);
  pintar();
  EXPECT_EQ(rotulo.text().toStdString(), "");
  EXPECT_FALSE(continua.isVisibleTo(&janela));
}

TEST_F(QWGridGui, KeysMoveOverRecordsAndCtrlUpDownDoNothing) {
  for (int i = 0; i < 20; ++i) gravar("P" + std::to_string(100 + i));
  mostrar(5);
  ASSERT_EQ(grade->RowCount(), 21);
  const int v = grade->VisibleRowCount();
  ASSERT_EQ(v, 5);
  // The steps run in sequence, each from the row the last one left, starting at row 1. A page is
  // the 5 visible rows: PageUp goes from 20 to 15 and PageDown back to 20. Moves past the first or
  // last record stay where they are.
  struct Caso {
    Qt::Key k;
    Qt::KeyboardModifiers m;
    int linha;
  } casos[] = {{Qt::Key_Down, Qt::NoModifier, 2},      {Qt::Key_Down, Qt::ControlModifier, 2},
               {Qt::Key_Up, Qt::ControlModifier, 2},   {Qt::Key_End, Qt::ControlModifier, 20},
               {Qt::Key_Down, Qt::NoModifier, 20},     {Qt::Key_PageUp, Qt::NoModifier, 15},
               {Qt::Key_PageDown, Qt::NoModifier, 20}, {Qt::Key_Home, Qt::ControlModifier, 1},
               {Qt::Key_Up, Qt::NoModifier, 1},        {Qt::Key_PageUp, Qt::NoModifier, 1}};
  for (const auto& c : casos) {
    tecla(c.k, c.m);
    EXPECT_EQ(grade->Row(), c.linha) << c.k << " " << c.m;
  }
  // Plain Home and End go over the columns.
  tecla(Qt::Key_End);
  EXPECT_EQ(grade->Col(), 6);
  tecla(Qt::Key_Home);
  EXPECT_EQ(grade->Col(), 0);
}

TEST_F(QWGridGui, ScrollBarMovesTheCursor) {
  for (int i = 0; i < 20; ++i) gravar("P" + std::to_string(100 + i));
  mostrar(5);
  QScrollBar* v = grade->verticalScrollBar();
  const int maximo = v->maximum();
  ASSERT_GT(maximo, 0);
  v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(grade->Row(), 2);
  v->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(grade->Row(), 20);
  // A page step is 5 rows, so 20 becomes 15.
  v->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(grade->Row(), 15);
  v->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(grade->Row(), 1);
  // The thumb maps its share of the range onto the rows, within 1 .. 20.
  for (int pos : {0, maximo / 2, maximo}) {
    grade->WMVScroll(SB_THUMBTRACK, pos);
    // The share of the range is multiplied by the 21 rows, title included, and cut to an integer.
    // Position 0 gives 0, raised to 1; the maximum gives 21, lowered to 20; the middle gives at
    // most 10.
    EXPECT_EQ(grade->Row(), std::clamp(static_cast<int>(static_cast<double>(pos) / maximo * 21), 1, 20)) << pos;
  }
}

TEST_F(QWGridGui, PaintingReadsEachShownRecordOnce) {
  for (int i = 0; i < 100; ++i) gravar("P" + std::to_string(100 + i));
  mostrar(30);
  ASSERT_EQ(grade->VisibleRowCount(), 30);
  int leituras = 0;
  // Set after the first paint, so opening and counting stay out of the number; whatever pintar
  // reads before its repaint would still show up in it.
  ds.AfterRead = [&](QWDataSource*) { ++leituras; };
  pintar();
  int mostradas = 0;
  // CellRect is empty for a row that is not on screen, so this counts the shown rows out of the
  // 100.
  for (int r = 1; r < grade->RowCount(); ++r) mostradas += grade->CellRect(0, r).isEmpty() ? 0 : 1;
  EXPECT_EQ(mostradas, 30);
  EXPECT_EQ(leituras, 30);
  // P100 is in row 1, so row r shows the number 99 + r.
  EXPECT_EQ(celulas.at({30, 0}), "P129");
  EXPECT_EQ(ds.Reindexacoes(), 0);
}

TEST_F(QWGridGui, ColumnDragsRewriteTheListOrder) {
  gravar("ANA");
  mostrar();
  // Drags a title cell from one column to another. The final pintar lets the grid paint its titles
  // with the new order before the checks.
  auto arrastar = [&](int de, int para) {
    QTest::mousePress(grade->viewport(), Qt::LeftButton, {}, celula(de, 0));
    QTest::mouseMove(grade->viewport(), celula(para, 0));
    QTest::mouseRelease(grade->viewport(), Qt::LeftButton, {}, celula(para, 0));
    pintar();
  };
  // The middle month cannot leave its field.
  arrastar(5, 1);
  EXPECT_EQ(grade->ColCampo[5], 4);
  EXPECT_EQ(t.CamposDef[4].getConsOrdem().Ordem, 4);
  EXPECT_FALSE(grade->LayoutAlterado);
  // Nome dropped on Valor: Codigo and Valor move up, Nome after them.
  arrastar(0, 2);
  EXPECT_TRUE(grade->LayoutAlterado);
  EXPECT_EQ(t.CamposDef[0].getConsOrdem().Ordem, 2);
  EXPECT_EQ(t.CamposDef[1].getConsOrdem().Ordem, 0);
  EXPECT_EQ(t.CamposDef[2].getConsOrdem().Ordem, 1);
  // The map follows the new order, but field numbers do not change: column 0 now shows field 1,
  // Codigo, and column 2 shows field 0, Nome.
  EXPECT_EQ(grade->ColCampo[0], 1);
  EXPECT_EQ(grade->ColCampo[2], 0);
  // The last month may go: left to the front.
  arrastar(6, 0);
  // The order belongs to the field and not to an element, so dragging one month changes the
  // position of Mes itself.
  EXPECT_EQ(t.CamposDef[4].getConsOrdem().Ordem, 0);
  EXPECT_EQ(grade->ColCampo[0], 4);
}

TEST_F(QWGridGui, MarkColumnFlipsOneRecordOrAll) {
  gravar("ANA");
  gravar("BIA");
  gravar("CAIO");
  grade->Marcacao = true;
  // Entries count from 0, so 1 marks the record in row 2. The 7 lies beyond the last entry and is
  // ignored.
  grade->PreMarcados = {1, 7};
  grade->QtdPreMarcados = 2;
  mostrar();
  // Marcados is as long as RowCount: three records plus one. The record in row r uses entry r - 1,
  // which is why the click on row 3 below flips entry 2.
  ASSERT_EQ(grade->QtdMarcados, 4);
  EXPECT_EQ(grade->Marcados, (std::vector<int16_t>{0, 1, 0, 0}));
  EXPECT_EQ(grade->FixedCols(), 1);
  EXPECT_EQ(grade->ColWidths(0), 16);
  // Title cell with entry 0 unmarked: everything marked; then cleared.
  QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, celula(0, 0));
  EXPECT_EQ(grade->Marcados, (std::vector<int16_t>{1, 1, 1, 1}));
  QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, celula(0, 0));
  EXPECT_EQ(grade->Marcados, (std::vector<int16_t>{0, 0, 0, 0}));
  // A data row's mark column flips its record; Space on the current row too.
  QTest::mouseClick(grade->viewport(), Qt::LeftButton, {}, celula(0, 3));
  EXPECT_EQ(grade->Marcados, (std::vector<int16_t>{0, 0, 1, 0}));
  EXPECT_EQ(grade->Row(), 3);
  tecla(Qt::Key_Space);
  EXPECT_EQ(grade->Marcados, (std::vector<int16_t>{0, 0, 0, 0}));
  // With marking on, Space is taken as the mark key and does not enter the search text.
  EXPECT_EQ(grade->BuscaTexto(), "");
}

TEST_F(QWGridGui, TypingSearchesByTheKeyFieldAndShowsTheSearchBox) {
  for (const char* n : {"ANA", "BETO", "CARLA", "CAIO", "DORA"}) gravar(n);
  mostrar();
  grade->SetCol(3);
  // No index is chosen, so the digit is looked up in the key field. The codes are numbered from 1
  // in order of insertion, which puts code 4 in row 4, and the cursor leaves the memo column.
  QTest::keyClicks(grade, "4");
  EXPECT_EQ(grade->BuscaTexto(), "4");
  EXPECT_EQ(grade->Row(), 4);
  EXPECT_EQ(grade->Col(), 1) << "the key field's column";
  ASSERT_NE(grade->CaixaBusca(), nullptr);
  EXPECT_TRUE(grade->CaixaBusca()->isVisible());
  EXPECT_EQ(grade->CaixaBusca()->text().toStdString(), "4");
  // The box lies directly under the grid, 3 pixels narrower, in the room that mostrar left for it.
  EXPECT_EQ(grade->CaixaBusca()->geometry(), QRect(grade->x(), grade->y() + grade->height(), grade->width() - 3, 21));
  EXPECT_EQ(grade->UltimoIndice, "-1");
  // Emptying the text first makes "2" a new search; without it the text would become "42".
  QTest::keyClick(grade, Qt::Key_Backspace);
  QTest::keyClicks(grade, "2");
  EXPECT_EQ(grade->BuscaTexto(), "2");
  EXPECT_EQ(grade->Row(), 2);
  // The timer's first tick only clears the pending mark; the second ends it.
  grade->OnTimer1();
  EXPECT_EQ(grade->BuscaTexto(), "2");
  grade->OnTimer1();
  EXPECT_EQ(grade->BuscaTexto(), "");
  EXPECT_FALSE(grade->CaixaBusca()->isVisible());
  // Leaving the grid takes the box and the timer away.
  QLineEdit fora(&janela);
  fora.show();
  // Moving the focus to another widget of the same window is what makes the grid give up its
  // search.
  fora.setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(grade->CaixaBusca(), nullptr);
  EXPECT_EQ(grade->TimerBusca(), nullptr);
}

TEST_F(QWGridGui, TypingWithAnIndexFollowsTheSearchToTheIndexColumn) {
  for (const char* n : {"ANA", "BETO", "CARLA", "CAIO", "DORA"}) gravar(n);
  ds.SetIndiceNome("Nome");
  mostrar();
  grade->SetCol(2);
  QTest::keyClicks(grade, "CA");
  EXPECT_EQ(grade->BuscaTexto(), "CA");
  // The row is wherever the data source's nearest search left it.
  EXPECT_EQ(grade->Row(), ds.PosicaoAtual() + 1);
  EXPECT_EQ(grade->Col(), 0) << "the index's first field";
  EXPECT_TRUE(grade->CaixaBusca()->isVisible());
}

// The same fixture over a table with one field, no index and no key field, which leaves a typed
// letter nothing to search by.
class QWGridSemChaveGui : public QWGridGui {
 protected:
  void montar(QWTable& t) override {
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
    t.setArquivo("SEMCHAVE");
    t.Loaded();
  }
};

TEST_F(QWGridSemChaveGui, TypingWithoutIndexOrKeyFieldSearchesNothing) {
  for (const char* n : {"ANA", "BETO", "CARLA"}) gravar(n);
  mostrar();
  // Row 2 rather than the starting row, so a search that jumped to the top would be noticed.
  grade->SetRow(2);
  QTest::keyClicks(grade, "C");
  EXPECT_EQ(grade->BuscaTexto(), "");
  EXPECT_FALSE(grade->CaixaBusca()->isVisible());
  EXPECT_EQ(grade->Row(), 2);
}

TEST_F(QWGridGui, PopupCommandsRefuseWhatTheyCannotDo) {
  mostrar();
  ASSERT_NE(grade->MenuPopup(), nullptr);
  ASSERT_EQ(grade->MenuPopup()->actions().size(), 2);
  EXPECT_EQ(grade->MenuPopup()->actions()[0]->text().toStdString(), "E&xportar para Excel");
  EXPECT_EQ(grade->MenuPopup()->actions()[1]->objectName().toStdString(), "TRelatorio1");
  // The view is still empty here; both commands check for records before doing anything else
  // visible.
  EXPECT_EQ(erroDe([&] { grade->EventoExportaExcel(); }), "N\u00e3o h\u00e1 registros para exporta\u00e7\u00e3o.");
  EXPECT_EQ(erroDe([&] { grade->EventoRelatorio(); }), "N\u00e3o h\u00e1 registros para relat\u00f3rio.");
  gravar("ANA");
  QWDataSource* recebido = nullptr;
  vg.OnRelatorio = [&](QWDataSource* d) { recebido = d; };
  // The record came in through outro with no pintar in between, so the command must notice it
  // without a repaint. The handler gets the grid's own data source, not a copy.
  grade->EventoRelatorio();
  EXPECT_EQ(recebido, &ds);
  // With a record present, only the state is left as a reason to refuse the export.
  ds.SetState(qwEdit);
  EXPECT_EQ(erroDe([&] { grade->EventoExportaExcel(); }),
            "Para uso desta op\u00e7\u00e3o estado do grid deve ser qwBrowse.");
  ds.SetState(qwBrowse);
  QWGrid solta;
  // The message names the grid by its object name, so one is set.
  solta.setObjectName("Solta");
  EXPECT_EQ(erroDe([&] { solta.EventoRelatorio(); }), "Falta infomar 'QWDataSource' e ou 'Tabela' em 'Solta'.");
}

TEST_F(QWGridGui, ExportWalksAPrivateCopyOfTheView) {
  for (const char* n : {"ANA", "BETO", "CARLA"}) gravar(n);
  mostrar();
  tecla(Qt::Key_Down);
  const int posicao = ds.PosicaoAtual();
  // -1 tells a dialog that never opened from one that offered an empty list; the check for more
  // than 0 fails for both.
  int oferecidos = -1;
  // Registered before the export starts, because the modal dialog holds up EventoExportaExcel
  // until something closes it.
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* d = dynamic_cast<TSelColExcel1*>(w);
    ASSERT_NE(d, nullptr);
    oferecidos = d->CheckListBox1->count();
    d->BitBtn3->click();  // the user gives up
  });
  grade->EventoExportaExcel();
  EXPECT_GT(oferecidos, 0);
  EXPECT_EQ(ds.PosicaoAtual(), posicao);
  EXPECT_EQ(grade->Row(), 2);
  // The grid's own hold on the file must go first. outro is already closed, so a file that is
  // still busy afterwards can only mean that the export left its copy open.
  grade->FechaDB();  // the count before the export opened the grid's own
  EXPECT_TRUE(cursorteste::livreParaGravar(dir / "LISTA.QD")) << "the copy was closed";
}

class QWGridLookupGui : public QWGridGui {
 protected:
  void SetUp() override {
    // Built before the base SetUp, because that calls montar, which links the lookup field to this
    // table.
    controlesteste::montarCidade(cidade);
    QWGridGui::SetUp();
  }
  void montar(QWTable& t) override {
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
    t.CamposDef.Add()
        .setNome("Cidade")
        .setTipo(qwCodigoLong)
        .setTitulo("Cidade")
        .setRequerido(false)
        .setLKTabela(&cidade)
        .setLKCampo("Codigo")
        .setLKCamposRetorno("Uf;Nome");
    t.setArquivo("MORADOR");
    t.Loaded();
  }
  QWTable cidade{"TBCidade"};
};

TEST_F(QWGridLookupGui, LabelShowsTheLookupReturnFieldsOfTheCurrentCell) {
  QWDataSource dc("DSCidade");
  dc.SetTabela(&cidade);
  dc.Open(false);
  dc.Insert();
  dc.SV("Uf", std::string("SC"));
  dc.SV("Nome", std::string("Lages"));
  dc.Post();
  dc.Close();
  outro.Open(false);
  outro.Insert();
  outro.SV("Nome", std::string("ANA"));
  // The link is to the city's Codigo. The city was posted without setting it, and as the first
  // record it is expected to have number 1.
  outro.SV("Cidade", 1);
  outro.Post();
  outro.Close();
  QLabel rotulo(&janela);
  rotulo.resize(300, 40);
  grade->QWLKLabel = &rotulo;
  grade->SetQWLK(true);
  mostrar();
  grade->SetCol(1);
  pintar();
  // Return fields appear in the order given to setLKCamposRetorno, each followed by two spaces,
  // the last one included.
  EXPECT_EQ(rotulo.text().toStdString(), "SC  Lages  ");
  // The current cell is still the lookup field, so only the switch can have emptied the label.
  grade->SetQWLK(false);
  pintar();
  EXPECT_EQ(rotulo.text().toStdString(), "");
}

// Another program appends while the list is open.
class QWGridProc : public QWGridGui {
 protected:
  // As the other program has it: without the memos.
  void montar(QWTable& t) override { edicaoteste::montarCliente(t, false); }
  int numero = 0;
  // Hides the base version, since this table has no Obs and its Numero needs a value: 1 for the
  // first record, 2 for the second.
  void gravar(const std::string& nome) {
    outro.Open(false);
    outro.Insert();
    outro.SV("Nome", nome);
    outro.SV("Numero", ++numero);
    outro.Post();
    outro.Close();
  }
};

TEST_F(QWGridProc, AnotherProgramsAppendIsCountedAtTheNextRow) {
  gravar("ANA");
  gravar("BIA");
  grade->Marcacao = true;
  grade->PreMarcados = {2};
  grade->QtdPreMarcados = 1;
  mostrar();
  ASSERT_EQ(grade->RowCount(), 3);
  ASSERT_EQ(grade->QtdMarcados, 3);
  // Marked by hand, so it is not in PreMarcados. If the recount rebuilt the marks from that list,
  // this one would be lost.
  grade->Marcados[1] = 1;
  // A separate process does the writing, so the grid can learn of the new record only from the
  // file.
  vorn_test::HelperProcess ajudante(VORN_EDICAO_AJUDANTE);
  ASSERT_EQ(ajudante.send("pasta " + dir.pathWithSlash()), "ok");
  // The reply is awaited before painting, so the record is already in the file when the grid
  // looks.
  ASSERT_EQ(ajudante.send("incluir 1 100"), "ok");
  pintar();
  EXPECT_EQ(grade->RowCount(), 4);
  // The marks were {0, 1, 1}; the recount adds an unmarked entry at the end and keeps the others.
  EXPECT_EQ(grade->Marcados, (std::vector<int16_t>{0, 1, 1, 0}));
  // The paint that finds the new record also shows it, with no second one needed.
  EXPECT_EQ(celulas.at({3, 1}), "P100");
}

}  // namespace
