// The field palette and the data source's design-time editors: drops driven
// with screen positions on a designed form, on the offscreen platform.
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "qwvcl/controls/QWCheckBox.h"
#include "qwvcl/controls/QWEdit.h"
#include "qwvcl/controls/QWLabel.h"
#include "qwvcl/controls/QWMemo.h"
#include "qwvcl/controls/QWRadioGroup.h"
#include "qwvcl/controls/QWSerchIndices.h"
#include "qwvcl/controls/QWSpeedButton.h"
#include "qwvcl/controls/QWTransfCampos.h"
#include "qwvcl/controls/TTrCampos1.h"
#include "qwvcl/controls/tests/ControlesTeste.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"

using namespace controlesteste;
using cursorteste::erroDe;

namespace {

// Where the tests put the form and, inside it, the container. The container
// overlaps the palette (525,2 120 x 411) on the screen.
constexpr int kFormX = 200, kFormY = 100, kBaseX = 10, kBaseY = 30, kBaseW = 400, kBaseH = 500;

// The container's screen position as a drop reads it: the form's position is
// its frame's, as the data source's LeftReal and TopReal count it.
QPoint origem(const QWidget& form) { return QPoint(form.x() + kBaseX, form.y() + kBaseY); }

// The table holds one field for each way a drop can build controls, and the tests compare
// positions, names and bindings with what these definitions imply. Adding or moving a field
// changes the palette's list and the index used by semNome().
class PaletaGui : public ControlesTeste {
 protected:
  void montar(QWTable& t) override {
    t.CamposDef.Add().setNome("CODIGO").setTipo(qwCodigo).setTitulo("C\u00f3digo").setRequerido(false);
    // The first option names the kind of control, and the rest are pairs of stored value and text.
    t.CamposDef.Add()
        .setNome("ATIVO")
        .setTipo(qwCaractere)
        .setRequerido(false)
        .setOpcoes({"Check", "0", "N", "1", "S"});
    // An empty title means no label is made, so the memo takes the row's first position.
    t.CamposDef.Add().setNome("OBS").setTipo(qwHiperTexto).setTitulo("").setRequerido(false);
    // The title is split at the semicolons, one part for each of the three elements.
    t.CamposDef.Add()
        .setNome("MES")
        .setTipo(qwTexto)
        .setTamanho(5)
        .setElementos(3)
        .setTitulo("Jan;Fev;Mar")
        .setRequerido(false);
    // One kind word and three pairs make seven option lines, which the drop test expects to give a
    // group 70 pixels high.
    t.CamposDef.Add()
        .setNome("GRAU")
        .setTipo(qwCaractere)
        .setRequerido(false)
        .setOpcoes({"Radio", "1", "Um", "2", "Dois", "3", "Tr\u00eas"});
    // Return names are numbered from 1 in this order, so Uf is 1 and Nome is 2. In the next field
    // Nome keeps number 2 although Pais yields no control.
    t.CamposDef.Add()
        .setNome("CIDADE")
        .setTipo(qwCodigoLong)
        .setRequerido(false)
        .setLKTabela(&cidade)
        .setLKCampo("Codigo")
        .setLKCamposRetorno("Uf;Nome");
    // A return name the lookup table lacks makes no display but is counted.
    t.CamposDef.Add()
        .setNome("NATURAL")
        .setTipo(qwCodigoLong)
        .setTitulo("")
        .setRequerido(false)
        .setLKTabela(&cidade)
        .setLKCampo("Codigo")
        .setLKCamposRetorno("Pais;Nome");
    // Without a name: listed as "Campo" + its ID, which no control accepts.
    t.CamposDef.Add().setTipo(qwTexto).setTamanho(3).setTitulo("Sem nome").setRequerido(false);
    t.CamposDef.Add().setNome("Numero").setTipo(qwCodigoAutoIncLong);
    t.IndicesDef.Add().setNome("PorCodigo").setCampos("CODIGO").setIDIndice(1);
    // This index has no name, so the index list has to fall back on its display name.
    t.IndicesDef.Add().setCampos("MES").setIDIndice(2);
    t.setArquivo("PALETA");
    t.setCampoChave("Numero");
    t.Loaded();
  }
  void SetUp() override {
    // The lookup table is defined before the base set-up, because montar() hands its address to
    // two fields.
    montarCidade(cidade);
    ControlesTeste::SetUp();
  }
  void TearDown() override {
    // Palettes are separate top-level windows, so one left open by a failed test would be found by
    // the next. Deleting inside the loop works because Qt returns the list by value.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TTrCampos1*>(w)) delete w;
    ControlesTeste::TearDown();
  }

