// The data-aware controls on a real form: binding checks, refresh, enabling,
// the user's changes and the values stored before a post.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "platform/base/Exception.h"
#include "qwvcl/controls/QWCheckBox.h"
#include "qwvcl/controls/QWComboBox.h"
#include "qwvcl/controls/QWLabel.h"
#include "qwvcl/controls/QWMemo.h"
#include "qwvcl/controls/QWRadioGroup.h"
#include "qwvcl/controls/tests/ControlesTeste.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"

using namespace controlesteste;
using cursorteste::erroDe;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ControlesGui : public ControlesTeste {};

}  // namespace

TEST_F(ControlesGui, BindingRefusesFieldsAndElementsTheControlCannotShow) {
  auto* cb = novo<QWCheckBox>(f, "cb1", "Ativo");
  auto* co = novo<QWComboBox>(f, "co1", "Situacao");
  auto* rg = novo<QWRadioGroup>(f, "rg1", "Grau");
  auto* lb = novo<QWLabel>(f, "lb1", "Mes");
  auto* me = novo<QWMemo>(f, "me1", "Obs");
  struct Caso {
    QWVinculoControle* c;
    std::string campo, classe;
  };
  // Covers both reasons for a refusal, which share one message: "X" is no field at all, while
  // Situacao, Grau, Ativo and Nome exist but do not suit the control paired with them.
  const Caso casos[] = {
      {cb, "X", "QWCheckBox"},       {cb, "Situacao", "QWCheckBox"}, {co, "Grau", "QWComboBox"},
      {rg, "Ativo", "QWRadioGroup"}, {lb, "X", "QWLabel"},           {me, "Nome", "QWMemo"},
  };
  for (const Caso& k : casos) {
    const std::string antes = k.c->QWDSCampo;
    EXPECT_EQ(erroDe([&] { k.c->SetCampo(k.campo); }),
              "QWDSCampo='" + k.campo + "', n\u00e3o encontrado no " + k.classe + ":'" + k.c->Name + "',Form:'F'");
    // A refused name must leave the previous binding in force, as the control would otherwise
    // point at a field it cannot show.
    EXPECT_EQ(k.c->QWDSCampo, antes);
  }
  EXPECT_EQ(erroDe([&] { lb->SetElemento(2); }), "");
  EXPECT_EQ(lb->QWDSElemento, 2);
  // Elements count from 0 and Mes ends at 2, so 3 and -1 are the nearest values outside the range
  // on each side.
  for (int n : {3, -1}) {
    EXPECT_EQ(erroDe([&] { lb->SetElemento(n); }),
              "QWDSElemento='" + std::to_string(n) + "', inv\u00e1lido em QWLabel:'lb1',Form:'F'");
    EXPECT_EQ(lb->QWDSElemento, 2);
  }
  EXPECT_NE(erroDe([&] { cb->SetElemento(1); }), "");
  EXPECT_EQ(erroDe([&] { cb->SetCampo("Ativo"); }), "");
  EXPECT_EQ(erroDe([&] { me->SetCampo("Obs"); }), "");
}

