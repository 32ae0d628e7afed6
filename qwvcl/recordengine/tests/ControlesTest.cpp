// The binding of a data source to the controls of its owner form, on a form
// of plain controls that record what the engine did to them.
#include "platform/base/UiHooks.h"
#include "qwvcl/recordengine/QWControles.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"

using namespace cursorteste;

namespace {

// Answers the engine's questions from plain fields and stores what it is told, so a test can set
// up any state and read the outcome. The defaults describe a visible, enabled control that has not
// been touched yet.
struct Controle : QWControle {
  ClasseControle classe;
  std::string texto, caption;
  bool checked = false, enabled = true, visible = true, focado = false, tabStop = true;
  bool selecionado = false, naAba = false, abaAtiva = true;
  int itemIndex = -1, altura = 0, colunas = 1, left = 0, top = 0, entradas = 0;
  std::vector<std::string> itens;
  Controle* pai = nullptr;
  uint32_t cor = 0, corFonte = 0;

  // Binds the control in the way the engine looks it up: data source, field name and element
  // number. A null data source makes an unbound control.
  Controle(ClasseControle k, QWDataSource* ds, std::string campo, int elemento = 0) : classe(k) {
    QWDS = ds;
    QWDSCampo = std::move(campo);
    QWDSElemento = elemento;
  }
  ClasseControle Classe() const override { return classe; }
  void SetTexto(const std::string& t) override { texto = t; }
  std::string Texto() const override { return texto; }
  void SelecionarTudo() override { selecionado = true; }
  void SetChecked(bool v) override { checked = v; }
  bool Checked() const override { return checked; }
  void SetItemIndex(int i) override { itemIndex = i; }
  int ItemIndex() const override { return itemIndex; }
  void SetItems(const std::vector<std::string>& v) override { itens = v; }
  std::vector<std::string> Items() const override { return itens; }
  void SetCaption(const std::string& c) override { caption = c; }
  void SetHeight(int h) override { altura = h; }
  int Columns() const override { return colunas; }
  void SetEnabled(bool v) override { enabled = v; }
  bool Enabled() const override { return enabled; }
  // A control on a page that is not shown counts as invisible, while CanFocus looks at the
  // control's own flags only. The difference lets a test see that the page is brought up before
  // the focus is given.
  bool Visible() const override { return visible && (!naAba || abaAtiva); }
  void SetTabStop(bool v) override { tabStop = v; }
  void SetCor(uint32_t c) override { cor = c; }
  void SetCorFonte(uint32_t c) override { corFonte = c; }
  bool Focused() const override { return focado; }
  bool CanFocus() const override { return enabled && visible; }
  // Defined after Form, because it has to clear the focus of the form's other controls.
  void SetFocus() override;
  // SetFocus does not call this, so the count holds just the calls the engine makes itself.
  void DoEnter() override { ++entradas; }
  int Left() const override { return left; }
  int Top() const override { return top; }
  QWControle* Parent() const override { return pai; }
  bool NaPaginaDeAbas() const override { return naAba; }
  void AtivarPagina() override { abaAtiva = true; }
  bool PaginaAtiva() const override { return abaAtiva; }
};

// The owner form: it keeps the controls in the order they were added and counts the repaints asked
// of it.
struct Form : QWFormularioDono {
  std::vector<std::unique_ptr<Controle>> controles;
  Controle* ativo = nullptr;
  int updates = 0;
  // The reference returned stays valid while more controls are added: a growing vector moves the
  // pointers, not the controls they own.
  Controle& add(ClasseControle k, QWDataSource* ds, const std::string& campo, int elemento = 0) {
    controles.push_back(std::make_unique<Controle>(k, ds, campo, elemento));
    // The number makes names unique when two controls show one field: the first control for Nome
    // is Nome1. A control without a field is named by its number alone.
    controles.back()->Name = campo + std::to_string(controles.size());
    return *controles.back();
  }
  std::vector<QWControle*> Components() const override {
    std::vector<QWControle*> v;
    for (auto& c : controles) v.push_back(c.get());
    return v;
  }
  QWControle* ActiveControl() const override { return ativo; }
  void Update() override { ++updates; }
};

// Controls hold no pointer to their form; the fixture sets this one before a test and clears it
// afterwards. SetFocus needs it to be set.
Form* formAtual = nullptr;
// Clearing the whole form first keeps the focus on one control at a time, and ativo follows it.
// Tests that write focado directly leave ativo as it was.
void Controle::SetFocus() {
  for (auto& c : formAtual->controles) c->focado = false;
  focado = true;
  formAtual->ativo = this;
}

// A client table with one field for each behaviour under test, and a data source already in
// controls mode with the form as its owner. Controls are added by the tests themselves.
class Controles : public CursorTeste {
 protected:
  void SetUp() override {
    CursorTeste::SetUp();
    formAtual = &form;
    // Nome is the field left required without a value of its own; the others below are optional or
    // numbered by the engine. The refused Post depends on this.
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setTitulo("Nome do cliente");
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
    t.CamposDef.Add().setNome("Data").setTipo(qwData).setRequerido(false);
    t.CamposDef.Add()
        .setNome("Tipo")
        .setTipo(qwCaractere)
        .setRequerido(false)
        .setOpcoes({"Combo", "0", "Normal", "2", "Coligada", "3", "Outra"});
    t.CamposDef.Add().setNome("Ativo").setTipo(qwCodigoChar).setRequerido(false).setTitulo("Ativo");
    // A field that may be given a value when a record is created but not changed later, for the
    // check of greyed controls.
    t.CamposDef.Add().setNome("Fixo").setTipo(qwTexto).setTamanho(5).setRequerido(false).setAlteracao(false);
    t.setArquivo("CLIENTE");
    t.setCampoChave("Codigo");
    t.Loaded();
    ds.SetTabela(&t);
    ds.SetControles(true);
    ds.SetFormularioDono(&form);
  }
  void TearDown() override {
    // The form is a member and is destroyed after this, so the global pointer is dropped before it
    // can point to a dead form.
    formAtual = nullptr;
    CursorTeste::TearDown();
  }
  // Stores one record. The date goes in as bare digits, as typed, and Tipo as the option's code 2,
  // not its place in the list.
  void gravarUm() {
    ds.Open(false);
    ds.Insert();
    ds.SV("Nome", "Ana");
    ds.SV("Data", "31122024");
    ds.SV("Tipo", 2);
    ds.SV("Ativo", 1);
    ds.Post();
  }
  // The table comes before the data source that is given its address, so it is built first and
  // destroyed last.
  QWTable t{"TBCliente"};
  QWDataSource ds{"DS", "Form1"};
  Form form;
};

}  // namespace