  // The palette the editor's first command shows.
  static TTrCampos1* paletaAberta() {
    // Hidden palettes are skipped, and a null result is how a test sees that none was opened.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TTrCampos1*>(w); p && p->isVisible()) return p;
    return nullptr;
  }
  // Exactly one match is required, so a misspelt or repeated name fails here. The assertion leaves
  // this helper but not the calling test.
  static void selecionar(TTrCampos1& p, const std::vector<std::string>& nomes) {
    for (const std::string& n : nomes) {
      const auto itens = p.ListBox1->findItems(QString::fromStdString(n), Qt::MatchExactly);
      ASSERT_EQ(itens.size(), 1) << n;
      itens[0]->setSelected(true);
    }
  }
  // The result follows the list's order, not the order in which items were chosen.
  static std::vector<std::string> selecionados(TTrCampos1& p) {
    std::vector<std::string> v;
    for (int i = 0; i < p.ListBox1->count(); ++i)
      if (p.ListBox1->item(i)->isSelected()) v.push_back(p.ListBox1->item(i)->text().toStdString());
    return v;
  }
  // The pixels of an edit of the field, as wide as it shows in the lists.
  static int largura(QWTable& tabela, const std::string& campo) {
    int w = tabela.CamposDef[tabela.CodCampoTabela(campo)].getTamanhoNaConsulta();
    if (w < 5) ++w;
    return w * 8 == 0 ? 16 : w * 8;
  }
  // Index 7 is the nameless field, so it depends on the order of definitions in montar().
  std::string semNome() { return t.CamposDef[7].getDisplayName(); }

