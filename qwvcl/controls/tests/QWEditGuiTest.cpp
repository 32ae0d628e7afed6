// The data-aware edit on a real form: what may be typed per field type, the
// calculator keys, entering and leaving, Esc, the lookup display setters and
// the values stored before a post.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "qwvcl/controls/CalculadoraFita.h"
#include "qwvcl/controls/QWEdit.h"
#include "qwvcl/controls/QWSpeedButton.h"
#include "qwvcl/controls/TCalcula1.h"
#include "qwvcl/controls/tests/ControlesTeste.h"
#include "qwvcl/recordengine/tests/CursorTestSupport.h"

using namespace controlesteste;
using cursorteste::erroDe;

namespace {

// One table with a field for each typing rule under test, plus a lookup into cidade. Tests write
// records through outro, then show them on the form f through ds.
class QWEditGui : public ControlesTeste {
 protected:
  void montar(QWTable& t) override {
    t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(21).setRequerido(false);
    t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
    t.CamposDef.Add().setNome("Cod").setTipo(qwCodigo).setRequerido(false);
    t.CamposDef.Add().setNome("Valor").setTipo(qwMoeda).setTamanho(8).setRequerido(false);
    t.CamposDef.Add().setNome("Saldo").setTipo(qwMoedaSigned).setTamanho(8).setRequerido(false);
    t.CamposDef.Add().setNome("IE").setTipo(qwInscricaoEstadual).setRequerido(false);
    t.CamposDef.Add().setNome("UF").setTipo(qwUF).setRequerido(false);
    t.CamposDef.Add().setNome("Letras").setTipo(qwTexto).setTamanho(10).setDigitos(tdAlfa).setRequerido(false);
    t.CamposDef.Add().setNome("Data").setTipo(qwData).setRequerido(false);
    // Return fields are numbered from 1 in the order listed: QWLKCampo 1 stands for Uf and 2 for
    // Nome. Reordering them changes what the lookup display test sees.
    t.CamposDef.Add()
        .setNome("Cidade")
        .setTipo(qwCodigoLong)
        .setTitulo("Cidade")
        .setRequerido(false)
        .setLKTabela(&cidade)
        .setLKCampo("Codigo")
        .setLKCamposRetorno("Uf;Nome");
    t.setArquivo("EDICAO");
    t.setCampoChave("Codigo");
    t.Loaded();
  }
  void SetUp() override {
    // The lookup table gets its fields before the base set-up, because montar gives the Cidade
    // field a pointer to it.
    controlesteste::montarCidade(cidade);
    ControlesTeste::SetUp();
    plat::ui::setBeepHandler([this] { ++bips; });
    // Tests assign Acumulador as the calculator's result; resetting it gives each test the same
    // start.
    Acumulador = 0;
  }
  void TearDown() override {
    plat::ui::setBeepHandler({});
    ControlesTeste::TearDown();
  }
  // A record written by another program, then the form shown on it.
  void umRegistro(const std::string& nome, int cod, const std::string& data = {}) {
    outro.Open(false);
    outro.Insert();
    outro.SV("Nome", nome);
    outro.SV("Cod", cod);
    if (!data.empty()) outro.SV("Data", data);  // typed day first
    outro.Post();
    outro.Close();
  }
  // The focus on e through the keyboard's way: it is entered.
  static void focar(QWEdit* e) {
    e->show();  // made after the form was shown
    // On a Tab focus QLineEdit selects its whole text, so keys typed next replace the old value.
    // Tests that type straight after focar rely on this.
    e->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }

  // Brings edits created after abrir onto the current record; those made before it need no such
  // call.
  void refrescar() {
    QWVariant nada;
    ds.Atualiza_Componentes("", nada);
  }

  // The lookup table holds city 1; the records name cities 1 and 7.
  void cidades() {
    QWDataSource c("DSCidade");
    c.SetTabela(&cidade);
    c.Open(false);
    c.Insert();
    c.SV("Uf", "SP");
    c.SV("Nome", "SANTOS");
    c.Post();
    c.Close();
    outro.Open(false);
    // With validation on, code 7 could be refused because no such city exists. It is switched off
    // for these inserts only, and the record for city 1 goes in first so that Next leads to 7.
    outro.SetValidarCampos(false);
    for (int codigo : {1, 7}) {
      outro.Insert();
      outro.SV("Cidade", codigo);
      outro.Post();
    }
    outro.SetValidarCampos(true);
    outro.Close();
  }