// One record is shown on one control of each kind, then the same controls are followed through
// focus, editing, inserting and an empty view.
TEST_F(Controles, ValuesGoToTheBoundControls) {
  auto& nome = form.add(ClasseControle::QWEdit, &ds, "Nome");
  auto& data = form.add(ClasseControle::QWEdit, &ds, "Data");
  auto& codigo = form.add(ClasseControle::QWEdit, &ds, "Codigo");
  auto& combo = form.add(ClasseControle::QWComboBox, &ds, "Tipo");
  auto& check = form.add(ClasseControle::QWCheckBox, &ds, "Ativo");
  auto& fixo = form.add(ClasseControle::QWEdit, &ds, "Fixo");
  // Has a field name but no data source, so the name alone does not bind it.
  auto& outro = form.add(ClasseControle::QWEdit, nullptr, "Nome");
  gravarUm();
  ds.First();
  EXPECT_EQ(nome.texto, "Ana");
  EXPECT_EQ(data.texto, "31/12/2024");
  // Code 2 is the second option, after 0, so the list shows index 1: the index is the place among
  // the options, not the stored code.
  EXPECT_EQ(combo.itemIndex, 1);
  EXPECT_TRUE(check.checked);
  EXPECT_FALSE(codigo.enabled);  // auto-increment: always greyed
  EXPECT_TRUE(nome.enabled);
  EXPECT_FALSE(outro.enabled);  // no data source
  EXPECT_EQ(check.corFonte, cores::clNavy);
  EXPECT_GT(form.updates, 0);
  // The focused edit shows the raw date, selected.
  data.focado = true;
  QWVariant vazio;
  // Naming one field refreshes the controls bound to it, and an edit holding the focus gets the
  // text to type over instead of the formatted one.
  ds.Atualiza_Componentes("Data", vazio);
  EXPECT_EQ(data.texto, "31122024");
  EXPECT_TRUE(data.selecionado);
  // A field that may not change is greyed while editing, enabled inserting.
  ds.Edit();
  EXPECT_FALSE(fixo.enabled);
  ds.Cancel();
  ds.Insert();
  EXPECT_TRUE(fixo.enabled);
  ds.Cancel();
  // Without a record every bound control is cleared and greyed.
  ds.SetFiltroExpr("Nome='Ninguem'");
  ds.SetFiltrado(true);
  ds.First();
  EXPECT_EQ(combo.itemIndex, -1);
  EXPECT_FALSE(check.checked);
  EXPECT_FALSE(nome.enabled);
}

