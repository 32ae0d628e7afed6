// The list's search, order and column dialogs over a small table with two
// indexes and a key field, on the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <optional>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/files/Retry.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/IndiceAutomatico.h"
#include "qwvcl/controls/TCalcula1.h"
#include "qwvcl/controls/TConfLista1.h"
#include "qwvcl/controls/TEsFilDest1.h"
#include "qwvcl/controls/Tbusca1.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/controls/Tfiltro1.h"
#include "qwvcl/controls/Tordem1.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "tests/GuiTestSupport.h"

namespace {

// TBProd of DMTeste: Codigo (key), Nome (index "Nome"), Cidade (index
// "Cidade"), Obs (not offered in lists or reports).
void montarProd(QWTable& t, bool comChave = true) {
  // SetUp posts its records without a code, so this field numbers them 1, 2 and 3. The search for
  // "3" by key relies on that to land on Gama.
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Nome");
  t.CamposDef.Add().setNome("Cidade").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Cidade");
  t.CamposDef.Add()
      .setNome("Obs")
      .setTipo(qwTexto)
      .setTamanho(5)
      .setRequerido(false)
      .setTitulo("Obs")
      .setConsultaPermite(false)
      .setRelatorioPermite(false);
  // These indexes bear the names of their fields, so a line "Nome" in a dialog is also the index
  // name expected from the data source. Codigo has no index and gets its line from being the key
  // field.
  t.IndicesDef.Add().setNome("Nome").setCampos("Nome").setIDIndice(1);
  t.IndicesDef.Add().setNome("Cidade").setCampos("Cidade").setIDIndice(2);
  t.setArquivo("PROD");
  if (comChave) t.setCampoChave("Codigo");
  t.NomeOpcao = "Produtos";
  t.Loaded();
}

QStringList linhas(const QListWidget* l) {
  QStringList v;
  for (int i = 0; i < l->count(); ++i) v << l->item(i)->text();
  return v;
}

// Gives a test its own folder, an open table of three records, and collected messages and beeps.
// Derived fixtures run this SetUp before their own steps and this TearDown after them, because
// they build on the open data source and the installed hooks.
class DialogosListaGui : public ::testing::Test {
 protected:
  void SetUp() override {
    // Waits that go through this hook return at once, so retries cost the tests no time.
    plat::setSleepFunction([](int) {});
    vg.DiretorioSecundario = dir.pathWithSlash();
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.NumeroUsuario = 3;
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      mensagens.push_back(r.text);
      return r.defaultButton;
    });
    plat::ui::setBeepHandler([this] { ++bips; });
    montarProd(t);
    ds.SetTabela(&t);
    ds.Open(false);
    // The cities sort differently from the names: by Nome the order is Alfa, Beta, Gama, by Cidade
    // it is Beta (Xis), Gama (Ypsilon), Alfa (Zeta). Record order equals name order.
    for (auto [nome, cidade] : {std::pair{"Alfa", "Zeta"}, {"Beta", "Xis"}, {"Gama", "Ypsilon"}}) {
      ds.Insert();
      ds.SV("Nome", nome);
      ds.SV("Cidade", cidade);
      ds.Post();
    }
    ds.First();
  }
  void TearDown() override {
    ds.Close();
    // The hooks are process-wide and their lambdas refer to the fixture or to a test's locals, so
    // they are removed here before those objects can be called after their end. The user number is
    // global as well and goes back to 0.
    EventoTeclaGlobal = nullptr;
    plat::ui::setMessageHandler({});
    plat::ui::setBeepHandler({});
    plat::setSleepFunction(nullptr);
    vg.NumeroUsuario = 0;
  }
  static void mostrar(QWidget& w) {
    w.show();
    // The focus checks need an active window, and the pending show and focus events have to be
    // handled before a test looks at the widgets.
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
  }

  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
  std::vector<std::string> mensagens;
  int bips = 0;
  QWTable t{"TBProd", "DMTeste"};
  QWDataSource ds{"DSProd", "FLista"};
};

// ---- Tbusca1 -------------------------------------------------------------------

TEST_F(DialogosListaGui, SearchListsTheIndexesThenTheKeyFieldAndStartsOnTheCurrentOrder) {
  // Pins the record length of the dialog's own table, so that a change to its fields does not pass
  // unnoticed.
  EXPECT_EQ(Tbusca1().TBOrdB.getTamanhoRegistro(), 319);
  ds.SetIndiceNome("Cidade");
  Tbusca1 d;
  d.QWDS = &ds;
  mostrar(d);
  // The indexes come in the order of definition, not alphabetically, and the key field is last.
  // Cidade is in force, hence row 1.
  EXPECT_EQ(linhas(d.ListBox1), (QStringList{"Nome", "Cidade", "Codigo"}));
  EXPECT_EQ(d.ListBox1->currentRow(), 1);
  EXPECT_TRUE(d.Edit1->hasFocus());
  d.reject();

  QWTable semChave{"TBProd", "DMTeste"};
  montarProd(semChave, false);
  // This data source is never opened: the lines come from the table's definition alone.
  QWDataSource ds2{"DS2", "FLista"};
  ds2.SetTabela(&semChave);
  Tbusca1 d2;
  d2.QWDS = &ds2;
  mostrar(d2);
  EXPECT_EQ(linhas(d2.ListBox1), (QStringList{"Nome", "Cidade"}));
  EXPECT_EQ(d2.ListBox1->currentRow(), 0);  // record order is no line: the first
  d2.reject();
}

