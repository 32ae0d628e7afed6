// The editable grid on a real window over real record files: the column
// map, the rows around a new record, the master/detail binding, the popup
// menu and the owner form's tag, the commands' refusals, the browse list and
// the save session held by a second process.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/EAbort.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/QWGridEdit.h"
#include "qwvcl/controls/QWGridEditores.h"
#include "qwvcl/controls/TLista.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "tests/GuiTestSupport.h"

namespace {

// TBCidade: Codigo (key), Uf, Nome; the lookup table of Item's Cidade.
void montarCidade(QWTable& t) {
  // The titles Estado and Município are what the lookup return columns show in parentheses, in
  // place of the field names.
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.CamposDef.Add().setNome("Uf").setTipo(qwUF).setRequerido(false).setTitulo("Estado");
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Munic\u00edpio");
  t.setArquivo("CIDADE");
  t.setCampoChave("Codigo");
  t.Loaded();
}

// TBItem: the detail rows of a master (Mestre holds its record number + 1).
void montarItem(QWTable& t, QWTable& cidade) {
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Nome");
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
  t.CamposDef.Add().setNome("Mestre").setTipo(qwCodigoLong).setRequerido(false).setTitulo("Mestre");
  // One field with three elements; the title holds one name per element, split at the semicolons.
  t.CamposDef.Add().setNome("Mes").setTipo(qwTexto).setTamanho(5).setElementos(3).setRequerido(false).setTitulo(
      "Jan;Fev;Mar");
  t.CamposDef.Add().setNome("Obs").setTipo(qwHiperTexto).setRequerido(false).setTitulo("Obs");
  t.CamposDef.Add()
      .setNome("Tipo")
      .setTipo(qwCaractere)
      .setRequerido(false)
      .setTitulo("Tipo")
      .setOpcoes({"Combo", "1", "Um", "2", "Dois"});
  t.CamposDef.Add()
      .setNome("Cidade")
      .setTipo(qwCodigoLong)
      .setTitulo("Cidade")
      .setRequerido(false)
      .setLKTabela(&cidade)
      .setLKCampo("Codigo")
      .setLKCamposRetorno("Uf;Nome");
  // Large enough to exceed the grid's column limit when listed twice, which makes 250 columns.
  t.CamposDef.Add().setNome("Muitos").setTipo(qwTexto).setTamanho(2).setElementos(125).setRequerido(false);
  // Lets the grid bind the detail by a key range. Without an index name it uses a filter on Mestre
  // instead.
  t.IndicesDef.Add().setNome("PorMestre").setCampos("Mestre").setChave(false).setIDIndice(1);
  t.setArquivo("ITEM");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Itens";
  t.Exclusao = true;
  t.Loaded();
}

// The first master saved gets number 1, the value its detail rows carry in Mestre; 0 there means
// no master.
void montarMestre(QWTable& t) {
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.setArquivo("MESTRE");
  t.setCampoChave("Codigo");
  t.NomeOpcao = "Mestres";
  t.Loaded();
}

// Counts the one-second waits. It is outside the fixture because the sleep hook is a lambda
// without captures and cannot reach members.
int esperas = 0;

// Drives the grid through ds and writes or checks through outro, which has its own table over the
// same ITEM file; dm is the master. The draw event copies each cell's text into celulas, so tests
// compare what was painted instead of reading pixels.
class QWGridEditGui : public ::testing::Test {
 protected:
  void SetUp() override {
    esperas = 0;
    plat::setSleepFunction([](int ms) {
      // Shorter waits are skipped without being counted, so esperas gives the pauses between tries
      // for the save session.
      if (ms == 1000) ++esperas;
    });
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.DiretorioPrincipal = dir.pathWithSlash();
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
    plat::ui::setBeepHandler([this] { ++bips; });
    montarCidade(cidade);
    montarItem(t, cidade);
    montarItem(tOutro, cidade);
    montarMestre(tm);
    ds.SetTabela(&t);
    outro.SetTabela(&tOutro);
    dm.SetTabela(&tm);
    f.setObjectName("F");
    f.resize(900, 400);
    f.ligar(ds);
    f.ligar(dm);
    grade = novaGrade("grid1", ds);
  }
  void TearDown() override {
    // Both grids go before the form and the sources. A test that deletes one itself must set its
    // pointer to null, or it would be deleted twice here.
    delete grade2;
    delete grade;
    vg.EncerraSessaoBD();
    plat::ui::setMessageHandler({});
    plat::ui::setBeepHandler({});
    plat::setSleepFunction(nullptr);
  }
  QWGridEdit* novaGrade(const std::string& nome, QWDataSource& fonte) {
    auto* g = new QWGridEdit(&f);
    g->setObjectName(QString::fromStdString(nome));
    g->Name = nome;
    g->setGeometry(0, 0, 860, 200);
    g->SetQWDS(&fonte);
    g->OnDrawGridCell = [this, g](int r, int c, uint32_t&, uint32_t&, bool&, QWDataSource*, std::string& s) {
      // The comparison runs at draw time, because grade is assigned only after this function
      // returns. Cells of a second grid are left out, as they would overwrite those with the same
      // row and column.
      if (g == grade) celulas[{r, c}] = s;
    };
    return g;
  }
  // Writes through the other source and closes it; mestre is the master's number, and 0 leaves the
  // row linked to none.
  void gravarItem(const std::string& nome, int mestre = 0) {
    outro.Open(false);
    outro.Insert();
    outro.SV("Nome", nome);
    outro.SV("Mestre", mestre);
    outro.Post();
    outro.Close();
  }
  // Uses a table and source of its own, so dm is neither opened nor moved and its hooks do not
  // run.
  void gravarMestre(const std::string& nome) {
    QWTable copia{"TBMestre"};
    montarMestre(copia);
    QWDataSource d("DSMestreOutro");
    d.SetTabela(&copia);
    d.Open(false);
    d.Insert();
    d.SV("Nome", nome);
    d.Post();
    d.Close();
  }
  // Does not open the data source: tests do that first when they need rows.
  void mostrar() {
    f.show();
    QApplication::setActiveWindow(&f);
    QApplication::processEvents();
    grade->setFocus(Qt::OtherFocusReason);
    pintar();
  }
  // Paints until a pass asks for no other.
  void pintar() {
    for (int i = 0; i < 4; ++i) {
      QApplication::processEvents();
      // Cleared before each pass, so the map holds just the cells of the last repaint and nothing
      // from an earlier layout.
      celulas.clear();
      grade->viewport()->repaint();
    }
  }
  // The texts of column c on rows 1 .. RowCount - 1.
  std::vector<std::string> coluna(int c) {
    std::vector<std::string> v;
    // A cell that was not painted reads as an empty text, so a row scrolled out of view looks the
    // same as a blank one.
    for (int r = 1; r < grade->RowCount(); ++r) v.push_back(celulas[{r, c}]);
    return v;
  }
  // Returns the message of the exception, or an empty text when nothing is thrown, so a test can
  // check for success with the same call.
  static std::string erroDe(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // Lists the visible actions in menu order by object name, with "-" for a separator.
  std::vector<std::string> itensVisiveis() {
    std::vector<std::string> v;
    for (QAction* a : grade->MenuGrid->actions())
      if (a->isVisible()) v.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    return v;
  }

  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::vector<std::string> mensagens;
  int bips = 0;
  QWTable cidade{"TBCidade"}, t{"TBItem"}, tOutro{"TBItem"}, tm{"TBMestre"};
  QWDataSource outro{"DSOutro"};
  QWDataSource ds{"DS", "F"}, dm{"DSMestre", "F"};
  QWFormulario f;  // after the data sources: the grids close them when they go
  QWGridEdit* grade = nullptr;
  QWGridEdit* grade2 = nullptr;
  std::map<std::pair<int, int>, std::string> celulas;
};

using QWGridEditMapaGui = QWGridEditGui;

// Mes has three elements and fills columns 1 to 3, numbered from 0 in ColElemento, so column 3 is
// element 2. Widening one of them is carried over to the others at the next title paint: if column
// 2 goes from 60 to 97, columns 1 and 3 follow.
TEST_F(QWGridEditMapaGui, ElementsGiveOneColumnEachAndShareAWidenedWidth) {
  mostrar();
  grade->SetColunas({"Mes"});
  pintar();
  ASSERT_EQ(grade->ColCount(), 4);
  EXPECT_EQ(grade->AjustaColunas(1), "Jan");
  EXPECT_EQ(grade->AjustaColunas(2), "Fev");
  EXPECT_EQ(grade->AjustaColunas(3), "Mar");
  EXPECT_EQ(grade->ColElemento[3], 2);
  EXPECT_TRUE(grade->ColElementoSeguinte[2]);
  const int padrao = grade->ColWidths(1);
  grade->SetColWidths(2, padrao + 37);
  mostrar();  // the next title paint
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(grade->ColWidths(c), padrao + 37) << c;
}

// The widths in the line go first to the field and then to its return fields: 50 for Cidade, 30
// for Uf, 90 for Nome. ColCampoLK holds the field's code in the lookup table and is -1 for the
// column of Cidade itself.
TEST_F(QWGridEditMapaGui, LookupReturnFieldsGetColumnsTitledInParenthesesWithTheLineWidths) {
  mostrar();
  grade->SetColunas({"Cidade;50;30;90"});
  ASSERT_EQ(grade->ColCount(), 4);
  const std::string titulos[] = {"Cidade", "(Estado)", "(Munic\u00edpio)"};
  const int larguras[] = {50, 30, 90};
  const int lk[] = {-1, cidade.CodCampoTabela("Uf"), cidade.CodCampoTabela("Nome")};
  for (int c = 1; c <= 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(grade->AjustaColunas(c), titulos[c - 1]);
    EXPECT_EQ(grade->ColWidths(c), larguras[c - 1]);
    EXPECT_EQ(grade->ColCampoLK[static_cast<std::size_t>(c)], lk[c - 1]);
    EXPECT_EQ(grade->ColLK[static_cast<std::size_t>(c)], c > 1);
  }
  // A return name that is no field of the lookup table: an empty column.
  QWTable outroItem{"TBItem2"};
  montarItem(outroItem, cidade);
  outroItem.CamposDef[outroItem.CodCampoTabela("Cidade")].setLKCamposRetorno("Uf;Nada");
  QWDataSource d2("DS2");
  d2.SetTabela(&outroItem);
  grade->SetQWDS(&d2);
  grade->SetColunas({"Cidade"});
  EXPECT_EQ(grade->ColCampoLK[3], -1);
  EXPECT_EQ(grade->AjustaColunas(3), "()");
  // The grid must let go of d2 here, because d2 and its table are destroyed at the end of this
  // test, before TearDown deletes the grid.
  grade->SetQWDS(&ds);
}

// The default is 8 pixels per character of the query size, plus 12 for a field with options, and a
// fixed 200 for the memo. The minimum of 20 applies to a given width as well: Mestre asks for 5
// and gets 20.
TEST_F(QWGridEditMapaGui, ALineWithOnlyANameGetsTheDefaultWidth) {
  mostrar();
  grade->SetColunas({"Nome", "Obs", "Tipo", "Mestre;5"});
  const int nome = 8 * t.CamposDef[t.CodCampoTabela("Nome")].getTamanhoNaConsulta();
  const int tipo = 8 * t.CamposDef[t.CodCampoTabela("Tipo")].getTamanhoNaConsulta() + 12;
  EXPECT_EQ(grade->ColWidths(1), std::max(nome, 20));
  EXPECT_EQ(grade->ColWidths(2), 200);
  EXPECT_EQ(grade->ColWidths(3), std::max(tipo, 20));
  EXPECT_EQ(grade->ColWidths(4), 20);  // never below 20
  EXPECT_TRUE(grade->ColNumerica[4]);
  EXPECT_FALSE(grade->ColNumerica[1]);
}

// A list is checked as a whole before it takes effect. Nome is valid in the first case, yet the
// unknown X refuses the list and getColunas still returns the earlier one.
TEST_F(QWGridEditMapaGui, RefusedColumnListsChangeNothing) {
  grade->SetColunas({"Nome", "Mestre"});
  const struct {
    std::vector<std::string> linhas;
    std::string erro;
  } casos[] = {
      {{"Nome", "X;10"}, "Campo='X' n\u00e3o encontrado em 'Colunas' de 'grid1'"},
      {{"Muitos", "Muitos"}, "Muitas colunas para edi\u00e7\u00e3o em QWGridEdit"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.erro);
    EXPECT_EQ(erroDe([&] { grade->SetColunas(caso.linhas); }), caso.erro);
    EXPECT_EQ(grade->getColunas(), (std::vector<std::string>{"Nome", "Mestre"}));
  }
  // 249 data columns fit.
  grade->SetColunas({"Muitos", "Nome", "Mestre;5;", "Mes"});
  // One indicator column, 125 for Muitos, one each for Nome and Mestre, and 3 for Mes: 131. The
  // trailing semicolon after the width of Mestre is accepted.
  EXPECT_EQ(grade->ColCount(), 1 + 125 + 2 + 3);
}

using QWGridEditInclusaoGui = QWGridEditGui;

// The new record is shown at the cursor and pushes the rows below it down: inserting at row 3
// gives A, B, blank, C, D, E. The first pass saves it and the second cancels, starting from the
// row the first one left.
TEST_F(QWGridEditInclusaoGui, ANewRecordTakesTheCurrentRowAndPostOrCancelSettleTheRows) {
  for (const char* nome : {"A", "B", "C", "D", "E"}) gravarItem(nome);
  grade->SetColunas({"Nome", "Mestre"});
  // No in-cell editor: the test writes the buffer itself.
  grade->CampoEditavel.fill(false);
  for (const bool grava : {true, false}) {
    SCOPED_TRACE(grava);
    ds.Open(false);
    ds.First();
    mostrar();
    grade->SetRow(3);
    pintar();
    // Titles plus five records in the first pass, six in the second. The new row then adds one,
    // giving 7 and 8.
    ASSERT_EQ(grade->RowCount(), grava ? 6 : 7);
    grade->EventoInclui();
    ASSERT_EQ(ds.estado(), qwInsert);
    pintar();
    const int antes = grava ? 5 : 6;
    EXPECT_EQ(grade->RowCount(), antes + 2);
    EXPECT_EQ(grade->Row(), 3);
    EXPECT_EQ(celulas[std::make_pair(3, 0)], "+");
    EXPECT_EQ(celulas[std::make_pair(3, 1)], "");
    const std::vector<std::string> esperado = grava ? std::vector<std::string>{"A", "B", "", "C", "D", "E"}
                                                    : std::vector<std::string>{"A", "B", "", "C", "D", "E", "NOVO"};
    EXPECT_EQ(coluna(1), esperado);
    ds.SV("Nome", std::string("NOVO"));
    pintar();
    EXPECT_EQ(celulas[std::make_pair(3, 1)], "NOVO");  // the buffer being typed
    if (grava) {
      grade->EventoGrava();
      pintar();
      EXPECT_EQ(ds.estado(), qwBrowse);
      EXPECT_EQ(grade->RowCount(), 7);
      // Once saved, the row leaves position 3 and appears last, the place its record has in the
      // view.
      EXPECT_EQ(coluna(1), (std::vector<std::string>{"A", "B", "C", "D", "E", "NOVO"}));
    } else {
      grade->EventoCancela();
      pintar();
      EXPECT_EQ(ds.estado(), qwBrowse);
      EXPECT_EQ(grade->RowCount(), 7);
      EXPECT_EQ(coluna(1), (std::vector<std::string>{"A", "B", "C", "D", "E", "NOVO"}));
    }
  }
  EXPECT_TRUE(mensagens.empty());
}

// Row 2 is painted from the buffer, so it shows BB before anything is written, while A and C are
// read from the file. Those reads must not move the record being edited, or the save would land on
// another one.
TEST_F(QWGridEditInclusaoGui, AnEditedRowShowsTheBufferWhileOtherRowsComeFromTheFile) {
  for (const char* nome : {"A", "B", "C"}) gravarItem(nome);
  grade->SetColunas({"Nome"});
  ds.Open(false);
  ds.First();
  mostrar();
  grade->SetRow(2);
  pintar();
  grade->EventoAltera();
  ASSERT_EQ(ds.estado(), qwEdit);
  ds.SV("Nome", std::string("BB"));
  pintar();
  EXPECT_EQ(coluna(1), (std::vector<std::string>{"A", "BB", "C"}));
  EXPECT_EQ(celulas[std::make_pair(2, 0)], "A");
  grade->EventoGrava();
  outro.Open(true);
  outro.First();
  outro.Next();
  EXPECT_EQ(outro.GT("Nome"), "BB");  // written at its own record, not a painted one
  outro.Close();
}

using QWGridEditPinturaGui = QWGridEditGui;

// The colour painted near the bottom right corner of a cell (away from its text).
QColor corCelula(QWGridEdit& g, int c, int r) {
  const QImage img = g.viewport()->grab().toImage();
  const QRect cel = g.CellRect(c, r);
  return img.pixelColor(cel.right() - 2, cel.bottom() - 2);
}

// Odd rows get the zebra colour and even rows the window colour, unless the cell event sets a
// background of its own. The cursor waits on row 4, where column 0 turns yellow, so the rows
// compared are not the current one.
TEST_F(QWGridEditPinturaGui, IndicatorZebrasAndTheCellEventsBackground) {
  for (const char* nome : {"A", "B", "C", "D"}) gravarItem(nome);
  grade->SetColunas({"Nome", "Mestre"});
  std::map<int, uint32_t> fundoPorLinha;
  // Replaces the fixture's event, which does not touch the background; it still fills celulas for
  // the indicator checks.
  grade->OnDrawGridCell = [&](int r, int c, uint32_t&, uint32_t& fundo, bool&, QWDataSource*, std::string& s) {
    celulas[{r, c}] = s;
    if (c == 2 && fundoPorLinha.count(r)) fundo = fundoPorLinha[r];
  };
  ds.Open(true);
  ds.First();
  mostrar();
  grade->SetRow(4);
  grade->Zebras = true;
  // Colours are held with red in the lowest byte, so 0x000000FF is painted as pure red,
  // QColor(255, 0, 0).
  fundoPorLinha = {{2, 0x000000FFu}, {3, QWGridEdit::corFigura}};
  pintar();
  const QColor janela = qwvcl::cores::corQt(cores::clWindow), info = qwvcl::cores::corQt(0x80000018);
  EXPECT_EQ(celulas[std::make_pair(4, 0)], ">");
  EXPECT_EQ(celulas[std::make_pair(1, 0)], " ");
  EXPECT_EQ(corCelula(*grade, 0, 4), QColor(255, 255, 0));  // clYellow
  const struct {
    int c, r;
    QColor cor;
  } casos[] = {
      {1, 1, info},               // odd row
      {1, 2, janela},             // even row
      {2, 2, QColor(255, 0, 0)},  // the event's background
      {2, 3, info},               // a picture asked for without one: the zebra
      {1, 3, info},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.c) + "," + std::to_string(caso.r));
    EXPECT_EQ(corCelula(*grade, caso.c, caso.r), caso.cor);
  }
  grade->Zebras = false;
  pintar();
  EXPECT_EQ(corCelula(*grade, 1, 1), janela);
}