TEST_F(Controles, NothingHappensWithoutControlsModeOrOwner) {
  auto& nome = form.add(ClasseControle::QWEdit, &ds, "Nome");
  gravarUm();
  // Each pass switches off one condition and leaves the other two on: controls mode, checking for
  // other users, then the owner form.
  for (int caso = 0; caso < 3; ++caso) {
    // Set before the setters run, so a setter that refreshed the control would be caught as well.
    nome.texto = "intocado";
    ds.SetControles(caso != 0);
    ds.SetVerificarOutrosUsuarios(caso != 1);
    ds.SetFormularioDono(caso == 2 ? nullptr : &form);
    QWVariant v;
    ds.Atualiza_Componentes("", v);
    EXPECT_EQ(nome.texto, "intocado") << caso;
  }
}

TEST_F(Controles, FocusGoesToTheFirstControlInReadingOrder) {
  auto& a = form.add(ClasseControle::QWEdit, &ds, "Nome");
  auto& b = form.add(ClasseControle::QWComboBox, &ds, "Tipo");
  auto& c = form.add(ClasseControle::QWCheckBox, &ds, "Ativo");
  // The order of adding differs from the order on the form: a is added first but lies lowest, so
  // position is what decides.
  a.top = 50, a.left = 10;
  b.top = 20, b.left = 90;
  c.top = 20, c.left = 30;
  gravarUm();
  ds.FocaPrimeiroControle("@", 0);
  EXPECT_TRUE(c.focado);  // same top as b, further left
  // The focus is moved by hand, without SetFocus, to a control that is not first in reading order.
  a.focado = true, c.focado = false;
  ds.FocaPrimeiroControle("", 0);
  EXPECT_TRUE(a.focado);  // keeps the bound control that has it
  // A field name sends the focus to that field's control even though another bound control has it,
  // and DoEnter is called once.
  ds.FocaPrimeiroControle("Tipo", 0);
  EXPECT_TRUE(b.focado);
  EXPECT_EQ(b.entradas, 1);
  // With automatic focus off, the call that would have gone to c leaves b as it is.
  ds.SetSemFocoAutomatico(true);
  ds.FocaPrimeiroControle("@", 0);
  EXPECT_TRUE(b.focado);
}