TEST_F(DialogosListaGui, SearchRemembersTheChosenIndexPerTableAcrossDialogs) {
  ds.SetIndiceNome("Nome");
  {
    Tbusca1 d;
    d.QWDS = &ds;
    mostrar(d);
    EXPECT_EQ(d.ListBox1->currentRow(), 0);
    // A real click on the row is sent because setCurrentRow does not emit a click. Further down,
    // where the row is set by code, ListBox1Click is called by hand for the same reason.
    QTest::mouseClick(d.ListBox1->viewport(), Qt::LeftButton, {},
                      d.ListBox1->visualItemRect(d.ListBox1->item(1)).center());
    EXPECT_EQ(d.IndiceEscolhido, "Cidade");
    // Unchecked means an exact search. "Xis" in the Cidade index is the record of Beta, which is
    // what the data source must stand on afterwards.
    d.CheckBox1->setChecked(false);
    d.Edit1->setText("Xis");
    d.BitBtn1->click();
    EXPECT_FALSE(d.isVisible());
  }
  EXPECT_EQ(ds.GT("Nome"), "Beta");
  // Another table of the same name but another owner keeps its own choice:
  // none yet, so the current order (the records', the key field's line).
  QWTable outra{"TBProd", "DMOutro"};
  montarProd(outra);
  QWDataSource dsOutra{"DSOutra", "FLista"};
  dsOutra.SetTabela(&outra);
  // ds gets row 1, the Cidade line chosen above. dsOutra has nothing stored under its owner and
  // falls to row 2, the key field's line.
  for (auto [fonte, linha] : {std::pair{&ds, 1}, {&dsOutra, 2}}) {
    Tbusca1 d;  // a new dialog reads the choice back from the file
    d.QWDS = fonte;
    mostrar(d);
    EXPECT_EQ(d.ListBox1->currentRow(), linha) << fonte->Name();
    d.reject();
  }
  // The key field's line stores an empty index and is preselected again.
  {
    Tbusca1 d;
    d.QWDS = &ds;
    mostrar(d);
    d.ListBox1->setCurrentRow(2);
    d.ListBox1Click();
    EXPECT_EQ(d.IndiceEscolhido, "");
    d.Edit1->setText("3");
    d.CheckBox1->setChecked(false);
    d.BitBtn1->click();
    EXPECT_FALSE(d.isVisible());
  }
  // Code 3 belongs to the third record posted in SetUp.
  EXPECT_EQ(ds.GT("Nome"), "Gama");
  Tbusca1 d;
  d.QWDS = &ds;
  mostrar(d);
  // An empty stored index differs from no stored choice: ds still has Nome in force, or row 0, yet
  // the dialog opens on row 2 because the key field's line was remembered.
  EXPECT_EQ(d.IndiceEscolhido, "");
  EXPECT_EQ(d.ListBox1->currentRow(), 2);
  d.reject();
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(DialogosListaGui, SearchRefusesNoLineAndAFailedExactSearchKeepsThePosition) {
  ds.SetIndiceNome("Nome");
  ds.Next();  // Beta
  Tbusca1 d;
  d.QWDS = &ds;
  mostrar(d);
  d.ListBox1->setCurrentRow(-1);
  // The handler is called directly so that its exception reaches the test. The inner catch checks
  // the text and rethrows, since EXPECT_THROW itself looks at the type only.
  EXPECT_THROW(
      {
        try {
          d.BitBtn1Click();
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "Escolha um campo para busca");
          throw;
        }
      },
      std::exception);
  EXPECT_TRUE(d.ListBox1->hasFocus());
  d.ListBox1->setCurrentRow(0);
  d.CheckBox1->setChecked(false);
  d.Edit1->setText("Delta");
  // No name equals "Delta": one beep, one message, and the data source stays on Beta. The text is
  // left selected, so typing replaces it.
  d.BitBtn1->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(bips, 1);
  EXPECT_EQ(mensagens, std::vector<std::string>{"Registro n\u00e3o encontrado"});
  EXPECT_EQ(ds.GT("Nome"), "Beta");
  EXPECT_TRUE(d.Edit1->hasFocus());
  EXPECT_EQ(d.Edit1->selectedText(), "Delta");
  // By nearness the same text closes the dialog on the next name, silently.
  d.CheckBox1->setChecked(true);
  // "Delta" sorts between Beta and Gama, so the nearest record onwards is Gama. The message count
  // stays at the one from the failed exact search.
  d.BitBtn1->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(ds.GT("Nome"), "Gama");
  EXPECT_EQ(mensagens.size(), 1u);
}

// ---- Tordem1 -------------------------------------------------------------------

