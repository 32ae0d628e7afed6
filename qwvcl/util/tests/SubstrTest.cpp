/*
 * Covers the handling of an error text from the raw runtime message to its effect on the program.
 * SubStr replaces one fragment, traduzirMensagem puts the text into Portuguese and decides whether
 * it is final, and TraduzMensagens acts on the outcome through the UI hooks. An ordinary error
 * shows a box and goes on. A final one closes the program or throws, depending on a setting that
 * lasts beyond the test, so the fixture restores it together with the hooks.
 */
#include "qwvcl/util/Substr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

// traduzirMensagem appends this to final texts. When the operation fails with an exception
// instead, the exception's text comes without it.
const std::string kAviso = "\r\n\r\nATENÇÃO: Problema não pode ser recuperado. Sistema será fechado.";

TEST(SubStr, ReplacesOnlyTheFirstExactOccurrence) {
  struct Caso {
    std::string texto, fragmento, substituto, esperado;
    bool resultado;
  } casos[] = {
      {"Field X Field Y", "Field", "Campo", "Campo X Field Y", true},
      {"field X", "Field", "Campo", "field X", false},  // case matters
      {"", "Field", "Campo", "", false},
      {"abc", "", "x", "abc", false},
      {"abc", "abc", "", "", true},
      {"aXb", "X", "ção", "açãob", true},
  };
  for (auto& c : casos) {
    // SubStr changes its argument in place, so a copy is passed and the original remains for the
    // failure message.
    std::string t = c.texto;
    // An empty fragment counts as not found, while an empty replacement simply deletes the match:
    // "abc" becomes "" and the result is true.
    EXPECT_EQ(SubStr(t, c.fragmento, c.substituto), c.resultado) << c.texto;
    EXPECT_EQ(t, c.esperado) << c.texto;
  }
  std::string longo(5000, 'a');
  longo += "Field";
  // The match starts at character 5000, so a long text must neither be cut nor searched only in
  // part.
  EXPECT_TRUE(SubStr(longo, "Field", "Campo"));
  EXPECT_EQ(longo.substr(5000), "Campo");
}

TEST(TraduzMensagens, TranslatesTheRuntimeTexts) {
  // A text is final because of the QWErroFinal prefix, which is removed wherever it stands, or
  // because of its content, as with an access violation. Removal repeats until none is left:
  // "QWErroQWErroFinalFinal!" first becomes "QWErroFinal!" and then "!". Small differences decide:
  // a bad floating point value is final, but not when the message names the field, and a bad value
  // for a field is translated only when the allowed range follows.
  struct Caso {
    std::string mensagem, texto;
    bool final;
  } casos[] = {
      {"Field 'Nome' must have a value", "Campo 'Nome' deve ter algum conteúdo", false},
      {"Key violation.", "Conteúdo de Campo Chave já existe.", false},
      {"Access violation at address 0040 in module x. Read of address 0000",
       "Violação de endereço 0040 in module x. Leitura do endereço 0000" + kAviso, true},
      {"QWErroFinalArquivo inválido", "Arquivo inválido" + kAviso, true},
      {"QWErroFinalA QWErroFinalB", "A B" + kAviso, true},
      {"QWErroQWErroFinalFinal!", "!" + kAviso, true},                // a removal that forms a new prefix
      {"qwerrofinal disco cheio", "qwerrofinal disco cheio", false},  // exact case only here
      {"Key violation. Key violation.", "Conteúdo de Campo Chave já existe. Key violation.", false},
      {"'x' is not a valid value for field 'Y'", "'x' is not a valid value for field 'Y'", false},
      {"'7' is not a valid value for field 'Idade'. The allowed range is 1 to 5",
       "'7' não é válido para o campo 'Idade'. Limites permitidos: 1 a 5", false},
      {"Record locked by another user. Table: X.QD User: ANA",
       "Registro bloqueado por outro usuário. Arquivo: X.QD Usuário: ANA", false},
      {"Table is busy. Table: X User: B", "Arquivo em uso: X Usuário: B", false},
      {"List index out of bounds (3)", "Indice da lista fora de limites (3)" + kAviso, true},
      {"'1,2,3' is not a valid floating point value", "'1,2,3' não é um valor válido" + kAviso, true},
      {"'a' is not a valid floating point value for field 'V'", "'a' não é válido para o campo 'V'", false},
      {"Field 'Cod' not found", "Campo 'Cod' não encontrado", false},
      {"ABORT_SILENT", "ABORT_SILENT", false},
      {"QWErroFinalABORT_SILENT", "ABORT_SILENT" + kAviso, true},
  };
  for (auto& c : casos) {
    const MensagemTraduzida m = traduzirMensagem(c.mensagem);
    EXPECT_EQ(m.texto, c.texto) << c.mensagem;
    EXPECT_EQ(m.final, c.final) << c.mensagem;
  }
}