  QWTable cidade{"TBCid"};
  int bips = 0;
};

// Each refused character beeps once and is dropped. For "12,5,." the first comma becomes the
// decimal point, then the second comma and the point are refused: text 12.5, two beeps.
TEST_F(QWEditGui, TypedCharactersFollowTheFieldType) {
  struct Caso {
    std::string campo, digitado, texto;
    int bips;
  };
  const Caso casos[] = {
      {"Valor", "12,5", "12.5", 0}, {"Valor", "12,5,.", "12.5", 2}, {"Saldo", "-3,1", "-3.1", 0},
      {"IE", "P123", "P123", 0},    {"UF", "S1P", "SP", 1},         {"Letras", "a b", "ab", 1},
      {"Cod", "1a2", "12", 1},      {"Nome", "a b1", "a b1", 0},    {"Data", "3/1", "31", 1},
  };
  auto* saida = new QPushButton(&f);
  umRegistro("Ana", 0);
  abrir();
  ds.Edit();
  for (const Caso& k : casos) {
    auto* e = novo<QWEdit>(f, "ed" + k.campo, k.campo);
    refrescar();
    focar(e);
    // Removes the record's own text so that only typed characters are compared; the beep count is
    // reset after entering for the same reason.
    e->clear();
    bips = 0;
    QTest::keyClicks(e, QString::fromStdString(k.digitado));
    EXPECT_EQ(e->Texto(), k.texto) << k.campo << " " << k.digitado;
    EXPECT_EQ(bips, k.bips) << k.campo << " " << k.digitado;
    EXPECT_TRUE(e->Digitou);
    // Moves the focus away first, so the edit goes through its leaving step while it still exists.
    saida->setFocus();
    delete e;
  }
}

TEST_F(QWEditGui, OperatorKeysOpenTheCalculatorPreloadedAndTakeItsResult) {
  umRegistro("Ana", 0);
  auto* valor = novo<QWEdit>(f, "edValor", "Valor");
  abrir();
  ds.Edit();
  focar(valor);
  QTest::keyClicks(valor, "12,5");
  double inicial = 0;
  char operacao = 0;
  bool aberta = false;
  // The key click below does not return while the modal calculator is open. This timer is queued
  // beforehand and fires inside the dialog's event loop, where it reads the preloaded values and
  // closes the dialog.
  QTimer::singleShot(0, [&] {
    auto* c = qobject_cast<TCalcula1*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves only this lambda, not the test, so aberta tells the test whether the
    // dialog was really reached.
    ASSERT_NE(c, nullptr);
    aberta = true;
    inicial = c->ValorInicial;
    operacao = c->OperacaoInicial;
    Acumulador = -4.25;  // what the user computed
    c->reject();
  });
  QTest::keyClick(valor, '-');
  EXPECT_TRUE(aberta);
  EXPECT_DOUBLE_EQ(inicial, 12.5);
  EXPECT_EQ(operacao, '-');
  EXPECT_EQ(valor->Texto(), "4.25");  // a money value without its sign
  EXPECT_EQ(valor->selectedText(), valor->text());
}

// The text "1" marks an edit that was left alone: a result as small as 0.000001 is not taken, nor
// is any result in a text field. Valor drops the sign of -7.5, Saldo keeps it.
TEST_F(QWEditGui, CtrlEndPutsTheCalculatorsResultIntoValueEdits) {
  struct Caso {
    std::string campo;
    double acumulador;
    std::string texto;
  };
  const Caso casos[] = {
      {"Valor", 7.5, "7.50"},   {"Valor", -7.5, "7.50"}, {"Saldo", -7.5, "-7.50"},
      {"Valor", 0.000001, "1"}, {"Nome", 7.5, "1"},
  };
  umRegistro("1", 0);
  abrir();
  ds.Edit();
  for (const Caso& k : casos) {
    auto* e = novo<QWEdit>(f, "ed", k.campo);
    refrescar();
    focar(e);
    e->setText("1");
    Acumulador = k.acumulador;
    QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(e->Texto(), k.texto) << k.campo << " " << k.acumulador;
    if (k.texto != "1") {
      EXPECT_EQ(e->selectedText(), e->text());
    }
    delete e;
  }
}

// The date has two forms: 31/12/2024 for display and 31122024, selected, while the edit has the
// focus. Leaving writes to the record only when the data source is already editing.
TEST_F(QWEditGui, EnteringAndLeavingShowTheEditingAndDisplayForms) {
  umRegistro("Ana", 0, "31122024");
  auto* cod = novo<QWEdit>(f, "edCod", "Cod");
  auto* data = novo<QWEdit>(f, "edData", "Data");
  auto* saida = new QPushButton(&f);
  abrir();
  EXPECT_EQ(data->Texto(), "31/12/2024");
  focar(data);
  EXPECT_EQ(data->Texto(), "31122024");
  EXPECT_EQ(data->selectedText(), "31122024");
  EXPECT_EQ(data->Cor(), vg.CorFoco);
  saida->setFocus();
  EXPECT_EQ(data->Texto(), "31/12/2024");
  EXPECT_EQ(data->Cor(), cores::clWindow);

  // Browse state: nothing typed, nothing stored, no edit started.
  focar(cod);
  // The stored 0 is shown as an empty text, the counterpart of the empty text that is stored as 0
  // further down.
  EXPECT_EQ(cod->Texto(), "");
  saida->setFocus();
  EXPECT_EQ(ds.estado(), qwBrowse);
  EXPECT_TRUE(mensagens.empty());

  // While editing, the empty text is stored and reads as 0.
  ds.Edit();
  ds.SV("Cod", 5);
  focar(cod);
  EXPECT_EQ(cod->Texto(), "5");
  cod->clear();
  saida->setFocus();
  EXPECT_EQ(ds.GV("Cod").inteiro(), 0);
}

TEST_F(QWEditGui, EscRestoresTheValueAtEntryAndKeepsTheFocus) {
  umRegistro("Ana", 0);
  auto* nome = novo<QWEdit>(f, "edNome", "Nome");
  abrir();
  ds.Edit();
  focar(nome);
  // Entering selected "Ana", so the first key replaces it and the text is "XY", not "AnaXY".
  QTest::keyClicks(nome, "XY");
  ASSERT_EQ(nome->Texto(), "XY");
  QTest::keyClick(nome, Qt::Key_Escape);
  EXPECT_EQ(nome->Texto(), "Ana");
  EXPECT_TRUE(nome->hasFocus());
  EXPECT_EQ(nome->selectedText(), "Ana");
  EXPECT_EQ(ds.GV("Nome").texto(), "Ana");
  EXPECT_EQ(nome->Cor(), vg.CorFoco);
}

// A lookup button and a lookup display field exclude each other. While a button is set, field 2 is
// refused and QWLKCampo stays 0; once it is removed, only the negative number is refused. Going
// back to 0 enables the edit again.
TEST_F(QWEditGui, ALookupDisplayNeverHasAButton) {
  auto* e = novo<QWEdit>(f, "edCod", "Cod");
  QWSpeedButton botao(&f);
  EXPECT_FALSE(botao.isEnabled());
  EXPECT_EQ(botao.height(), 21);
  e->SetQWLKBotao(&botao);
  const std::string erro = "'QWLKCampo' n\u00e3o deve ser informado, ou \u00e9 inv\u00e1lido.";
  EXPECT_EQ(erroDe([&] { e->SetQWLKCampo(2); }), erro);
  EXPECT_EQ(e->QWLKCampo, 0);
  e->SetQWLKBotao(nullptr);
  EXPECT_EQ(erroDe([&] { e->SetQWLKCampo(-1); }), erro);
  EXPECT_EQ(erroDe([&] { e->SetQWLKCampo(2); }), "");
  EXPECT_EQ(e->QWLKCampo, 2);
  EXPECT_FALSE(e->isEnabled());
  EXPECT_EQ(e->Cor(), vg.CorDesabilitado);
  EXPECT_EQ(erroDe([&] { e->SetQWLKCampo(0); }), "");
  EXPECT_TRUE(e->isEnabled());
  EXPECT_EQ(e->Cor(), cores::clWindow);
}

TEST_F(QWEditGui, EnteringEnablesTheLookupButtonAndCtrlEnterClicksIt) {
  umRegistro("Ana", 7);
  auto* cod = novo<QWEdit>(f, "edCod", "Cod");
  auto* saida = new QPushButton(&f);
  QWSpeedButton botao(&f);
  int cliques = 0;
  QObject::connect(&botao, &QToolButton::clicked, [&] { ++cliques; });
  cod->SetQWLKBotao(&botao);
  abrir();
  // Edit was not called, so the button is enabled by entering alone, even in browse state.
  focar(cod);
  EXPECT_TRUE(botao.isEnabled());
  EXPECT_EQ(botao.toolTip(), "Lista (Ctrl+Enter)");
  QTest::keyClick(cod, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(cliques, 1);
  EXPECT_EQ(cod->Texto(), "7");  // Enter is no character of the edit
  saida->setFocus();
  EXPECT_FALSE(botao.isEnabled());
  EXPECT_EQ(botao.toolTip(), "");
}

TEST_F(QWEditGui, ASecondErrorOfOneChangeEndsSilentlyUntilTheNextKey) {
  TCadPad1 cadastro;
  cadastro.ligar(ds);
  umRegistro("Ana", 0);
  auto* nome = novo<QWEdit>(cadastro, "edNome", "Nome");
  abrir(cadastro);
  focar(nome);
  const std::string erro = "Edi\u00e7\u00e3o autom\u00e1tica n\u00e3o est\u00e1 configurada.";
  // Change is called directly here, so the flag that typing would set is set by hand before each
  // call. The failed change clears it again.
  nome->Digitou = true;
  EXPECT_EQ(erroDe([&] { nome->Change(); }), erro);
  EXPECT_EQ(nome->Texto(), "Ana");  // the text at entry again
  EXPECT_FALSE(nome->Digitou);
  nome->Digitou = true;
  EXPECT_EQ(erroDe([&] { nome->Change(); }), "");
  // A new key resets ErroMostrado, and with it the silence: the next failing change raises the
  // message once more.
  int tecla = 'X';
  nome->KeyDown(tecla, 0);
  EXPECT_FALSE(nome->ErroMostrado);
  nome->Digitou = true;
  EXPECT_EQ(erroDe([&] { nome->Change(); }), erro);
  EXPECT_EQ(ds.estado(), qwBrowse);
}

TEST_F(QWEditGui, APostWhileTheEditHasTheFocusStoresItsText) {
  umRegistro("Ana", 0);
  auto* valor = novo<QWEdit>(f, "edValor", "Valor");
  auto* data = novo<QWEdit>(f, "edData", "Data");
  abrir();
  ds.Edit();
  focar(valor);
  QTest::keyClicks(valor, "3,25");
  // The focus is still on valor, so no leaving step has stored "3,25"; the post itself has to
  // fetch the text.
  ds.Post();
  EXPECT_DOUBLE_EQ(ds.GV("Valor").real(), 3.25);

  ds.Edit();
  focar(data);
  // setText bypasses the checks made per key, which lets an impossible date reach the post. The
  // post fails and the text is selected for correction.
  data->setText("99999999");
  const std::string erro = erroDe([&] { ds.Post(); });
  EXPECT_NE(erro, "");
  EXPECT_EQ(data->selectedText(), "99999999");
}

TEST_F(QWEditGui, LookupDisplaysShowTheLookedUpFieldAndEmptyOnTheFirstChange) {
  cidades();
  auto* cid = novo<QWEdit>(f, "edCid", "Cidade");
  auto* lk = novo<QWEdit>(f, "edLk", "Cidade");
  // Both edits are bound to Cidade: cid shows the code, lk the second return field, the city's
  // name.
  lk->SetQWLKCampo(2);
  lk->Loaded();
  EXPECT_EQ(lk->CorFonte(), vg.CorTextoDesabilitado);
  EXPECT_EQ(lk->Cor(), vg.CorDesabilitado);
  abrir();
  EXPECT_EQ(lk->GetItemTBLK(), 2);
  EXPECT_EQ(lk->Texto(), "SANTOS");
  EXPECT_FALSE(lk->isEnabled());

  ds.Edit();
  focar(cid);
  QTest::keyClicks(cid, "2");
  EXPECT_EQ(lk->Texto(), "");  // filled again at the next refresh
  EXPECT_EQ(cid->DependentesLimpos, 1);
  // Drops the typed digit so that the move to the next record starts from unchanged data.
  ds.Cancel();

  mensagens.clear();
  bips = 0;
  // The next record names city 7, which is not in the lookup table: the display stays empty, with
  // one beep and one message.
  ds.Next();
  EXPECT_EQ(lk->Texto(), "");
  EXPECT_EQ(bips, 1);
  ASSERT_EQ(mensagens.size(), 1u);
  const std::string inicio = "'Cidade=7'.Conte\u00fado n\u00e3o encontrado em '";
  // rfind from position 0 tests for a prefix. The table's location in the middle of the message is
  // not fixed, so only CIDADE and the closing quote are checked after it.
  EXPECT_EQ(mensagens[0].rfind(inicio, 0), 0u) << mensagens[0];
  EXPECT_NE(mensagens[0].find("CIDADE"), std::string::npos) << mensagens[0];
  EXPECT_EQ(mensagens[0].back(), '\'');
}

// Columns of the image whose pixels are not all the background.
std::pair<int, int> colunasEscritas(const QImage& img, QColor fundo) {
  // An image of background only gives {-1, -1}, so callers must check the first column before
  // trusting an upper bound on the last.
  int primeira = -1, ultima = -1;
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (img.pixelColor(x, y) != fundo) {
        if (primeira < 0) primeira = x;
        ultima = x;
        break;
      }
  return {primeira, ultima};
}

TEST_F(QWEditGui, UnfocusedEditsPaintThemselvesAlignedByType) {
  umRegistro("Ana", 0);
  auto* nome = novo<QWEdit>(f, "edNome", "Nome");
  auto* valor = novo<QWEdit>(f, "edValor", "Valor");
  nome->resize(200, 24);
  valor->resize(200, 24);
  // Windows colour order puts red in the low byte, so this matches QColor(255, 0, 0) below.
  const uint32_t vermelho = 0x000000FF;
  std::string visto;
  bool aplicar = false;
  nome->OnDrawEdit = [&](uint32_t&, uint32_t& fundo, bool& aplicarCores, QWDataSource* d, std::string& c) {
    EXPECT_EQ(d, &ds);
    visto = c;
    aplicar = aplicarCores;
    fundo = vermelho;
  };
  auto* saida = new QPushButton(&f);
  abrir();
  saida->setFocus();
  ds.Edit();
  ds.SV("Valor", 1234.5);
  QWVariant nada;
  ds.Atualiza_Componentes("", nada);
  // grab paints the widget and so runs OnDrawEdit; visto and aplicar are filled only from here on.
  const QImage n = nome->grab().toImage();
  EXPECT_EQ(visto, "Ana");
  EXPECT_TRUE(aplicar);
  EXPECT_EQ(nome->Cor(), vermelho);
  const auto [n0, n1] = colunasEscritas(n, QColor(255, 0, 0));
  EXPECT_GE(n0, 0);
  EXPECT_LT(n1, 100);  // "Ana" from the left
  const QImage v = valor->grab().toImage();
  // No handler sets this edit's colour, so a corner pixel serves as the background. In a 200 pixel
  // wide edit the value must start past the middle and end within about ten pixels of the right
  // edge.
  const auto [v0, v1] = colunasEscritas(v, v.pixelColor(0, v.height() - 1));
  EXPECT_GT(v0, 100);  // a value to the right
  EXPECT_GE(v1, 190);
}

}  // namespace