TEST_F(DialogosListaGui, OrderOffersTheIndexesAndTheRecordOrderAndAppliesTheChoice) {
  struct Caso {
    int linha;
    std::string indice;
  };
  ds.SetIndiceNome("Cidade");
  // The rows are taken in the sequence 0, 2, 1 so that each step really changes the order: Cidade
  // to Nome, Nome to record order, record order to Cidade. The key field's line gives an empty
  // index name.
  for (const Caso& c : {Caso{0, "Nome"}, Caso{2, ""}, Caso{1, "Cidade"}}) {
    Tordem1 d;
    d.QWDS = &ds;
    mostrar(d);
    EXPECT_EQ(linhas(d.ListBox1), (QStringList{"Nome", "Cidade", "Codigo"}));
    d.ListBox1->setCurrentRow(c.linha);
    d.BitBtn1->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(ds.getIndiceNome(), c.indice);
  }
  // Without a key field the record order is "(Gravação)", current when no
  // index is in force.
  QWTable semChave{"TBProd", "DMTeste"};
  montarProd(semChave, false);
  QWDataSource ds2{"DS2", "FLista"};
  ds2.SetTabela(&semChave);
  ds2.SetIndiceNome("Nome");
  Tordem1 d;
  d.QWDS = &ds2;
  mostrar(d);
  EXPECT_EQ(linhas(d.ListBox1), (QStringList{"Nome", "Cidade", "(Grava\u00e7\u00e3o)"}));
  EXPECT_EQ(d.ListBox1->currentRow(), 0);
  d.ListBox1->setCurrentRow(2);
  // A double click on a line applies it just as the button does; the signal is emitted directly
  // instead of simulating the mouse.
  emit d.ListBox1->itemDoubleClicked(d.ListBox1->item(2));
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(ds2.getIndiceNome(), "");
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(DialogosListaGui, AnOrderTheDataSourceRefusesKeepsTheDialogOpen) {
  std::vector<std::string> log;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& l) { log.push_back(l); });
  Tordem1 d;
  d.QWDS = &ds;
  mostrar(d);
  // The text of a line is what gets applied as the index name, so rewriting it produces a name the
  // table does not have.
  d.ListBox1->item(0)->setText("Sumido");
  d.ListBox1->setCurrentRow(0);
  d.BitBtn1->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.ListBox1->hasFocus());
  // A refused index name is a final error: raised past the box, logged.
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Sumido"), std::string::npos);
  EXPECT_EQ(qwvcl::indiceEmVigor(ds), "");  // still the record order
  d.reject();
  plat::ui::setLogSink({});
}

TEST_F(DialogosListaGui, TheGlobalKeyHookComesFirstAndShiftF5OpensTheCalculator) {
  Tordem1 d;
  d.QWDS = &ds;
  mostrar(d);
  std::vector<int> vistas;
  // The hook receives the key code by reference and sees it before the dialog does; setting it to
  // 0 stops further handling. Return is recorded before it is zeroed, which is why it still
  // appears in vistas although no order was applied.
  EventoTeclaGlobal = [&](int& k, TShiftState) {
    if (k != 16) vistas.push_back(k);          // Shift itself comes too
    if (k == qwvcl::teclas::VK_RETURN) k = 0;  // swallowed: no apply
  };
  d.ListBox1->setCurrentRow(0);
  QTest::keyClick(d.ListBox1, Qt::Key_Return);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(ds.getIndiceNome(), "");
  bool calculadora = false;
  // The calculator opens modally on top of this dialog, so the callback must close it or keyClick
  // would not return. The parent check makes sure it belongs to the dialog where the key was
  // pressed.
  vorn::gui::onNextModal([&](QWidget* w) {
    calculadora = dynamic_cast<TCalcula1*>(w) != nullptr && w->parentWidget() == &d;
    static_cast<QDialog*>(w)->reject();
  });
  QTest::keyClick(d.ListBox1, Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_TRUE(calculadora);
  EXPECT_EQ(vistas, (std::vector<int>{qwvcl::teclas::VK_RETURN, qwvcl::teclas::VK_F5}));
  EXPECT_TRUE(d.isVisible());
  d.reject();
}

// ---- TConfLista1 ---------------------------------------------------------------

class ConfListaGui : public DialogosListaGui {
 protected:
  // Codigo, Nome, Cidade and Obs (not offered), plus Valor and Data, in list
  // order Cidade, Codigo, Nome, Valor, Data; Nome not shown.
  void SetUp() override {
    DialogosListaGui::SetUp();
    plat::ui::setLogSink([](plat::ui::LogLevel, const std::string&) {});
    c.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong).setTitulo("C\u00f3digo");
    c.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Nome");
    c.CamposDef.Add().setNome("Cidade").setTipo(qwTexto).setTamanho(21).setRequerido(false).setTitulo("Cidade");
    c.CamposDef.Add()
        .setNome("Obs")
        .setTipo(qwTexto)
        .setTamanho(5)
        .setRequerido(false)
        .setTitulo("Obs")
        .setConsultaPermite(false);
    c.CamposDef.Add().setNome("Valor").setTipo(qwTexto).setTamanho(5).setRequerido(false).setTitulo("Valor");
    c.CamposDef.Add().setNome("Data").setTipo(qwTexto).setTamanho(5).setRequerido(false).setTitulo("Data");
    c.setArquivo("CONF");
    c.Loaded();
    // Positions are those of CamposDef: Cidade has 0, Codigo 1, Nome 2, Valor 3 and Data 4. Obs
    // shares 3 with Valor, which does no harm to the lines because Obs is not offered.
    const int ordens[] = {1, 2, 0, 3, 3, 4};
    for (int i = 0; i < 6; ++i) c.CamposDef[i].setConsOrdem({ordens[i]});
    // Nome is offered but starts unchecked. Obs is off as well, so a test can tell whether
    // applying touches a field that has no line.
    c.CamposDef[1].setConsulta(false);
    c.CamposDef[3].setConsulta(false);
    d.QWTable1 = &c;
    mostrar(d);
  }
  void TearDown() override {
    plat::ui::setLogSink({});
    DialogosListaGui::TearDown();
  }
  // The titles of the lines, in order.
  QStringList titulos() const {
    QStringList v;
    // A line ends in a fixed tail of 81 characters, 76 blanks and 5 digits; what remains on the
    // left is the title, whatever its length.
    for (const QString& l : linhas(d.CheckListBox1)) v << l.left(l.size() - 81);
    return v;
  }
  // Gives a height five pixels below the top of the row, the coordinate that the drag methods
  // take. A row beyond the last line yields a point below the list's content.
  int y(int linha) const { return linha * TConfLista1::kAlturaItem + 5; }

  QWTable c{"TBConf", "DMTeste"};
  TConfLista1 d;
};