TEST_F(ControlesGui, RefreshEnablesOnlyTheOwnerFormsControlsAndKeepsTabStops) {
  gravar("Ana", 1, 2, 20, "nota");
  QWFormulario outraForm;
  auto* cb = novo<QWCheckBox>(f, "cb1", "Ativo");
  // Bound to the same data source as cb but placed on another form, so the two differ only in who
  // owns them.
  auto* fora = novo<QWCheckBox>(outraForm, "cb2", "Ativo");
  auto* me = novo<QWMemo>(f, "me1", "Obs");
  ds.Open(false);
  ds.First();
  EXPECT_TRUE(cb->isChecked());
  EXPECT_TRUE(cb->isEnabled());
  EXPECT_TRUE(cb->TabStop());
  EXPECT_EQ(me->Texto(), "nota");
  EXPECT_EQ(me->Cor(), cores::clWindow);
  EXPECT_FALSE(fora->isEnabled());  // on a form other than its data source's owner
  EXPECT_FALSE(fora->isChecked());

  // Habilita: the program decides from now on; Tag 1 or 2 keeps the tab stop.
  struct Caso {
    int tag;
    bool tabStopDepois;
  };
  for (const Caso k : {Caso{0, false}, Caso{1, true}, Caso{2, true}}) {
    auto* c = novo<QWMemo>(f, "me" + std::to_string(k.tag), "Obs");
    // The tag and the tab stop are set before Habilita, which looks at the tag when it disables
    // the control: with tag 0 the tab stop is lost, with 1 or 2 it survives.
    c->Tag = k.tag;
    c->SetTabStop(true);
    c->Habilita(false);
    EXPECT_FALSE(c->isEnabled());
    EXPECT_EQ(c->TabStop(), k.tabStopDepois) << k.tag;
    EXPECT_EQ(c->Cor(), vg.CorDesabilitado);
    ds.Refresh(false);
    EXPECT_FALSE(c->isEnabled()) << "the refresh leaves it alone";
  }

  // A data source tagged 888 enables its controls but never gives them a tab stop.
  ds.SetTag(888);
  // Created after the tag is set, so the refresh that enables it already works under the 888 rule.
  auto* semTab = novo<QWCheckBox>(f, "cb3", "Ativo");
  ds.Refresh(false);
  EXPECT_TRUE(semTab->isEnabled());
  EXPECT_FALSE(semTab->TabStop());
}

// Checks that Post gathers the values from the controls itself instead of relying on the focus
// leaving them. Two combo boxes share the field Situacao and take turns being hidden, so the
// stored code tells which of them was read.
TEST_F(ControlesGui, PostStoresWhatTheControlsHoldEvenWithTheFocusStillInside) {
  gravar("Ana", 0, 2, 20, "antigo");
  auto* me = novo<QWMemo>(f, "me1", "Obs");
  auto* lista = novo<QWComboBox>(f, "co1", "Situacao");
  auto* editavel = novo<QWComboBox>(f, "co2", "Situacao", 0);
  editavel->setEstilo(QWComboBox::csDropDown);
  auto* cb = novo<QWCheckBox>(f, "cb1", "Ativo");
  abrir();
  me->setFocus();
  ASSERT_TRUE(me->hasFocus());
  QTest::keyClicks(me, "novo texto");  // the change starts the edit
  ASSERT_EQ(ds.estado(), qwEdit);
  editavel->setVisible(false);  // only visible combo boxes count
  // The first item carries code 1. The hidden editable box, bound to the same field, must not
  // overwrite it.
  lista->setCurrentIndex(0);
  cb->setChecked(true);
  ds.Post();
  EXPECT_TRUE(me->hasFocus());
  EXPECT_EQ(ds.GV("Obs").texto(), "novo texto");
  EXPECT_EQ(ds.GV("Situacao").inteiro(), 1);

  // The editable style stores its text; the list style is hidden this time.
  ds.Edit();
  lista->setVisible(false);
  editavel->setVisible(true);
  editavel->SetTexto("2");
  ds.Post();
  // A second data source reads the record, so the values checked are those stored in the table and
  // not what ds holds in memory.
  outro.Open(true);
  outro.First();
  EXPECT_EQ(outro.GV("Situacao").inteiro(), 2);
  EXPECT_EQ(outro.GV("Obs").texto(), "novo texto");
  EXPECT_EQ(outro.GV("Ativo").inteiro(), 1);
}

TEST_F(ControlesGui, ARefusedValueKeepsTheFocusInTheControl) {
  gravar("Ana", 0, 1, 10, "abc");
  // Refuses exactly the value a ticked box stores, so the failure comes from the store made while
  // the focus is leaving.
  t.CamposDef[2].OnValidate = [](int, QWVariant& v, QWDataSource*) {
    if (v.texto() == "1") throw plat::Exception("Valor recusado");
  };
  auto* cb = novo<QWCheckBox>(f, "cb1", "Ativo");
  auto* me = novo<QWMemo>(f, "me1", "Obs");
  abrir();
  ds.Edit();
  cb->setFocus();
  cb->setChecked(true);
  me->setFocus();  // leaving stores the value, which is refused
  EXPECT_TRUE(cb->hasFocus());
  // The exit was interrupted by an exception; a flag left up would make the control seem to be
  // still leaving.
  EXPECT_FALSE(cb->Saindo);
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_NE(mensagens[0].find("Valor recusado"), std::string::npos) << mensagens[0];
  EXPECT_EQ(ds.GV("Ativo").inteiro(), 0);
}