// By default a memo cell shows its first line and "..." for the rest. With AutoSizeMemo the row
// grows to the lines of the text: two lines take twice the default height plus 1, so 20 becomes
// 41.
TEST_F(QWGridEditPinturaGui, MemosShowTheirFirstLineOrTheWholeTextInAGrownRow) {
  outro.Open(false);
  outro.Insert();
  outro.SV("Nome", std::string("A"));
  outro.SV("Obs", std::string("primeira\r\nsegunda"));
  outro.Post();
  outro.Close();
  grade->SetColunas({"Nome", "Obs"});
  ds.Open(true);
  ds.First();
  mostrar();
  EXPECT_EQ(celulas[std::make_pair(1, 2)], "primeira...");
  EXPECT_EQ(grade->RowHeights(1), grade->DefaultRowHeight());
  grade->AutoSizeMemo = true;
  pintar();
  EXPECT_EQ(celulas[std::make_pair(1, 2)], "primeira\r\nsegunda");
  EXPECT_EQ(grade->RowHeights(1), 2 * grade->DefaultRowHeight() + 1);
}

// An empty view keeps one blank row under the titles, so RowCount is 2 both with no record and
// with one; the text of the cell tells them apart.
TEST_F(QWGridEditPinturaGui, AnEmptyViewShowsOneEmptyRowAndTheFilesCloseAfterThePaint) {
  grade->SetColunas({"Nome"});
  ds.Open(true);
  mostrar();
  EXPECT_EQ(grade->RowCount(), 2);
  EXPECT_EQ(celulas[std::make_pair(1, 1)], "");
  gravarItem("A");
  // The row was written by another source, so the grid's source has to be refreshed before the
  // paint can show it.
  ds.Refresh(true);
  pintar();
  EXPECT_EQ(grade->RowCount(), 2);
  EXPECT_EQ(celulas[std::make_pair(1, 1)], "A");
  // The closing timer (350 ms) runs after each paint and closes the files.
  ASSERT_TRUE(grade->TimerFechamento()->isActive());
  EXPECT_EQ(grade->TimerFechamento()->interval(), 350);
  EXPECT_FALSE(ds.CarimboDados().nome.empty());
  // Runs the timer's handler directly instead of waiting. The data stamp has a name while the
  // files are open and loses it when they close.
  grade->OnTimer2();
  EXPECT_FALSE(grade->TimerFechamento()->isActive());
  EXPECT_TRUE(ds.CarimboDados().nome.empty());
  EXPECT_EQ(grade->toolTip().toStdString(),
            "'Ctrl+' I=Incluir H=Alterar G=Gravar N=Cancelar E=Eliminar K=Zebras M=Lista X=Excel R=Relat\u00f3rio");
}