TEST_F(ConfListaGui, LinesFollowTheListOrderAndNameTheirFieldInTheLastFiveCharacters) {
  EXPECT_EQ(titulos(), (QStringList{"Cidade", "C\u00f3digo", "Nome", "Valor", "Data"}));
  const std::string primeira = d.CheckListBox1->item(0)->text().toStdString();
  // The digits are the field's position in CamposDef, not its place in the list: Cidade is the
  // first line but the field at position 2.
  EXPECT_EQ(primeira, "Cidade" + std::string(76, ' ') + "00002");
  EXPECT_EQ(TConfLista1::posicaoDaLinha(primeira), 2);
  EXPECT_EQ(d.CheckListBox1->item(2)->checkState(), Qt::Unchecked);
  EXPECT_EQ(d.CheckListBox1->item(3)->checkState(), Qt::Checked);
  // Apply and restore are disabled until something differs from the loaded state; checking a box
  // is enough to enable apply.
  EXPECT_FALSE(d.BitBtn1->isEnabled());
  EXPECT_FALSE(d.BitBtn4->isEnabled());
  // Apply: consecutive orders from the top; the field not offered is
  // untouched.
  d.CheckListBox1->item(2)->setCheckState(Qt::Checked);
  EXPECT_TRUE(d.BitBtn1->isEnabled());
  d.BitBtn1->click();
  EXPECT_TRUE(d.Aplicado);
  EXPECT_FALSE(d.isVisible());
  // The five lines get 0 to 4 from the top, which equals the initial numbers since no line moved.
  // Obs keeps its 3 and stays switched off, while Nome is now shown.
  const int esperadas[] = {1, 2, 0, 3, 3, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.CamposDef[i].getConsOrdem().Ordem, esperadas[i]) << i;
  EXPECT_TRUE(c.CamposDef[1].getConsulta());
  EXPECT_FALSE(c.CamposDef[3].getConsulta());
}

TEST_F(ConfListaGui, DroppingALineOnAnotherMovesItBeforeItOrSwapsWithTheNext) {
  struct Caso {
    int origem, alvo;
    QStringList depois;
  };
  const QStringList inicio{"Cidade", "C\u00f3digo", "Nome", "Valor", "Data"};
  // The line normally lands before its target: moving 0 to 3 puts Cidade in front of Valor, at row
  // 2 once its old place is closed. Dropping on the very next line would change nothing by that
  // rule, so 0 to 1 swaps the two instead.
  for (const Caso& k : {Caso{2, 0, {"Nome", "Cidade", "C\u00f3digo", "Valor", "Data"}},
                        Caso{0, 1, {"C\u00f3digo", "Cidade", "Nome", "Valor", "Data"}},
                        Caso{0, 3, {"C\u00f3digo", "Nome", "Cidade", "Valor", "Data"}},
                        Caso{3, 1, {"Cidade", "Valor", "C\u00f3digo", "Nome", "Data"}}}) {
    // Reloads the lines from the table, so each case starts from the same order whatever the
    // previous one did.
    d.Carregar();
    const Qt::CheckState marca = d.CheckListBox1->item(k.origem)->checkState();
    // The calls follow a real drag: DragOver accepts the target and marks its row, DragDrop moves
    // the line, and EndDrag is followed by a cleared mark of -1.
    EXPECT_TRUE(d.CheckListBox1DragOver(k.origem, y(k.alvo)));
    EXPECT_EQ(d.LinhaMarcada, k.alvo);
    d.CheckListBox1DragDrop(k.origem, y(k.alvo));
    d.CheckListBox1EndDrag();
    EXPECT_EQ(titulos(), k.depois) << k.origem << " -> " << k.alvo;
    // The moved line stays selected and takes its check mark along. The case starting at row 2
    // moves Nome, the unchecked line, so a lost mark would show.
    const int nova = d.CheckListBox1->currentRow();
    EXPECT_EQ(titulos()[nova], inicio[k.origem]);
    EXPECT_EQ(d.CheckListBox1->item(nova)->checkState(), marca);
    EXPECT_EQ(d.LinhaMarcada, -1);
    EXPECT_TRUE(d.BitBtn4->isEnabled());
  }
  // On itself or past the last line: refused, and a drop there beeps.
  d.Carregar();
  EXPECT_FALSE(d.CheckListBox1DragOver(1, y(1)));
  EXPECT_EQ(d.LinhaMarcada, -1);
  // There are five lines, so row 7 is past the end. DragOver refuses it, and neither of the two
  // drops below changes the order or enables apply.
  EXPECT_FALSE(d.CheckListBox1DragOver(1, y(7)));
  d.CheckListBox1DragDrop(1, y(7));
  d.CheckListBox1DragDrop(1, y(1));
  EXPECT_EQ(bips, 2);
  EXPECT_EQ(titulos(), inicio);
  EXPECT_FALSE(d.BitBtn1->isEnabled());
}