TEST_F(Controles, TitlesOptionListsAndRadioHeights) {
  auto& rotulo = form.add(ClasseControle::QWLabel, &ds, "Nome");
  // A control without a field has no title to show and receives its own name as caption.
  auto& semCampo = form.add(ClasseControle::QWCheckBox, &ds, "");
  auto& combo = form.add(ClasseControle::QWComboBox, &ds, "Tipo");
  auto& radio = form.add(ClasseControle::QWRadioGroup, &ds, "Tipo");
  ds.Ajusta_Titulos(form);
  EXPECT_EQ(rotulo.caption, "Nome do cliente");
  EXPECT_EQ(semCampo.caption, semCampo.Name);
  // The list takes the labels alone: neither the leading Combo nor the codes 0, 2 and 3 appear in
  // it.
  EXPECT_EQ(combo.itens, (std::vector<std::string>{"Normal", "Coligada", "Outra"}));
  EXPECT_EQ(radio.altura, 70);
  // The three options need three rows in one column but two rows in two columns, so the height has
  // to be worked out again.
  radio.colunas = 2;
  ds.Ajusta_Titulos(form);
  EXPECT_EQ(radio.altura, 65);
  // This is the third run on the form. It has to come before the caption is cleared, because a
  // third run could still write it back.
  ds.Ajusta_Titulos(form);
  rotulo.caption.clear();
  ds.Ajusta_Titulos(form);  // the fourth run changes nothing
  EXPECT_EQ(rotulo.caption, "");
}

TEST_F(Controles, EnablingClearingAndSendingTheFocus) {
  auto& nome = form.add(ClasseControle::QWEdit, &ds, "Nome");
  auto& check = form.add(ClasseControle::QWCheckBox, &ds, "Ativo");
  gravarUm();
  ds.First();
  // The arguments are field, element, whether to enable, and whether to clear. Clearing changes
  // the record, so it takes effect only while one is being inserted or edited, as further down.
  ds.HabilitaCampo("Nome", 0, false, true);  // browsing: nothing cleared
  EXPECT_FALSE(nome.enabled);
  EXPECT_EQ(ds.GT("Nome"), "Ana");
  // The field has a control, but with element 0; the element must match too, and the message names
  // both.
  EXPECT_EQ(erroDe([&] { ds.HabilitaCampo("Nome", 1, false, false); }),
            "'Nome' Elemento='1' n\u00e3o encontrado em HabilitaCampo de 'DS' : 'Form1'");
  EXPECT_EQ(erroDe([&] { ds.EnviaFoco("Xis", 0, nullptr); }),
            "'Xis' n\u00e3o encontrado em EnviaFoco de 'DS' : 'Form1'");
  ds.Insert();
  ds.SV("Nome", "Bia");
  ds.SV("Ativo", 1);
  ds.HabilitaCampo("Nome", 0, false, true);
  ds.HabilitaCampo("Ativo", 0, false, true);
  // Clearing reaches the record itself: the text becomes empty and the number zero, not just what
  // the controls show.
  EXPECT_EQ(ds.GT("Nome"), "");
  EXPECT_EQ(ds.GV("Ativo").inteiro(), 0);
  ds.Cancel();
  // A control on a page that is not shown is shown before it takes the focus.
  nome.enabled = true;
  nome.naAba = true;
  nome.abaAtiva = false;
  // With no active control, nothing on the form can hold back the move of the focus.
  form.ativo = nullptr;
  ds.EnviaFoco("Nome", 0, nullptr);
  EXPECT_TRUE(nome.abaAtiva);
  EXPECT_TRUE(nome.focado);
  // While the form's active control is enabled nothing moves.
  check.enabled = true;
  // Here the target is given as a control, not by field name. The active control is nome, which is
  // enabled, so it keeps the focus.
  ds.EnviaFoco("", 0, &check);
  EXPECT_FALSE(check.focado);
}