  QWTable cidade{"TBCidade"};
};

// A control the drop must have made.
struct Esperado {
  // The defaults stand for "not checked" in the sizes, binding and text, which lets a case list
  // just what matters to it.
  Esperado(const char* n, int x_, int y_, int w_ = 0, int h_ = 0, std::string c = {}, int el = 0, int lk = 0,
           std::string tx = {})
      : nome(n), x(x_), y(y_), w(w_), h(h_), campo(std::move(c)), elemento(el), lkCampo(lk), texto(std::move(tx)) {}
  const char* nome;
  int x, y;           // in the container; x -1: one pixel right of the one before
  int w, h;           // 0: not checked
  std::string campo;  // empty: the binding is not checked
  // Elements count from 0, so the second month has 1.
  int elemento;
  // Zero is the field's own edit, and higher numbers are the positions of its return fields.
  int lkCampo;
  std::string texto;  // caption of a label or check box; empty: not checked
};

// Each case runs one drop on a fresh form and checks the error, the remaining selection, the
// designer's notice, and the controls with their places, bindings and owner.
TEST_F(PaletaGui, DropMakesTheFieldsControlsAsTheDropPointAndTheFormsNamesSay) {
  struct Caso {
    const char* nome;
    std::vector<std::string> campos;
    QPoint tela;  // the mouse from the container's origin; (-1,-1): over the palette
    bool temQWEdit1 = false;
    std::vector<Esperado> feitos;
    std::string erro;
    std::vector<std::string> restam;  // still selected afterwards
  };
  // Widths come from the table definitions, so the expected positions follow if a field's size
  // changes.
  const int wCod = largura(t, "CODIGO"), wMes = largura(t, "MES"), wCid = largura(t, "CIDADE");
  const int wUf = largura(cidade, "Uf"), wNome = largura(cidade, "Nome");
  // The first row starts 20 pixels above the mouse, so y 60 gives 40. A drop at y 3 would give -17
  // and is raised to 1.
  const QPoint em100x60(100, 60);
  // A label at 40 puts its edit 15 lower at 55, and the next field starts 25 below that at 80.
  // Elements of one field are closer: the next label is 20 below the edit, at 75. A radio group at
  // 40, 70 high, puts the next row at 115.
  const std::vector<Caso> casos = {
      {"code, check box and memo at 100,60",
       {"CODIGO", "ATIVO", "OBS"},
       em100x60,
       false,
       {{"QWLabel1", 100, 40, 0, 0, "CODIGO", 0, 0, "C\u00f3digo"},
        {"QWEdit1", 100, 55, wCod, 0, "CODIGO"},
        {"QWCheckBox1", 100, 80, 0, 0, "ATIVO", 0, 0, "ATIVO"},
        {"QWMemo1", 100, 105, 150, 70, "OBS"}},
       "",
       {}},
      {"three elements, each pair 35 pixels below the one before",
       {"MES"},
       em100x60,
       false,
       {{"QWLabel1", 100, 40, 0, 0, "MES", 0, 0, "Jan"},
        {"QWEdit1", 100, 55, wMes, 0, "MES", 0},
        {"QWLabel2", 100, 75, 0, 0, "MES", 1, 0, "Fev"},
        {"QWEdit2", 100, 90, wMes, 0, "MES", 1},
        {"QWLabel3", 100, 110, 0, 0, "MES", 2, 0, "Mar"},
        {"QWEdit3", 100, 125, wMes, 0, "MES", 2}},
       "",
       {}},
      // The list's order, not the order of choosing.
      {"a radio group of seven option lines is 70 pixels high",
       {"NATURAL", "GRAU"},
       em100x60,
       false,
       {{"QWRadioGroup1", 100, 40, 0, 70, "GRAU"},
        {"QWEdit1", 100, 115, wCid, 0, "NATURAL"},
        {"QWSpeedButton1", 100 + wCid + 1, 115},
        {"QWEdit2", -1, 115, wNome, 0, "NATURAL", 0, 2}},
       "",
       {}},
      {"the lookup row: edit, button and the two return fields",
       {"CIDADE"},
       em100x60,
       false,
       {{"QWLabel1", 100, 40, 0, 0, "CIDADE", 0, 0, "CIDADE"},
        {"QWEdit1", 100, 55, wCid, 0, "CIDADE"},
        {"QWSpeedButton1", 100 + wCid + 1, 55},
        {"QWEdit2", -1, 55, wUf, 0, "CIDADE", 0, 1},
        {"QWEdit3", -1, 55, wNome, 0, "CIDADE", 0, 2}},
       "",
       {}},
      {"a return field the lookup table lacks still counts",
       {"NATURAL"},
       em100x60,
       false,
       {{"QWEdit1", 100, 40, wCid, 0, "NATURAL"},
        {"QWSpeedButton1", 100 + wCid + 1, 40},
        {"QWEdit2", -1, 40, wNome, 0, "NATURAL", 0, 2}},
       "",
       {}},
      {"near the container's top the first row is at 1",
       {"ATIVO"},
       QPoint(5, 3),
       false,
       {{"QWCheckBox1", 5, 1, 0, 0, "ATIVO"}},
       "",
       {}},
      {"an existing QWEdit1 makes the first new edit QWEdit2",
       {"CODIGO", "CIDADE"},
       em100x60,
       true,
       {{"QWLabel1", 100, 40, 0, 0, "CODIGO"},
        {"QWEdit2", 100, 55, wCod, 0, "CODIGO"},
        {"QWLabel2", 100, 80, 0, 0, "CIDADE"},
        {"QWEdit3", 100, 95, wCid, 0, "CIDADE"},
        {"QWSpeedButton1", 100 + wCid + 1, 95},
        {"QWEdit4", -1, 95, wUf, 0, "CIDADE", 0, 1},
        {"QWEdit5", -1, 95, wNome, 0, "CIDADE", 0, 2}},
       "",
       {}},
      {"over the palette, although inside the container", {"CODIGO"}, QPoint(-1, -1), false, {}, "", {"CODIGO"}},
      {"outside the container", {"CODIGO"}, QPoint(kBaseW + 50, 60), false, {}, "", {"CODIGO"}},
      {"on the container's edge", {"CODIGO"}, QPoint(0, 60), false, {}, "", {"CODIGO"}},
      {"a refused field name ends the drop and keeps what was made",
       {"CODIGO", semNome(), "Numero"},
       em100x60,
       false,
       {{"QWLabel1", 100, 40, 0, 0, "CODIGO"}, {"QWEdit1", 100, 55, wCod, 0, "CODIGO"}, {"QWLabel2", 100, 80}},
       "QWDSCampo='" + semNome() + "', n\u00e3o encontrado no QWLabel:'QWLabel2',Form:'F2'",
       {"Numero"}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    QWFormulario form;
    // The error expected in the last case quotes this name.
    form.setObjectName("F2");
    form.setGeometry(kFormX, kFormY, 600, 700);
    int modificacoes = 0;
    form.DesignerModified = [&] { ++modificacoes; };
    // The data source moves to this form for the pass and is returned to the fixture's form at the
    // end.
    form.ligar(ds);
    auto* base = new QWidget(&form);
    base->setGeometry(kBaseX, kBaseY, kBaseW, kBaseH);
    // The control already present takes number 1 before the drop, so new edits must start at 2.
    // Both its own Name and Qt's object name are set.
    if (k.temQWEdit1) {
      auto* manual = new QWEdit(&form, base);
      manual->Name = "QWEdit1";
      manual->setObjectName("QWEdit1");
    }
    // Counted after the manual edit is made, so the later difference covers just what the drop
    // added.
    const int antes = static_cast<int>(form.Components().size());
    mostrar(form);

    // The editor is a temporary that ends with this statement, while the palette goes on working
    // from the data source and container.
    QWTransfCampos(ds, base).ExecuteVerb(0);
    TTrCampos1* paleta = paletaAberta();
    ASSERT_NE(paleta, nullptr);
    selecionar(*paleta, k.campos);
    const QPoint tela = k.tela.x() < 0 ? paleta->frameGeometry().center() : origem(form) + k.tela;
    if (k.tela.x() < 0) {
      // The palette's centre must also lie inside the container. Otherwise the drop could be
      // refused for being outside, and the case would not test the palette's own area.
      ASSERT_TRUE(QRect(origem(form), QSize(kBaseW, kBaseH)).contains(tela));
    }
    // The end of the drag is called directly with a screen position, so no mouse events are
    // needed.
    EXPECT_EQ(erroDe([&] { paleta->ListBox1EndDrag(tela); }), k.erro);
    // Fields are deselected as they are handled. In the failing case CODIGO and the refused field
    // are cleared, while Numero, which was not reached, stays selected.
    EXPECT_EQ(selecionados(*paleta), k.restam);
    // A drop inside the container ends telling the designer, whatever it made.
    EXPECT_EQ(modificacoes, k.erro.empty() && k.restam.empty() ? 1 : 0);

    // Counting the direct children catches controls the case did not expect, which looking up the
    // listed names would miss.
    int feitos = 0;
    for (QWidget* w : base->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->objectName().startsWith("QW")) ++feitos;
    EXPECT_EQ(feitos, static_cast<int>(k.feitos.size()) + (k.temQWEdit1 ? 1 : 0));
    // Holds the right edge of the control before, for entries with x -1. After a lookup button,
    // the first return edit starts one pixel past the button, and the second one pixel past that
    // edit.
    int direitaAnterior = 0;
    for (const Esperado& e : k.feitos) {
      SCOPED_TRACE(e.nome);
      auto* w = base->findChild<QWidget*>(e.nome, Qt::FindDirectChildrenOnly);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->x(), e.x < 0 ? direitaAnterior + 1 : e.x);
      EXPECT_EQ(w->y(), e.y);
      EXPECT_TRUE(w->isVisible());
      if (e.w) {
        EXPECT_EQ(w->width(), e.w);
      }
      if (e.h) {
        EXPECT_EQ(w->height(), e.h);
      }
      direitaAnterior = w->x() + w->width();
      // Widgets of another kind skip the name and binding checks but have had their position
      // checked above.
      if (auto* c = dynamic_cast<QWControle*>(w)) {
        EXPECT_EQ(c->Name, e.nome);
        if (!e.campo.empty()) {
          EXPECT_EQ(c->QWDS, &ds);
          EXPECT_EQ(c->QWDSCampo, e.campo);
          EXPECT_EQ(c->QWDSElemento, e.elemento);
          EXPECT_EQ(c->QWLKCampo, e.lkCampo);
        }
      }
      if (auto* r = qobject_cast<QWLabel*>(w); r && !e.texto.empty()) {
        EXPECT_EQ(r->text().toStdString(), e.texto);
      }
      if (auto* c = qobject_cast<QWCheckBox*>(w); c && !e.texto.empty()) {
        EXPECT_EQ(c->text().toStdString(), e.texto);
      }
      if (auto* edit = qobject_cast<QWEdit*>(w)) {
        EXPECT_TRUE(edit->text().isEmpty());
      }
    }
    // The lookup button serves the edit on its left, both ways.
    if (auto* botao = base->findChild<QWSpeedButton*>("QWSpeedButton1")) {
      // The edit is found by geometry: same height on the form and ending one pixel before the
      // button. This avoids relying on the link being tested.
      QWEdit* servida = nullptr;
      for (QWEdit* e : base->findChildren<QWEdit*>())
        if (e->y() == botao->y() && e->x() + e->width() + 1 == botao->x()) servida = e;
      ASSERT_NE(servida, nullptr);
      EXPECT_EQ(botao->QWEditLK, servida);
      EXPECT_EQ(servida->QWLKBotao(), botao);
    }
    // Every bound control belongs to the owner form.
    EXPECT_EQ(static_cast<int>(form.Components().size()) - antes,
              static_cast<int>(k.feitos.size()) - (base->findChild<QWSpeedButton*>() ? 1 : 0));
    // Without this the next pass could pick up the old palette, still visible and tied to a
    // container that is gone.
    delete paleta;
    // The local form dies at the end of the pass, so the data source must stop referring to it
    // first.
    ds.SetFormularioDono(&f);
  }
}

// Five drops side by side on one form show that numbering continues from the controls already
// there and that captions are filled in after every drop.
TEST_F(PaletaGui, EachDropCountsNamesAgainAndAdjustsTheCaptionsEveryTime) {
  f.setGeometry(kFormX, kFormY, 600, 700);
  int modificacoes = 0;
  f.DesignerModified = [&] { ++modificacoes; };
  auto* base = new QWidget(&f);
  base->setGeometry(kBaseX, kBaseY, kBaseW, kBaseH);
  mostrar(f);
  QWTransfCampos editor(ds, base);
  editor.ExecuteVerb(0);
  TTrCampos1* paleta = paletaAberta();
  ASSERT_NE(paleta, nullptr);
  // More drops than the data source adjusts captions for a running form.
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    // A drop clears the selection, so the fields are chosen again for each pass.
    selecionar(*paleta, {"CODIGO", "ATIVO"});
    // Drops land at x 60, 100, 140, 180 and 220 with the same height, so the rows do not move
    // between passes.
    paleta->ListBox1EndDrag(origem(f) + QPoint(20 + 40 * i, 60));
    const QString n = QString::number(i);
    // A drop makes one label, one edit and one check box, so all three names carry the number of
    // the pass.
    auto* rotulo = base->findChild<QWLabel*>("QWLabel" + n);
    auto* edit = base->findChild<QWEdit*>("QWEdit" + n);
    auto* caixa = base->findChild<QWCheckBox*>("QWCheckBox" + n);
    ASSERT_TRUE(rotulo && edit && caixa);
    EXPECT_EQ(rotulo->y(), 40);
    EXPECT_EQ(edit->y(), 55);
    EXPECT_EQ(caixa->y(), 80);
    EXPECT_EQ(rotulo->text().toStdString(), "C\u00f3digo");
    EXPECT_EQ(caixa->text().toStdString(), "ATIVO");
    EXPECT_EQ(modificacoes, i);
  }
  // The handler refers to a local variable while the form belongs to the fixture, so it is removed
  // before the test returns.
  f.DesignerModified = nullptr;
}