// B is saved before A but linked to master 2, so PorMestre puts A first. VistaMudou stays false
// for the first view painted, as there is no earlier one to compare it with.
TEST_F(QWGridEditPinturaGui, OnlyTheSecondChangeOfTheViewCounts) {
  gravarItem("B", 2);
  gravarItem("A", 1);
  grade->SetColunas({"Nome"});
  ds.Open(true);
  ds.First();
  mostrar();
  EXPECT_FALSE(grade->VistaMudou());  // the first view seen is only recorded
  ds.SetIndiceNome("PorMestre");
  ds.Refresh(true);
  pintar();
  EXPECT_TRUE(grade->VistaMudou());
  EXPECT_EQ(grade->UltimoIndice, "PorMestre");
  EXPECT_EQ(coluna(1), (std::vector<std::string>{"A", "B"}));
}

// When the focus goes to another control, the new row is saved without a command and the cursor
// returns to the first data column.
TEST_F(QWGridEditInclusaoGui, LeavingTheGridForAnotherControlSavesTheRow) {
  gravarItem("A");
  grade->SetColunas({"Nome"});
  ds.Open(true);
  ds.First();
  QWDataSource dOutra("DSOutra", "F");
  QWGridEdit* vizinha = novaGrade("grid3", dOutra);  // any other control of the form
  vizinha->move(0, 210);
  // No in-cell editor takes the focus: the grid itself is left.
  grade->CampoEditavel.fill(false);
  mostrar();
  grade->EventoInclui();
  ds.SV("Nome", std::string("NOVO"));
  pintar();
  vizinha->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(ds.estado(), qwBrowse);
  EXPECT_EQ(grade->Col(), grade->FixedCols());
  // Closes the grid's files at once, as the closing timer would later, before the other source
  // opens them to count.
  grade->FechaDB();
  EXPECT_EQ(outro.CountRegTotal(), 2);
  outro.Close();
  // This grid refers to the local dOutra and has to go before it does.
  delete vizinha;
  EXPECT_TRUE(mensagens.empty());
}