TEST_F(ControlesGui, ControlsOnTabPagesAndInPanelsBelongToTheirForm) {
  gravar("Ana", 0, 1, 10, "abc");
  auto* abas = new QTabWidget(&f);
  abas->setGeometry(10, 20, 300, 200);
  auto* pagina1 = new QWidget;
  auto* pagina2 = new QWidget;
  // addTab makes the tab widget the parent of the page, so the pages are freed together with the
  // form's other children.
  abas->addTab(pagina1, "Um");
  abas->addTab(pagina2, "Dois");
  abas->setProperty("Tag", -1);
  auto* cb = novo<QWCheckBox>(f, "cb1", "Ativo", 0, pagina1);
  auto* me = novo<QWMemo>(f, "me1", "Obs", 0, pagina2);
  me->move(5, 7);
  abrir();
  EXPECT_EQ(f.Components(), (std::vector<QWControle*>{cb, me}));
  EXPECT_TRUE(me->isEnabled());
  EXPECT_TRUE(me->NaPaginaDeAbas());
  EXPECT_FALSE(me->PaginaAtiva());
  EXPECT_EQ(me->TagControlePaginas(), -1);
  // Qt gives no keyboard focus to a widget on a hidden page, so the page has to change before the
  // focus moves.
  QWDataSource::SetFoco(*me);  // shows the page first
  EXPECT_EQ(abas->currentWidget(), pagina2);
  EXPECT_TRUE(me->hasFocus());
  EXPECT_EQ(f.ActiveControl(), me);
  // The memo is nested in a page inside the tab widget, so its own position (5, 7) is not enough:
  // the offsets of all the parents up to the form must be added.
  EXPECT_EQ(ds.LeftReal(*me) - f.x(), me->mapTo(&f, QPoint(0, 0)).x());
  EXPECT_EQ(ds.TopReal(*me) - f.y(), me->mapTo(&f, QPoint(0, 0)).y());
}

TEST_F(ControlesGui, DerivedControlsAnswerTheirBasesKindAsDescendants) {
  // Inherits the constructors and overrides nothing, so a difference from a plain memo can come
  // only from its being a derived type.
  struct MemoDerivado : QWMemo {
    using QWMemo::QWMemo;
  };
  gravar("Ana", 0, 1, 10, "abc");
  auto* proprio = novo<QWMemo>(f, "me1", "Obs");
  auto* derivado = novo<MemoDerivado>(f, "me2", "Obs");
  abrir();
  f.Components();
  EXPECT_EQ(derivado->Classe(), ClasseControle::QWMemo);
  EXPECT_TRUE(derivado->descendente);
  EXPECT_FALSE(proprio->descendente);
  EXPECT_EQ(derivado->Texto(), "abc");  // memos and their descendants are refreshed

  auto* longo = novo<QWMemo>(f, "me3", "");
  // Without a data source the long text has no record to edit.
  longo->QWDS = nullptr;
  // Short lines keep the layout cheap: only the count matters here.
  const QString linha = QString(99, 'a') + '\n';
  // Each line has 100 characters with its line break. Dividing MaxLength by 100 and adding one
  // line always gives a text longer than the limit, by 1 to 100 characters, so the exact size
  // below proves the cut.
  longo->setPlainText(linha.repeated(QWMemo::MaxLength / linha.size() + 1));
  EXPECT_EQ(longo->toPlainText().size(), QWMemo::MaxLength);
}

TEST_F(ControlesGui, ComboBoxDrawsTheListButtonWhenAsked) {
  auto* co = novo<QWComboBox>(f, "co1", "Situacao");
  co->setGeometry(0, 0, 120, 24);
  co->setEnabled(true);
  mostrar(f);
  // A point 11 pixels in from the right edge at half height: (109, 12) for this 120 by 24 box.
  const QPoint ponto(co->width() - 1 - 10, co->height() / 2);
  const QColor face = QApplication::palette().color(QPalette::Button);
  const QColor semBotao = co->grab().toImage().pixelColor(ponto);
  co->DesenhaBotaoLista = true;
  EXPECT_EQ(co->grab().toImage().pixelColor(ponto), face);
  // Without this difference the check above would pass even if nothing were drawn.
  EXPECT_NE(semBotao, face) << "the plain combo box must look different there";
}