TEST_F(ConfListaGui, AMouseDragMarksTheRowUnderTheMouseAndDropsThere) {
  QWidget* vp = d.CheckListBox1->viewport();
  auto enviar = [&](QEvent::Type tipo, int linha, Qt::MouseButtons botoes) {
    // A Qt move event names no button as its cause and reports the held ones in buttons; a release
    // names the left button with none held any more. The events go to the viewport because that is
    // the widget receiving the mouse in a list view.
    QMouseEvent e(tipo, QPointF(20, y(linha)), vp->mapToGlobal(QPoint(20, y(linha))),
                  tipo == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, botoes, Qt::NoModifier);
    QApplication::sendEvent(vp, &e);
  };
  enviar(QEvent::MouseButtonPress, 4, Qt::LeftButton);
  enviar(QEvent::MouseMove, 2, Qt::LeftButton);
  // Passing over row 2 leaves no trace: the mark follows the mouse, and Data, taken from row 4,
  // lands before Código, the row under the mouse at release.
  enviar(QEvent::MouseMove, 1, Qt::LeftButton);
  EXPECT_EQ(d.LinhaMarcada, 1);
  enviar(QEvent::MouseButtonRelease, 1, Qt::NoButton);
  EXPECT_EQ(d.LinhaMarcada, -1);
  EXPECT_EQ(titulos(), (QStringList{"Cidade", "Data", "C\u00f3digo", "Nome", "Valor"}));
}

TEST_F(ConfListaGui, MovesSortAndRestore) {
  d.CheckListBox1->setCurrentRow(0);
  d.SpeedButton1->click();  // the first cannot go up
  EXPECT_EQ(bips, 1);
  EXPECT_FALSE(d.BitBtn1->isEnabled());
  // Ctrl with an arrow key moves the line itself, and the selection goes with it from row 0 to row
  // 1.
  QTest::keyClick(d.CheckListBox1, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(titulos(), (QStringList{"C\u00f3digo", "Cidade", "Nome", "Valor", "Data"}));
  EXPECT_EQ(d.CheckListBox1->currentRow(), 1);
  d.CheckListBox1->setCurrentRow(4);
  d.SpeedButton2->click();  // the last cannot go down
  EXPECT_EQ(bips, 2);
  QTest::keyClick(d.CheckListBox1, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(titulos(), (QStringList{"C\u00f3digo", "Cidade", "Nome", "Data", "Valor"}));
  // Sorts by title, which also undoes the manual moves made so far.
  d.BitBtn3->click();
  EXPECT_EQ(titulos(), (QStringList{"Cidade", "C\u00f3digo", "Data", "Nome", "Valor"}));
  d.CheckListBox1->setCurrentRow(0);
  d.SpeedButton2->click();  // still movable after sorting
  EXPECT_EQ(titulos()[1], "Cidade");
  EXPECT_TRUE(d.BitBtn1->isEnabled());
  // Restore brings back the order loaded from the table and disables both buttons again, because
  // nothing is left to apply.
  d.BitBtn4->click();
  EXPECT_EQ(titulos(), (QStringList{"Cidade", "C\u00f3digo", "Nome", "Valor", "Data"}));
  EXPECT_FALSE(d.BitBtn1->isEnabled());
  EXPECT_FALSE(d.BitBtn4->isEnabled());
  d.BitBtn2->click();
  EXPECT_FALSE(d.Aplicado);
  // Cancelling writes nothing: Cidade still has the order it was given in SetUp.
  EXPECT_EQ(c.CamposDef[2].getConsOrdem().Ordem, 0);
}

TEST_F(ConfListaGui, NothingCheckedIsRefusedAndTheDialogStaysOpen) {
  // With no column checked the apply must fail as a whole: one message, the dialog still open and
  // the fields' settings unchanged.
  for (int i = 0; i < d.CheckListBox1->count(); ++i) d.CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
  d.BitBtn1->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(d.Aplicado);
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_NE(mensagens[0].find("Lista deve ter pelo menos 1 coluna selecionada"), std::string::npos);
  EXPECT_TRUE(c.CamposDef[0].getConsulta());
  d.reject();
}

TEST_F(ConfListaGui, ReportModeWorksOnTheReportColumns) {
  d.reject();
  // Reverses the fields: Data gets 0, Valor 1, Obs 2, Cidade 3, Nome 4 and Codigo 5. Cidade is
  // then withheld from reports, whereas Obs appears here because only its list permission is off.
  const int ordens[] = {5, 4, 3, 2, 1, 0};
  for (int i = 0; i < 6; ++i) c.CamposDef[i].setRelOrdem({ordens[i]});
  c.CamposDef[2].setRelatorioPermite(false);
  c.CamposDef[4].setRelatorio(false);
  TConfLista1 r;
  r.QWTable1 = &c;
  r.ModoRelatorio = true;
  mostrar(r);
  QStringList v;
  for (const QString& l : linhas(r.CheckListBox1)) v << l.left(l.size() - 81);
  EXPECT_EQ(v, (QStringList{"Data", "Valor", "Obs", "Nome", "C\u00f3digo"}));
  EXPECT_EQ(r.CheckListBox1->item(1)->checkState(), Qt::Unchecked);
  // Código goes from row 4 to row 3, so applying numbers the lines Data 0, Valor 1, Obs 2, Código
  // 3, Nome 4. Cidade has no line and keeps its own 3, even though Código now has the same number.
  r.CheckListBox1->setCurrentRow(4);
  r.SpeedButton1->click();
  r.BitBtn1->click();
  EXPECT_TRUE(r.Aplicado);
  EXPECT_EQ(c.CamposDef[0].getRelOrdem().Ordem, 3);
  EXPECT_EQ(c.CamposDef[1].getRelOrdem().Ordem, 4);
  EXPECT_EQ(c.CamposDef[2].getRelOrdem().Ordem, 3);  // not offered: kept
  EXPECT_FALSE(c.CamposDef[4].getRelatorio());
  EXPECT_EQ(c.CamposDef[2].getConsOrdem().Ordem, 0);  // the list columns untouched
}

}  // namespace

namespace {

// ---- Tfiltro1 and TEsFilDest1 ----------------------------------------------------

class FiltroGui : public DialogosListaGui {
 protected:
  void SetUp() override {
    DialogosListaGui::SetUp();
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& l) { log.push_back(l); });
  }
  void TearDown() override {
    plat::ui::setLogSink({});
    DialogosListaGui::TearDown();
  }
  // Writes SVCFILDE entries as (NomeF, Expressao) pairs; an empty key writes
  // an entry and deletes it.
  void salvar(const std::vector<std::pair<std::string, std::string>>& entradas) {
    // The table is declared before the data source that points to it, so it is destroyed after it.
    TabelaFiltrosSalvos tb;
    QWDataSource s("S");
    s.SetTabela(&tb);
    s.Open(false);
    for (const auto& [chave, expr] : entradas) {
      s.Insert();
      s.SV("NomeF", chave.empty() ? std::string("Apagada") : chave);
      s.SV("Expressao", expr);
      s.Post();
      // The entry is deleted after being posted, so the file really goes through an insertion and
      // a removal between the entries that stay.
      if (chave.empty()) s.Delete(false);
    }
    s.Close();
  }
  static QStringList expressoes(const TEsFilDest1& e) {
    QStringList v;
    for (const QString& l : linhas(e.ListBox1))
      v << QString::fromStdString(TEsFilDest1::expressaoDaLinha(l.toStdString()));
    return v;
  }
  std::vector<std::string> log;
};