using QWGridEditMestreGui = QWGridEditGui;

// Both bindings must give the same rows: one for M1 and two for M2. Without an index the grid sets
// the filter Mestre='1'; with one it sets a range on PorMestre from 1 to 1. Moving the master to
// its next record changes either to 2.
TEST_F(QWGridEditMestreGui, TheDetailRowsFollowTheMasterRecordByFilterOrKeyRange) {
  gravarMestre("M1");
  gravarMestre("M2");
  gravarItem("x1", 1);
  gravarItem("x2", 2);
  gravarItem("y2", 2);
  for (const bool comIndice : {false, true}) {
    SCOPED_TRACE(comIndice);
    grade->QWDSMaster = &dm;
    grade->SetQWDSMasterCampo("Mestre");
    grade->SetQWDSMasterIndice(comIndice ? "PorMestre" : "");
    // Applies the master settings made above, so they have to be in place before this call.
    grade->Loaded();
    dm.Open(false);
    dm.First();
    if (comIndice) {
      EXPECT_FALSE(ds.getFiltrado());
      EXPECT_TRUE(ds.getRange());
      EXPECT_EQ(ds.getRangeIndice(), "PorMestre");
      EXPECT_EQ(ds.getRangeStart(), "1");
      EXPECT_EQ(ds.getRangeEnd(), "1");
    } else {
      EXPECT_EQ(ds.getFiltroExpr(), "Mestre='1'");
      EXPECT_TRUE(ds.getFiltrado());
    }
    EXPECT_EQ(ds.CountReg(), 1);
    dm.Next();
    EXPECT_EQ(ds.CountReg(), 2);
    EXPECT_EQ(comIndice ? ds.getRangeStart() : ds.getFiltroExpr(), comIndice ? "2" : "Mestre='2'");
    EXPECT_TRUE(grade->isEnabled());
    // The second pass changes the binding and starts again from closed sources.
    dm.Close();
    ds.Close();
  }
}