TEST_F(ControlesGui, EditSelectsTheFocusedMemoUnlessTheMemoAskedForIt) {
  gravar("Ana", 0, 1, 10, "abc");
  auto* me = novo<QWMemo>(f, "me1", "Obs");
  auto* cb = novo<QWCheckBox>(f, "cb1", "Ativo");
  abrir();
  me->setFocus();
  // Clears any selection that came with the focus, so the one found after Edit must have been made
  // by Edit.
  me->moveCursor(QTextCursor::End);
  ASSERT_FALSE(me->textCursor().hasSelection());
  ds.Edit();
  EXPECT_EQ(me->textCursor().selectedText(), "abc");
  ds.Cancel();

  // Typing starts the edit; the refresh spares the memo, so the typed text
  // stays and nothing is selected, while the other controls are refreshed.
  outroAltera("Ativo", 1);
  me->moveCursor(QTextCursor::End);
  QTest::keyClicks(me, "d");
  EXPECT_EQ(ds.estado(), qwEdit);
  EXPECT_EQ(me->Texto(), "abcd");
  EXPECT_FALSE(me->textCursor().hasSelection());
  EXPECT_TRUE(cb->isChecked());
}

TEST_F(ControlesGui, ChangeInBrowseStateOnAStandardRecordFormIsRefused) {
  gravar("Ana", 0, 1, 10, "abc");
  TCadPad1 cadastro;
  // Makes the standard form the data source's owner; the refusal depends on that owner's class, as
  // the plain form in the other tests lets typing start an edit.
  cadastro.ligar(ds);
  EXPECT_EQ(ds.getClasseDono(), "TCadPad1");
  auto* cb = novo<QWCheckBox>(cadastro, "cb1", "Ativo");
  auto* me = novo<QWMemo>(cadastro, "me1", "Obs");
  abrir(cadastro);
  cb->click();
  EXPECT_FALSE(cb->isChecked());  // back to the stored state
  me->setFocus();
  QTest::keyClicks(me, "x");
  EXPECT_EQ(me->Texto(), "abc");
  EXPECT_EQ(ds.estado(), qwBrowse);
  // One message for each refused change: the click and the single key.
  ASSERT_EQ(mensagens.size(), 2u);
  for (const std::string& m : mensagens)
    EXPECT_EQ(m, "Edi\u00e7\u00e3o autom\u00e1tica n\u00e3o est\u00e1 configurada.");
}

// Follows one group through the values its field can hold. The items stand for the codes 10, 20
// and 30, and ItemIndex is the position of the stored code, not the code itself.
TEST_F(ControlesGui, RadioGroupShowsCodesAndTheValueAnotherUserStored) {
  gravar("Ana", 0, 1, 20, "");
  auto* rg = novo<QWRadioGroup>(f, "rg1", "Grau");
  auto* cinco = novo<QWRadioGroup>(f, "rg2", "Nota");
  auto* duasColunas = novo<QWRadioGroup>(f, "rg3", "Nota");
  duasColunas->setColumns(2);
  abrir();
  EXPECT_EQ(rg->Items(), (std::vector<std::string>{"Um", "Dois", "Tr\u00eas"}));
  EXPECT_EQ(rg->ItemIndex(), 1);  // 20: the second pair
  EXPECT_EQ(cinco->height(), 110);
  EXPECT_EQ(duasColunas->height(), 105);

  // The record holds 30 while rg still shows 20. The click on the first item finds the difference,
  // so the user's choice is dropped and the stored value appears: index 2, not 0.
  outroAltera("Grau", 30);
  rg->botao(0)->click();  // the user's choice, on a record changed meanwhile
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0], "Conte\u00fado deste campo foi alterado por outro usu\u00e1rio.");
  EXPECT_EQ(rg->ItemIndex(), 2);
  ds.Cancel();

  // A code no pair carries shows the first item; no record shows none.
  outro.Open(false);
  outro.First();
  outro.Edit();
  // No pair has code 99, so validation is switched off to get it stored.
  outro.SetValidarCampos(false);
  outro.SV("Grau", 99);
  outro.Post();
  outro.Close();
  ds.Refresh(true);
  EXPECT_EQ(rg->ItemIndex(), 0);
  tOutro.Exclusao = true;
  outro.Open(false);
  outro.First();
  ASSERT_TRUE(outro.Delete(false));
  outro.Close();
  // The record written at the start was the only one, so the refresh finds nothing to show and the
  // group clears its selection.
  ds.Refresh(true);
  EXPECT_EQ(rg->ItemIndex(), -1);
}