TEST_F(FiltroGui, DoubleClicksAppendFieldsAndOperatorsWithinTheLengthLimits) {
  Tfiltro1 f;
  f.QWDS = &ds;
  mostrar(f);
  // The fields are in alphabetical order here, unlike the index lines of the search dialog, so
  // index 2 below is Nome.
  EXPECT_EQ(linhas(f.ListBox1), (QStringList{"Cidade", "Codigo", "Nome"}));  // Obs is never listed
  ASSERT_EQ(f.ListBox2->count(), 10);
  EXPECT_EQ(f.ListBox2->font().family(), "Courier New");
  f.ListBox1DblClick(2);
  EXPECT_EQ(f.expressao(), "Nome");
  f.ListBox2DblClick(2);  // "=   - Igual"
  // The comparison adds a blank, the sign, two blanks and an opening quote: 4 + 5 = 9 characters.
  // The cursor stands after the quote, ready for the value.
  EXPECT_EQ(f.expressao(), "Nome =  '");
  EXPECT_EQ(f.Memo1->textCursor().position(), 9);
  EXPECT_TRUE(f.Memo1->hasFocus());
  f.Memo1->setPlainText("Nome =  'Beta'");
  f.ListBox2DblClick(6);  // "E   - e": no quote
  EXPECT_EQ(f.expressao(), "Nome =  'Beta' E  ");
  // A field appended to existing text is preceded by a blank, which makes three after the E; in
  // the empty box above, Nome went in without one.
  f.ListBox1DblClick(0);
  EXPECT_EQ(f.expressao(), "Nome =  'Beta' E   Cidade");

  struct Caso {
    std::size_t tamanho;
    bool muda;
  };
  // The limit for operators is on the text already there: at 246 characters one is still added, at
  // 247 the text stays as it was.
  for (const Caso& c : {Caso{247, false}, Caso{246, true}}) {
    const std::string antes(c.tamanho, 'x');
    f.Memo1->setPlainText(QString::fromStdString(antes));
    f.ListBox2DblClick(0);
    EXPECT_EQ(f.expressao() != antes, c.muda) << c.tamanho;
  }
  // A field name goes in while both lengths together stay within 249.
  for (const Caso& c : {Caso{244, true}, Caso{245, true}, Caso{246, false}}) {
    const std::string antes(c.tamanho, 'x');
    f.Memo1->setPlainText(QString::fromStdString(antes));
    f.ListBox1DblClick(2);  // "Nome"
    EXPECT_EQ(f.expressao() != antes, c.muda) << c.tamanho;
  }
  f.BitBtn2->click();
  EXPECT_EQ(f.expressao(), "");
  // The box keeps one line of at most 349 characters.
  f.Memo1->setPlainText(QString(400, 'y') + "\n");
  EXPECT_EQ(f.expressao(), std::string(349, 'y'));
  f.reject();
}