// Without a saved master record the link value is 0, so the detail shows just the rows that belong
// to no master. This holds for an empty master table and for a master still being inserted, and
// the grid is disabled in both.
TEST_F(QWGridEditMestreGui, AnEmptyOrNewMasterDisablesAndEmptiesTheDetail) {
  gravarItem("solto", 0);
  gravarItem("x1", 1);
  grade->QWDSMaster = &dm;
  grade->SetQWDSMasterCampo("Mestre");
  grade->Loaded();
  dm.Open(false);
  dm.First();  // no master record
  EXPECT_FALSE(grade->isEnabled());
  EXPECT_EQ(grade->Color, vg.CorDesabilitado);
  EXPECT_EQ(ds.CountReg(), 1);  // only the row linked to no master
  EXPECT_EQ(ds.getFiltroExpr(), "Mestre='0'");
  dm.Close();
  gravarMestre("M1");
  dm.Open(false);
  dm.First();
  EXPECT_TRUE(grade->isEnabled());
  EXPECT_EQ(grade->Color, cores::clWindow);
  EXPECT_EQ(ds.getFiltroExpr(), "Mestre='1'");
  dm.Insert();
  EXPECT_FALSE(grade->isEnabled());
  EXPECT_EQ(ds.getFiltroExpr(), "Mestre='0'");
  // Disabling the grid stops the user, but code can still call the source; the insertion is then
  // refused with a message and ds stays in browse.
  const std::string erro = erroDe([&] { ds.Insert(); });
  EXPECT_NE(erro.find("Registro Mestre j\u00e1 deve estar incluido."), std::string::npos) << erro;
  EXPECT_EQ(ds.estado(), qwBrowse);
  dm.Cancel();
}