TEST_F(ControlesGui, ComboBoxItemsCodesAndLeaving) {
  gravar("Ana", 0, 2, 10, "");
  auto* co = novo<QWComboBox>(f, "co1", "Situacao");
  auto* copia = novo<QWComboBox>(f, "co2", "Situacao");
  auto* cb = novo<QWCheckBox>(f, "cb1", "Ativo");
  abrir();
  EXPECT_EQ(co->Items(), (std::vector<std::string>{"Ativo", "Inativo"}));
  EXPECT_EQ(copia->Items(), co->Items());
  EXPECT_EQ(co->currentText(), "Inativo");
  EXPECT_EQ(cb->text(), "Ativo");  // the field's title

  ds.Edit();
  co->setFocus();
  // Only the list position changes here; the pair at position 0 has code 1, which replaces the
  // stored 2 when the focus moves on.
  co->setCurrentIndex(0);
  cb->setFocus();  // leaving stores the chosen pair's code
  EXPECT_EQ(ds.GV("Situacao").inteiro(), 1);
  EXPECT_EQ(co->Cor(), cores::clWindow);
}

TEST_F(ControlesGui, LabelsTakeTheirElementsTitle) {
  auto* marco = novo<QWLabel>(f, "l1", "Mes", 2);
  // Element 5 is past the last one, 2, and the label falls back to the first element's title.
  auto* alem = novo<QWLabel>(f, "l2", "Mes", 5);
  auto* semTitulo = novo<QWLabel>(f, "l3", "Nome");
  auto* solto = novo<QWLabel>(f, "l4", "");
  ds.Ajusta_Titulos(f);
  EXPECT_EQ(marco->text(), "Mar\u00e7o");
  EXPECT_EQ(alem->text(), "Janeiro");
  // With no title the field's name is shown; the label without a field shows its own name.
  EXPECT_EQ(semTitulo->text(), "Nome");
  EXPECT_EQ(solto->text(), "l4");
  // Plain text shows a title literally, even if it contains characters that look like markup.
  EXPECT_EQ(marco->textFormat(), Qt::PlainText);
}

// Two memos on the same field both want tabs and differ in the tag. With -2 the key reaches the
// handler but leaves text and focus alone; without it the tab becomes part of the text.
TEST_F(ControlesGui, MemoKeysTabToTheGridAndEscBringsBackTheStoredText) {
  gravar("Ana", 0, 1, 10, "guardado");
  auto* me = novo<QWMemo>(f, "me1", "Obs");
  auto* outroMemo = novo<QWMemo>(f, "me2", "Obs");
  std::vector<int> teclas;
  for (QWMemo* m : {me, outroMemo}) {
    m->setWantTabs(true);
    // The handlers hold a reference to teclas, a local of this test, so the memos must receive no
    // key once the test body has ended.
    m->OnKeyDown = [&](QWMemo*, int& k, TShiftState) { teclas.push_back(k); };
  }
  me->Tag = -2;
  abrir();
  ds.Edit();
  me->setFocus();
  QTest::keyClick(me, Qt::Key_Tab);
  EXPECT_EQ(teclas, std::vector<int>{9});
  EXPECT_EQ(me->Texto(), "guardado");
  EXPECT_TRUE(me->hasFocus());

  outroMemo->setFocus();
  outroMemo->moveCursor(QTextCursor::End);
  QTest::keyClick(outroMemo, Qt::Key_Tab);
  EXPECT_EQ(outroMemo->Texto(), "guardado\t");

  QTest::keyClicks(outroMemo, "xyz");
  // Esc drops everything typed since the stored text, both the tab and "xyz", not just the last
  // key.
  QTest::keyClick(outroMemo, Qt::Key_Escape);
  EXPECT_EQ(outroMemo->Texto(), "guardado");
}