TEST_F(FiltroGui, ApplyStoresTheFilterOrHighlightAndARefusedOneKeepsTheDialogAndTheOldExpression) {
  {
    Tfiltro1 f;
    f.QWDS = &ds;
    mostrar(f);
    f.Memo1->setPlainText("Nome =  'Beta'");
    f.BitBtn1->click();
    EXPECT_TRUE(f.Aplicado);
    EXPECT_FALSE(f.isVisible());
  }
  EXPECT_EQ(ds.getFiltroExpr(), "Nome =  'Beta'");
  {
    Tfiltro1 f;
    f.QWDS = &ds;
    mostrar(f);
    // Sumido is no field of the table, so the expression is refused on applying.
    f.Memo1->setPlainText("Sumido =  'x'");
    f.BitBtn1->click();
    EXPECT_FALSE(f.Aplicado);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.Memo1->hasFocus());
    ASSERT_EQ(mensagens.size(), 1u);
    // rfind with position 0 tests for a prefix: the message must begin with the refused expression
    // in quotes, and the rest of it is left open.
    EXPECT_EQ(mensagens[0].rfind("'Sumido =  'x'' :", 0), 0u) << mensagens[0];
    f.reject();
  }
  EXPECT_EQ(ds.getFiltroExpr(), "Nome =  'Beta'");
  Tfiltro1 h;
  h.QWDS = &ds;
  // With ModoFiltro false the same dialog sets the highlight expression and must leave the filter
  // from the first block alone.
  h.ModoFiltro = false;
  mostrar(h);
  h.Memo1->setPlainText("Cidade =  'Xis'");
  h.BitBtn1->click();
  EXPECT_TRUE(h.Aplicado);
  EXPECT_EQ(ds.GetDestaqueExpr(), "Cidade =  'Xis'");
  EXPECT_EQ(ds.getFiltroExpr(), "Nome =  'Beta'");
}

TEST_F(FiltroGui, EditionListsTheTablesEntriesOfTheModeAndTransfersTheChosenOne) {
  EXPECT_EQ(TabelaFiltrosSalvos().getTamanhoRegistro(), 457);
  // An entry's key joins table name, owner and mode. In filter mode this leaves Alfa, the empty
  // one and Zeta, in the order written; the deleted entry, the highlight and the one of DMOutro
  // must not appear.
  salvar({{"TBProdDMTesteFILTRO", "Nome =  'Alfa'"},
          {"", "Nome =  'Gama'"},
          {"TBProdDMTesteDESTAQUE", "Cidade =  'Xis'"},
          {"TBProdDMOutroFILTRO", "Nome =  'Beta'"},
          {"TBProdDMTesteFILTRO", ""},
          {"TBProdDMTesteFILTRO", "Cidade =  'Zeta'"}});
  for (const bool filtro : {true, false}) {
    Tfiltro1 f;
    f.QWDS = &ds;
    f.ModoFiltro = filtro;
    mostrar(f);
    f.Memo1->setPlainText("Nome");
    QStringList vistas;
    std::string linhaVazia;
    // The callback runs while the click on BitBtn4 below is still blocked in the modal dialog.
    // What it sees is copied into locals, and the expectations about it come after the click has
    // returned.
    vorn::gui::onNextModal([&](QWidget* w) {
      auto* e = dynamic_cast<TEsFilDest1*>(w);
      ASSERT_NE(e, nullptr);
      vistas = expressoes(*e);
      if (filtro) {
        linhaVazia = e->ListBox1->item(1)->text().toStdString();
        e->ListBox1->setCurrentRow(1);  // the empty entry transfers nothing
        EXPECT_EQ(e->Memo1->toPlainText(), "");
        e->BitBtn1->click();
      } else {
        e->ListBox1->setCurrentRow(0);
        QTest::keyClick(e->ListBox1, Qt::Key_Return);
      }
    });
    f.BitBtn4->click();
    if (filtro) {
      EXPECT_EQ(vistas, (QStringList{"Nome =  'Alfa'", "", "Cidade =  'Zeta'"}));
      EXPECT_EQ(linhaVazia.substr(0, 1), "*");
      // Even the line of an empty expression has the full fixed width: 1 + 300 + 5 = 306
      // characters.
      EXPECT_EQ(linhaVazia.size(), 1u + 300u + 5u);
      // The box held "Nome" beforehand, so this shows that an empty entry does not wipe it; in
      // highlight mode the chosen entry replaces the same text.
      EXPECT_EQ(f.expressao(), "Nome");
    } else {
      EXPECT_EQ(vistas, (QStringList{"Cidade =  'Xis'"}));
      EXPECT_EQ(f.expressao(), "Cidade =  'Xis'");
    }
    f.reject();
  }
  EXPECT_TRUE(mensagens.empty());
}

