/*
 * Replaces the platform's UI hooks so that message boxes can be tested without a window: the
 * handler stores the request and supplies the answer, and the test compares both the stored
 * request and the returned code. The last test installs no message handler and reads the automatic
 * answer from the log instead. Hooks outlive a test, so they are emptied again before the next one
 * runs.
 */
#include "qwvcl/util/MiscelanMensagens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"

namespace {

class Caixas : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler holds a pointer to this fixture, so TearDown has to remove it before the fixture
    // is destroyed.
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      pedidos.push_back(r);
      // With resposta unset the default button is accepted, so the returned code reveals which
      // default was chosen; a set value plays the user's press.
      return resposta ? *resposta : r.defaultButton;
    });
    plat::ui::setLogSink([](plat::ui::LogLevel, const std::string&) {});
  }
  void TearDown() override {
    plat::ui::setMessageHandler({});
    plat::ui::setLogSink({});
  }
  std::vector<plat::ui::MessageRequest> pedidos;
  std::optional<plat::ui::Button> resposta;
};

TEST_F(Caixas, FinalErrorIsRaisedNotShown) {
  try {
    // The prefix is recognised in any case, and the exception carries the text with the prefix
    // still on it.
    ShowMensagem("qwerrofinal disco cheio");
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "qwerrofinal disco cheio");
  }
  EXPECT_TRUE(pedidos.empty());

  // The first text lacks the prefix, the second is one letter short of it, and an empty text still
  // opens a box.
  for (const char* texto : {"Erro final", "QWErroFina", ""}) {
    ShowMensagem(texto);
    ASSERT_FALSE(pedidos.empty());
    EXPECT_EQ(pedidos.back().text, texto);
    EXPECT_EQ(pedidos.back().buttons, unsigned(plat::ui::Ok));
    EXPECT_TRUE(pedidos.back().title.empty());  // the application's title
  }
}

TEST_F(Caixas, FlagsChooseButtonsIconAndDefault) {
  using namespace plat::ui;
  struct Caso {
    int flags;
    unsigned botoes;
    Icon icone;
    Button padrao;
    // The code expected when the default is accepted. It depends on the button set as well: Ignore
    // gives IdContinue under CancelTryContinue.
    int respostaPadrao;
  } casos[] = {
      {mb::Ok, Ok, Icon::None, Ok, mb::IdOk},
      {mb::IconError | mb::Ok, Ok, Icon::Error, Ok, mb::IdOk},
      {mb::YesNo | mb::IconQuestion, Yes | No, Icon::Question, Yes, mb::IdYes},
      {mb::YesNo | mb::DefaultButton2, Yes | No, Icon::None, No, mb::IdNo},
      {mb::YesNoCancel | mb::DefaultButton3 | mb::IconWarning, Yes | No | Cancel, Icon::Warning, Cancel, mb::IdCancel},
      {mb::OkCancel | mb::IconInformation, Ok | Cancel, Icon::Information, Ok, mb::IdOk},
      {mb::AbortRetryIgnore | mb::DefaultButton2, Abort | Retry | Ignore, Icon::None, Retry, mb::IdRetry},
      {mb::RetryCancel, Retry | Cancel, Icon::None, Retry, mb::IdRetry},
      {mb::CancelTryContinue | mb::DefaultButton3, Cancel | Retry | Ignore, Icon::None, Ignore, mb::IdContinue},
      {mb::YesNo | mb::DefaultButton3, Yes | No, Icon::None, Yes, mb::IdYes},  // no third button
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(ShowMensagemBox("t", "c", c.flags), c.respostaPadrao) << c.flags;
    EXPECT_EQ(pedidos.back().buttons, c.botoes) << c.flags;
    EXPECT_EQ(pedidos.back().icon, c.icone) << c.flags;
    EXPECT_EQ(pedidos.back().defaultButton, c.padrao) << c.flags;
    EXPECT_EQ(pedidos.back().title, "c");
  }
}

TEST_F(Caixas, AnswersThePressedButton) {
  resposta = plat::ui::Yes;
  EXPECT_EQ(ShowMensagemBox("Excluir?", "Atenção", mb::YesNo), mb::IdYes);
  resposta = plat::ui::No;
  EXPECT_EQ(ShowMensagemBox("Excluir?", "Atenção", mb::YesNo), mb::IdNo);
  resposta = plat::ui::NoButton;  // closed without a button
  EXPECT_EQ(ShowMensagemBox("Excluir?", "Atenção", mb::YesNoCancel), mb::IdCancel);
}

// A plain TEST, so the fixture's handler is not installed here.
TEST(CaixasSemInterface, HeadlessAnswersTheDefault) {
  std::vector<std::string> log;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& t) { log.push_back(t); });
  EXPECT_EQ(ShowMensagemBox("Reindexar?", "Arquivo", mb::YesNo | mb::DefaultButton2), mb::IdNo);
  ShowMensagem("Gravado");
  Bip();
  plat::ui::setLogSink({});
  // Three calls leave two entries, because Bip writes nothing to the log.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Arquivo: Reindexar? (sem janela para perguntar; resposta automática: Não)");
  EXPECT_EQ(log[1], "Gravado");
}

}  // namespace