TEST_F(PaletaGui, PaletteListsTheFieldsAndClosesWhenItLosesTheFocus) {
  auto* base = new QWidget(&f);
  QWTransfCampos(ds, base).ExecuteVerb(0);
  // The palette deletes itself on losing the focus. QPointer turns null when that happens, where a
  // plain pointer would dangle.
  QPointer<TTrCampos1> paleta = paletaAberta();
  ASSERT_FALSE(paleta.isNull());
  EXPECT_EQ(paleta->windowTitle(), "Add Campos/Form");
  EXPECT_EQ(paleta->size(), QSize(120, 411));
  EXPECT_EQ(paleta->ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_TRUE(paleta->ListBox1->dragEnabled());
  std::vector<std::string> nomes;
  for (int i = 0; i < paleta->ListBox1->count(); ++i) nomes.push_back(paleta->ListBox1->item(i)->text().toStdString());
  const std::vector<std::string> esperados = {"CODIGO", "ATIVO",   "OBS",     "MES",   "GRAU",
                                              "CIDADE", "NATURAL", semNome(), "Numero"};
  EXPECT_EQ(nomes, esperados);

  mostrar(*paleta);
  // The designed place is the frame's, so its title bar is on the screen.
  EXPECT_EQ(paleta->frameGeometry().topLeft(), QPoint(525, 2));
  // The window has to be active first, or showing the form would take no focus away from it.
  ASSERT_TRUE(paleta->isActiveWindow());
  mostrar(f);
  // The deletion is waited for with the event loop running, because it need not have happened by
  // the time mostrar() returns.
  EXPECT_TRUE(QTest::qWaitFor([&] { return paleta.isNull(); }, 10000));
}

TEST_F(PaletaGui, EditorsVerbsAndTheirRefusals) {
  auto* base = new QWidget(&f);
  QWTransfCampos editor(ds, base);
  EXPECT_EQ(editor.GetVerbCount(), 2);
  EXPECT_EQ(editor.GetVerb(0), "&Add Campos/Form");
  EXPECT_EQ(editor.GetVerb(1), "Ajusta &Titulos");
  // Indexes on either side of the two commands give an empty text and no error.
  EXPECT_EQ(editor.GetVerb(2), "");
  EXPECT_EQ(editor.GetVerb(-1), "");

  // Without a container neither command runs; without a table the palette
  // does not open.
  QWTransfCampos semBase(ds, nullptr);
  EXPECT_EQ(erroDe([&] { semBase.ExecuteVerb(0); }), "Informe 'ControleBase'");
  EXPECT_EQ(erroDe([&] { semBase.ExecuteVerb(1); }), "Informe 'ControleBase'");
  QWDataSource semTabela("DSSem", "F");
  // The container is given here, so the refusal can come just from the missing table.
  EXPECT_EQ(erroDe([&] { QWTransfCampos(semTabela, base).ExecuteVerb(0); }), "Informe 'Tabela'");
  EXPECT_EQ(paletaAberta(), nullptr);

  // Command 1: captions from the titles, then the designer is told.
  f.setGeometry(kFormX, kFormY, 600, 700);
  // Bound to element 1 of MES, whose title is Jan;Fev;Mar, so the caption becomes the second part.
  auto* rotulo = novo<QWLabel>(f, "rot", "MES", 1, base);
  int modificacoes = 0;
  editor.ExecuteVerb(1);  // no designer: nobody told
  EXPECT_EQ(rotulo->text().toStdString(), "Fev");
  f.DesignerModified = [&] { ++modificacoes; };
  rotulo->QWDSElemento = 2;
  editor.ExecuteVerb(1);
  EXPECT_EQ(rotulo->text().toStdString(), "Mar");
  // The first run had no handler, so one notice is expected after two commands.
  EXPECT_EQ(modificacoes, 1);
  // As above, the handler must not outlive the counter it refers to.
  f.DesignerModified = nullptr;

  QWSerchIndices indices(ds);
  EXPECT_EQ(indices.GetAttributes(), paValueList | paSortList);
  EXPECT_EQ(indices.GetValues(), (std::vector<std::string>{"PorCodigo", t.IndicesDef[1].getDisplayName()}));
  // A data source without a table gives an empty list here, where opening the palette raises an
  // error.
  EXPECT_EQ(QWSerchIndices(semTabela).GetValues(), std::vector<std::string>{});
}

}  // namespace