// Changing a detail row puts the master in editing, and while that row is open the master can be
// neither saved nor cancelled. Each attempt beeps once and raises EAbort, hence 2 beeps.
TEST_F(QWGridEditMestreGui, ADetailChangePutsTheMasterIntoEditingAndBlocksItsSaveAndCancel) {
  gravarMestre("M1");
  gravarItem("x1", 1);
  grade->QWDSMaster = &dm;
  grade->SetQWDSMasterCampo("Mestre");
  grade->Loaded();
  const struct {
    const char* nome;
    std::function<void()> mudar;
  } casos[] = {
      {"insert", [&] { ds.Insert(); }},
      {"edit", [&] { ds.Edit(); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    dm.Open(false);
    dm.First();
    ds.First();
    bips = 0;
    caso.mudar();
    EXPECT_EQ(dm.estado(), qwEdit);
    EXPECT_THROW(dm.Post(), EAbort);
    EXPECT_THROW(dm.Cancel(), EAbort);
    EXPECT_EQ(bips, 2);
    EXPECT_EQ(dm.estado(), qwEdit);
    if (ds.estado() == qwInsert) {
      // Mestre was not filled in by the test, so the 1 found afterwards was put there by the grid.
      grade->EventoGrava();  // the link comes from the master
      EXPECT_EQ(ds.GV("Mestre").inteiro(), 1);
    } else {
      ds.Cancel();
    }
    // Allowed now, because the detail row has been saved or cancelled.
    dm.Cancel();
    EXPECT_EQ(dm.estado(), qwBrowse);
  }
  // The row written at the start plus the one the insert case saved; the edit case added none.
  EXPECT_EQ(ds.CountReg(), 2);
  ds.Last();
  // Removing a detail row counts as a change of the master just as inserting or editing one does.
  ASSERT_TRUE(ds.Delete(false));
  EXPECT_EQ(dm.estado(), qwEdit);
  dm.Cancel();
}

// Grid2 is created last but has the lower TabOrder, so it is the one that opens a row and takes
// the focus when the new master is saved. The other grid stays in browse.
TEST_F(QWGridEditMestreGui, SavingANewMasterStartsTheFirstRowOfTheLowestTabOrderGrid) {
  QWTable t2{"TBItem"};
  montarItem(t2, cidade);
  QWDataSource ds2("DS2", "F");
  ds2.SetTabela(&t2);
  f.ligar(ds2);
  grade2 = novaGrade("grid2", ds2);
  grade2->move(0, 210);
  grade->TabOrder = 1;
  grade2->TabOrder = 0;
  for (QWGridEdit* g : {grade, grade2}) {
    g->QWDSMaster = &dm;
    g->SetQWDSMasterCampo("Mestre");
    g->Loaded();
  }
  mostrar();
  dm.Open(false);
  dm.First();
  dm.Insert();
  dm.SV("Nome", std::string("M1"));
  dm.Post();
  QApplication::processEvents();
  // The grid, or the editor it laid over its new row.
  EXPECT_TRUE(grade2->hasFocus() || QApplication::focusWidget() == grade2->EditGrid);
  EXPECT_EQ(ds2.estado(), qwInsert);
  EXPECT_EQ(ds.estado(), qwBrowse);
  EXPECT_TRUE(grade2->isEnabled());
  EXPECT_EQ(grade2->Col(), 1);
  // The detail goes first: while its row is open the master refuses to be cancelled.
  ds2.Cancel();
  dm.Cancel();
  // Both the grid and its source are finished with here, since ds2 and t2 are local and do not
  // last until TearDown.
  delete grade2;
  grade2 = nullptr;
  ds2.Close();
  EXPECT_TRUE(mensagens.empty());
}

// Two grids share one master, and the master's hooks reach both. Deleting the one that installed
// them last must leave the other following the master, and deleting that one too must leave the
// hooks empty, as they would otherwise call into a destroyed grid.
TEST_F(QWGridEditMestreGui, AGoneGridLeavesNoHookAndHandsTheMastersOnes) {
  gravarMestre("M1");
  QWTable t2{"TBItem"};
  montarItem(t2, cidade);
  QWDataSource ds2("DS2", "F");
  ds2.SetTabela(&t2);
  grade2 = novaGrade("grid2", ds2);
  for (QWGridEdit* g : {grade, grade2}) {
    g->QWDSMaster = &dm;
    g->SetQWDSMasterCampo("Mestre");
    g->Loaded();
  }
  delete grade2;  // it installed the master's hooks last
  grade2 = nullptr;
  EXPECT_FALSE(static_cast<bool>(ds2.ganchoEstado));
  dm.Open(false);
  dm.First();
  EXPECT_EQ(ds.getFiltroExpr(), "Mestre='1'");  // the remaining grid still follows
  dm.Close();
  delete grade;
  grade = nullptr;
  EXPECT_FALSE(static_cast<bool>(dm.ganchoDepoisLer));
  EXPECT_FALSE(static_cast<bool>(ds.ganchoEstado));
  // Reading the master runs its hooks if there are any, so this would reach a deleted grid if one
  // had been left behind.
  dm.Open(false);
  dm.First();  // nothing left to call
  dm.Close();
}

using QWGridEditComandosGui = QWGridEditGui;

// The menu offers insert, alter and delete while browsing, and save and cancel alone while a row
// is open. The form's Tag is 0 when the grid is free and -1 while a row is open or editing is
// switched off.
TEST_F(QWGridEditComandosGui, TheMenuAndTheFormTagFollowTheStateAndEdicao) {
  gravarItem("A");
  grade->SetColunas({"Nome"});
  ds.Open(false);
  ds.First();
  mostrar();
  ASSERT_NE(grade->MenuGrid, nullptr);
  using V = std::vector<std::string>;
  EXPECT_EQ(itensVisiveis(), (V{"incluir1", "alterar1", "eliminar1", "-", "ExportaExcel1", "Listas1", "Relatorio1"}));
  EXPECT_EQ(f.Tag, 0);
  grade->EventoInclui();
  EXPECT_EQ(itensVisiveis(), (V{"gravar1", "cancelar1"}));
  // Positions 3 and 4 are save and cancel. Their shortcuts exist while a row is open and are
  // removed again afterwards.
  EXPECT_EQ(grade->MenuGrid->actions()[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
  EXPECT_EQ(grade->MenuGrid->actions()[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_EQ(f.Tag, -1);
  grade->EventoCancela();
  EXPECT_EQ(f.Tag, 0);
  EXPECT_TRUE(grade->MenuGrid->actions()[3]->shortcut().isEmpty());

  grade->SetEdicao(false);
  for (const bool inserindo : {false, true}) {
    SCOPED_TRACE(inserindo);
    // Inserted through the source, with the grid's editing off: save and cancel do not appear
    // either, and the menu is left empty.
    if (inserindo) ds.Insert();
    EXPECT_EQ(f.Tag, -1);
    const V esperado = inserindo ? V{} : V{"-", "ExportaExcel1", "Listas1", "Relatorio1"};
    EXPECT_EQ(itensVisiveis(), esperado);
  }
  ds.Cancel();
  grade->PermiteExcel = false;
  // The Permite flags take effect when the menu is set up again, which SetEdicao does even if its
  // value has not changed.
  grade->SetEdicao(false);
  EXPECT_EQ(itensVisiveis(), (V{"-", "Listas1", "Relatorio1"}));
  grade->PermiteLista = false;
  grade->SetEdicao(false);
  EXPECT_EQ(itensVisiveis(), V{});
  pintar();
  EXPECT_EQ(grade->toolTip().toStdString(), "'Ctrl+' K=Zebras M=Lista X=Excel R=Relat\u00f3rio");
}

// Each refusal comes as an exception with its own text: a row still open, no columns, or no data
// source. The state and the column list are therefore put right one at a time between the calls.
TEST_F(QWGridEditComandosGui, ExportAndReportRefuseWhatTheyCannotShow) {
  gravarItem("A");
  grade->SetColunas({"Nome"});
  ds.Open(false);
  ds.First();
  ds.Insert();
  EXPECT_EQ(erroDe([&] { grade->EventoExportaExcel(); }),
            "Para uso desta op\u00e7\u00e3o nenhum registro pode estar em estado de inser\u00e7\u00e3o ou "
            "edi\u00e7\u00e3o.");
  EXPECT_EQ(erroDe([&] { grade->EventoRelatorio(); }),
            "Para uso desta op\u00e7\u00e3o estado do grid deve ser qwBrowse.");
  ds.Cancel();
  grade->SetColunas({});
  EXPECT_EQ(erroDe([&] { grade->EventoExportaExcel(); }), "Nenhuma coluna informada em 'grid1'.");
  // A grid without a data source. It is a local child of the form and is destroyed first, which
  // takes it off the form.
  QWGridEdit solta(&f);
  solta.setObjectName("g0");
  EXPECT_EQ(erroDe([&] { solta.EventoLista(); }), "Falta informar QWDS ou Tabela para g0.");
  EXPECT_EQ(erroDe([&] { solta.EventoExportaExcel(); }), "Falta infomar 'QWDataSource' e ou 'Tabela' em 'g0'.");
}

// The list opened from the grid has its fourth button disabled and no double-click action, so no
// record can be picked from it. Its RowCount is 3: the titles and two records.
TEST_F(QWGridEditComandosGui, TheListIsForViewingOnly) {
  gravarItem("A");
  gravarItem("B");
  ds.Open(true);
  ds.First();
  mostrar();
  bool visto = false;
  // Registered before the command, because EventoLista does not return until the list closes; the
  // callback checks the list and closes it. The flag visto shows afterwards that it really ran.
  vorn::gui::onNextModal([&](QWidget* w) {
    auto* lista = dynamic_cast<TLista*>(w);
    ASSERT_NE(lista, nullptr);
    visto = true;
    EXPECT_EQ(lista->windowTitle().toStdString(), "Lista: Itens ");
    EXPECT_FALSE(lista->BitBtn(4)->isEnabled());
    EXPECT_FALSE(static_cast<bool>(lista->QWGrid1->OnDblClick));
    EXPECT_EQ(lista->QWGrid1->RowCount(), 3);
    lista->reject();
  });
  grade->EventoLista();
  EXPECT_TRUE(visto);
}

using QWGridEditSessaoProc = QWGridEditGui;

// The save takes a lock in SESSAO.BD. A second process holds it, since locks taken within one
// process might not conflict. The save must give up with nothing written and the typed row intact,
// then succeed once the lock is released.
TEST_F(QWGridEditSessaoProc, ASaveWaitsForTheSessionAnotherProgramHoldsAndWritesNothing) {
  grade->SetColunas({"Nome"});
  // The lock position is the lower 32 bits of the address of the grid's table object, so the
  // helper has to be told the same number to block this save.
  const uint32_t numero = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&t));
  // The helper opens an existing file, so it is created before the process is asked to.
  ASSERT_TRUE(plat::createEmptyFile(dir / "SESSAO.BD"));
  vorn_test::HelperProcess outroPrograma(VORN_LOCK_HELPER);
  ASSERT_EQ(outroPrograma.send("open " + (dir / "SESSAO.BD") + " rw none"), "ok");
  ASSERT_EQ(outroPrograma.send("lock " + std::to_string(numero) + " 1"), "ok");
  ds.Open(true);
  ds.Insert();
  ds.SV("Nome", std::string("NOVO"));
  EXPECT_EQ(erroDe([&] { grade->EventoGrava(); }),
            "N\u00e3o foi poss\u00edvel abrir Sess\u00e3o 'Itens'. Arquivos em uso por outro(s) usu\u00e1rio(s).");
  // The waits fall between tries, so four tries take three.
  EXPECT_EQ(esperas, 3);  // four tries a second apart
  // The row is still open with its text, which is why the same EventoGrava can simply be repeated
  // below.
  EXPECT_EQ(ds.estado(), qwInsert);
  EXPECT_FALSE(plat::fileExists(dir / "ITEM.QD"));  // nothing written
  // Once released, the same save goes through and frees the byte again.
  ASSERT_EQ(outroPrograma.send("unlock " + std::to_string(numero) + " 1"), "ok");
  EXPECT_EQ(erroDe([&] { grade->EventoGrava(); }), "");
  EXPECT_EQ(ds.estado(), qwBrowse);
  grade->FechaDB();  // as the closing timer does
  EXPECT_EQ(outro.CountRegTotal(), 1);
  outro.Close();
  // The helper gets the lock back, so the finished save is no longer holding it.
  EXPECT_EQ(outroPrograma.send("lock " + std::to_string(numero) + " 1"), "ok");
}

}  // namespace