TEST_F(Controles, PositionsAddUpToTheForm) {
  auto& painel = form.add(ClasseControle::Outro, nullptr, "");
  auto& nome = form.add(ClasseControle::QWEdit, &ds, "Nome");
  painel.left = 100, painel.top = 40;
  nome.left = 5, nome.top = 7;
  // Coordinates are relative to the parent, and the sum goes up the chain until there is none: 5 +
  // 100 and 7 + 40.
  nome.pai = &painel;
  EXPECT_EQ(ds.LeftReal(nome), 105);
  EXPECT_EQ(ds.TopReal(nome), 47);
}

// Data lies above Nome and may stay empty. Insert focuses the topmost control, and the refused
// Post must move on to the field that caused the refusal.
TEST_F(Controles, RefusedPostFocusesTheEmptyRequiredField) {
  auto& data = form.add(ClasseControle::QWEdit, &ds, "Data");
  auto& nome = form.add(ClasseControle::QWEdit, &ds, "Nome");
  data.top = 0;
  nome.top = 30;
  ds.Open(false);
  ds.Insert();
  EXPECT_TRUE(data.focado);
  EXPECT_THROW(ds.Post(), plat::Exception);
  EXPECT_TRUE(nome.focado);
  EXPECT_EQ(nome.entradas, 1);
}

// The first person points to an existing city and the second to one that is not there; the same
// edit is checked on both.
TEST_F(Controles, LookupDisplayEditShowsTheLinkedFieldOrAnEmptyText) {
  QWTable cidade("TBCidade");
  cidade.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  cidade.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  cidade.setArquivo("CIDADE");
  cidade.setCampoChave("Codigo");
  cidade.Loaded();
  QWTable pessoa("TBPessoa");
  pessoa.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
  // The link compares this field with Codigo of the city table and brings back Nome, which is what
  // the edit shows.
  pessoa.CamposDef.Add()
      .setNome("Cidade")
      .setTipo(qwCodigoLong)
      .setTitulo("Cidade")
      .setRequerido(false)
      .setLKTabela(&cidade)
      .setLKCampo("Codigo")
      .setLKCamposRetorno("Nome");
  pessoa.setArquivo("PESSOA");
  pessoa.Loaded();
  {
    // Writes and closes the city before the person table looks it up. Its code is numbered by the
    // engine and is 1, the value used below.
    QWDataSource c("DSCidade");
    c.SetTabela(&cidade);
    c.Open(false);
    c.Insert();
    c.SV("Nome", "SANTOS");
    c.Post();
    c.Close();
  }
  QWDataSource p("DSPessoa", "Form1");
  p.SetTabela(&pessoa);
  p.Open(false);
  p.Insert();
  p.SV("Cidade", 1);
  p.Post();
  // Validation is off just while the person naming city 7 is stored, because no such city exists.
  p.SetValidarCampos(false);
  p.Insert();
  p.SV("Cidade", 7);
  p.Post();
  p.SetValidarCampos(true);
  std::vector<std::string> mensagens;
  // Installed before the controls are bound, so a message raised by the very first display is
  // captured instead of shown.
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    mensagens.push_back(r.text);
    return plat::ui::Ok;
  });
  p.SetControles(true);
  p.SetFormularioDono(&form);
  auto& lk = form.add(ClasseControle::QWEdit, &p, "Cidade");
  // Makes the edit a display of the linked table's field instead of an editor for the code itself.
  lk.QWLKCampo = 1;
  p.First();
  EXPECT_EQ(lk.texto, "SANTOS");
  EXPECT_FALSE(lk.enabled);  // a lookup display is never editable
  p.Next();
  EXPECT_EQ(lk.texto, "");
  // The missing city is reported once, not at every refresh; the ASSERT also protects the access
  // to the first message.
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0].rfind("'Cidade=7'.Conte\u00fado n\u00e3o encontrado em '", 0), 0u) << mensagens[0];
  // The handler refers to a local vector, so it must be removed before the test returns.
  plat::ui::setMessageHandler(nullptr);
}