TEST_F(FiltroGui, IncludeCurrentAddsOneEntryAtTheEndOnlyForAValidExpression) {
  // The highlight entry shares the table and owner and differs in mode alone, so the listing at
  // the end also proves that modes are kept apart.
  salvar({{"TBProdDMTesteFILTRO", "Nome =  'Alfa'"}, {"TBProdDMTesteDESTAQUE", "Nome =  'Gama'"}});
  Tfiltro1 f;
  f.QWDS = &ds;
  mostrar(f);
  f.BitBtn5->click();  // empty: a beep only
  EXPECT_EQ(bips, 1);
  f.Memo1->setPlainText("Sumido =  'x'");
  // The refused expression brings a message and is not saved, as the two lines read back at the
  // end show.
  f.BitBtn5->click();
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].rfind("'Sumido =  'x'' :", 0), 0u) << mensagens[0];
  f.Memo1->setPlainText("Cidade =  'Xis'");
  f.BitBtn5->click();
  EXPECT_EQ(f.expressao(), "Cidade =  'Xis'");
  // The saved entries are read back by a separate dialog, given the key that the filter dialog
  // uses for this table. The new entry follows the existing one although Cidade would sort before
  // Nome.
  TEsFilDest1 e;
  e.ChaveNome = "TBProdDMTesteFILTRO";
  e.TabelaFiltro = &t;
  mostrar(e);
  EXPECT_EQ(expressoes(e), (QStringList{"Nome =  'Alfa'", "Cidade =  'Xis'"}));
  e.reject();
  f.reject();
  EXPECT_EQ(mensagens.size(), 1u);
}

TEST_F(FiltroGui, SavedEntriesAreAddedWrittenCheckedAndDeleted) {
  TEsFilDest1 e;
  e.ChaveNome = "TBProdDMTesteFILTRO";
  e.TabelaFiltro = &t;
  mostrar(e);
  EXPECT_EQ(e.ListBox1->count(), 0);
  EXPECT_FALSE(e.Memo1->isEnabled());
  EXPECT_FALSE(e.BitBtn1->isEnabled());
  for (const char* expr : {"Nome =  'Alfa'", "Nome =  'Beta'"}) {
    // Adding puts a line at the end, selects it and enables the memo, which is disabled while
    // there is no entry.
    e.BitBtn3->click();
    EXPECT_EQ(e.ListBox1->currentRow(), e.ListBox1->count() - 1);
    EXPECT_TRUE(e.Memo1->isEnabled());
    e.Memo1->setPlainText(expr);
    // Leaving the memo is what writes its text to the entry. The handler is called directly, so
    // the test does not depend on focus changes.
    e.Memo1Exit();
  }
  EXPECT_EQ(expressoes(e), (QStringList{"Nome =  'Alfa'", "Nome =  'Beta'"}));
  // A refused text is not written and keeps the box focused.
  e.ListBox1->setCurrentRow(0);
  e.Memo1->setPlainText("Nome =");
  // "Nome =" lacks its value, so the check throws before anything is written; reloading the list
  // then shows the old text in row 0.
  EXPECT_THROW(e.Memo1Exit(), std::exception);
  EXPECT_TRUE(e.Memo1->hasFocus());
  e.CarregaLista();
  EXPECT_EQ(expressoes(e), (QStringList{"Nome =  'Alfa'", "Nome =  'Beta'"}));
  // Deleting the last line asks first; "no" keeps it, "yes" selects the new
  // last line.
  for (const auto resposta : {plat::ui::No, plat::ui::Yes}) {
    plat::ui::setMessageHandler([&](const plat::ui::MessageRequest&) { return resposta; });
    e.ListBox1->setCurrentRow(1);
    e.BitBtn4->click();
  }
  EXPECT_EQ(expressoes(e), (QStringList{"Nome =  'Alfa'"}));
  EXPECT_EQ(e.ListBox1->currentRow(), 0);
  // The memo must follow the selection to the line that remains, not keep the deleted text.
  EXPECT_EQ(e.Memo1->toPlainText(), "Nome =  'Alfa'");
  e.reject();
}

// The browse form's dialogs as an office user sees them: nothing blank, no
// stray "&", no cut text; the pictures land in telas/.
TEST_F(FiltroGui, TheBrowseFormsDialogsShowNothingBlankOrCut) {
  auto conferir = [](QWidget& w, const char* nome) {
    SCOPED_TRACE(nome);
    mostrar(w);
    vorn::gui::salvarTela(w, QString::fromUtf8(nome));
    // Each flaw found is reported as a failure of its own without stopping, so one run covers all
    // the dialogs in both font sizes.
    for (const std::string& falta : vorn::gui::faltasVisuais(w)) ADD_FAILURE() << falta;
    w.close();
  };
  for (const double escala : {1.0, 1.25}) {
    // Declared ahead of the dialogs, the enlarged font is in place when they are built and is
    // released after they are destroyed, at the end of the pass. At scale 1 it stays empty.
    std::optional<vorn::gui::FonteAmpliada> fonte;
    if (escala != 1) fonte.emplace(escala);
    const std::string sufixo = escala == 1 ? "" : "-fonte125";
    Tbusca1 busca;
    busca.QWDS = &ds;
    conferir(busca, ("busca" + sufixo).c_str());
    Tordem1 ordem;
    ordem.QWDS = &ds;
    conferir(ordem, ("ordem" + sufixo).c_str());
    Tfiltro1 filtro;
    filtro.QWDS = &ds;
    conferir(filtro, ("filtro" + sufixo).c_str());
    TConfLista1 colunas;
    colunas.QWTable1 = &t;
    conferir(colunas, ("colunas" + sufixo).c_str());
  }
}

}  // namespace