// Records what the hooks were asked; a headless program sees the same calls.
class TraducaoComGanchos : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      caixas.push_back(r);
      // Accepting the default answers the box at once, so TraduzMensagens can return.
      return r.defaultButton;
    });
    plat::ui::setBeepHandler([this] { ++bips; });
    plat::ui::setQuitHandler([this] { ++encerramentos; });
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& t) { log.push_back(t); });
  }
  void TearDown() override {
    plat::ui::setMessageHandler({});
    plat::ui::setBeepHandler({});
    plat::ui::setQuitHandler({});
    plat::ui::setLogSink({});
    // One test switches to FecharPrograma; without this line the tests after it would inherit
    // that.
    setTratamentoErroFinal(TratamentoErroFinal::FalharOperacao);
  }
  std::vector<plat::ui::MessageRequest> caixas;
  std::vector<std::string> log;
  int bips = 0;
  int encerramentos = 0;
};

TEST_F(TraducaoComGanchos, ShowsAnErrorBoxAndGoesOn) {
  TraduzMensagens("Key violation.");
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_EQ(caixas[0].text, "Conteúdo de Campo Chave já existe.");
  EXPECT_EQ(caixas[0].title, "MENSAGEM");
  EXPECT_EQ(caixas[0].icon, plat::ui::Icon::Error);
  EXPECT_EQ(caixas[0].buttons, unsigned(plat::ui::Ok));
  EXPECT_EQ(bips, 1);
  EXPECT_EQ(encerramentos, 0);
}

TEST_F(TraducaoComGanchos, SilentMarkerShowsNothing) {
  // The bare marker returns normally, with no box, no beep and no exception.
  TraduzMensagens("ABORT_SILENT");
  EXPECT_TRUE(caixas.empty());
  EXPECT_EQ(bips, 0);
  EXPECT_EQ(encerramentos, 0);
}

TEST_F(TraducaoComGanchos, FinalErrorClosesADesktopTool) {
  setTratamentoErroFinal(TratamentoErroFinal::FecharPrograma);
  // The marker silences only a text that consists of it from the start. Here it remains after the
  // prefix is removed, and the final error is still shown.
  TraduzMensagens("QWErroFinalABORT_SILENT");
  ASSERT_EQ(caixas.size(), 1u);
  EXPECT_EQ(caixas[0].text, "ABORT_SILENT" + kAviso);
  // The quit hook merely counts, so the test program itself keeps running.
  EXPECT_EQ(encerramentos, 1);
}

TEST_F(TraducaoComGanchos, FinalErrorFailsTheOperationOfAServer) {
  // In this mode the error goes to the log once and to the caller as an exception, and no box
  // opens that someone would have to answer.
  setTratamentoErroFinal(TratamentoErroFinal::FalharOperacao);
  try {
    TraduzMensagens("QWErroFinalArquivo inválido");
    FAIL() << "a final error must fail the operation";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Arquivo inválido");
  }
  EXPECT_TRUE(caixas.empty());
  EXPECT_EQ(encerramentos, 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "Arquivo inválido");
}

}  // namespace
