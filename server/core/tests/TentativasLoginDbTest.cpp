// Failed logins through the REST interface: the closure they earn holds one
// login at one address, the refusal says how long to wait, and guessers that
// send their attempts at once get no more password checks than one guesser.
// Time is the test's: it passes only when the test moves it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "server/core/rest/TentativasLogin.h"
#include "server/core/tests/ServidorRestTeste.h"

using namespace rest_teste;

namespace {

const char* const kNulo = R"({"result":[null]})";

class TentativasLoginDb : public ServidorRest {
 protected:
  void ajustarOpcoes(TOpcoesMetodosServidor& opcoes) override {
    RegrasTentativasLogin regras;
    regras.primeiroAtraso = std::chrono::seconds(60);
    regras.maximoEndereco = std::chrono::minutes(10);
    tentativas_ = std::make_shared<TentativasLogin>(
        regras, [this] { return TentativasLogin::Clock::time_point(std::chrono::seconds(segundos_.load())); },
        [](std::chrono::milliseconds) {});
    opcoes.tentativasLogin = tentativas_;
  }
  void passar(std::chrono::seconds tempo) { segundos_ += tempo.count(); }

  std::atomic<long> segundos_{3600};
  std::shared_ptr<TentativasLogin> tentativas_;
};

}  // namespace

// Everybody behind one address (a terminal server, the client on the
// server's own machine): one user's typos close only that user's login.
TEST_F(TentativasLoginDb, OneLoginClosedAtAnAddressLeavesTheOthersOpen) {
  ClienteSessao c(porta_);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.get("TCadastroMetodos/autenticaUsuario/comum/errada").body, kNulo) << i;

  const auto recusa = c.get("TCadastroMetodos/autenticaUsuario/comum/outra");
  EXPECT_EQ(recusa.status, 500);
  EXPECT_EQ(recusa.body, R"({"error":"Muitas tentativas de acesso; tente de novo em 60 segundos."})");
  EXPECT_EQ(recusa.header("Pragma"), "");  // no session to take for a login

  ClienteSessao admin(porta_);
  EXPECT_TRUE(admin.entrar("admin2", "s3nha"));
  passar(std::chrono::seconds(59));
  EXPECT_NE(c.get("TCadastroMetodos/autenticaUsuario/comum/outra").body.find("em 1 segundos."), std::string::npos);
  passar(std::chrono::seconds(1));
  ClienteSessao depois(porta_);
  EXPECT_TRUE(depois.entrar("comum", "outra"));
}

TEST_F(TentativasLoginDb, GuessersAtOnceGetNoMoreChecksThanOne) {
  // A guesser has used up the free failures and waited out the closure.
  ClienteSessao primeiro(porta_);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(primeiro.get("TCadastroMetodos/autenticaUsuario/comum/errada").body, kNulo);
  passar(std::chrono::seconds(60));

  constexpr int kAdivinhos = 32;
  std::atomic<int> verificadas{0}, recusadas{0}, outras{0};
  std::latch largada(kAdivinhos);
  std::vector<std::thread> adivinhos;
  for (int t = 0; t < kAdivinhos; ++t) {
    adivinhos.emplace_back([&, t] {
      ClienteSessao c(porta_);
      largada.arrive_and_wait();
      const auto r = c.get("TCadastroMetodos/autenticaUsuario/comum/chute" + std::to_string(t));
      if (r.body == kNulo) {
        ++verificadas;  // checked and found wrong
      } else if (r.body == R"({"error":"Muitas tentativas de acesso; tente de novo em 120 segundos."})") {
        ++recusadas;
      } else {
        ++outras;
      }
    });
  }
  for (auto& a : adivinhos) a.join();
  // The one check a guesser taking turns would get now; nothing else is
  // checked while it runs, nor during the closure it earns.
  EXPECT_EQ(verificadas, 1);
  EXPECT_EQ(recusadas, kAdivinhos - 1);
  EXPECT_EQ(outras, 0);
}
