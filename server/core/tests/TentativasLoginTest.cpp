// Failed logins slow their author down, per address and per login, without
// ever locking the login's own user out. Time is the test's own clock.
#include "server/core/rest/TentativasLogin.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

struct Relogio {
  TentativasLogin::Clock::time_point agora{};
  std::vector<milliseconds> esperas;
};

TentativasLogin criar(Relogio& r, TentativasLogin::Regras regras = {}) {
  return TentativasLogin(
      regras, [&r] { return r.agora; }, [&r](milliseconds tempo) { r.esperas.push_back(tempo); });
}

// A turn taken and its password found wrong.
void falhar(TentativasLogin& t, const std::string& login, const std::string& endereco) {
  auto vez = t.aguardarVez(login, endereco);
  ASSERT_TRUE(vez) << login << " " << endereco;
  vez.falhou();
}

}  // namespace

TEST(TentativasLogin, ALoginThatKeepsFailingAtAnAddressIsRefusedThereForAGrowingTime) {
  Relogio r;
  auto t = criar(r);
  for (int i = 0; i < 4; ++i) falhar(t, "admin", "10.0.0.9");  // the free failures close nothing
  // Closed, then open again once its time has passed; each failure doubles it.
  for (const milliseconds fechado : {milliseconds(250), milliseconds(500), milliseconds(1000)}) {
    auto recusada = t.aguardarVez("admin", "10.0.0.9");
    EXPECT_FALSE(recusada) << fechado.count();
    EXPECT_EQ(recusada.espera(), std::chrono::seconds(1)) << fechado.count();
    EXPECT_EQ(recusada.recusa(), "Muitas tentativas de acesso; tente de novo em 1 segundos.");
    r.agora += fechado - milliseconds(1);
    EXPECT_FALSE(t.aguardarVez("admin", "10.0.0.9")) << fechado.count();
    // Another login at the same address is not closed by it.
    EXPECT_TRUE(t.aguardarVez("outro", "10.0.0.9")) << fechado.count();
    r.agora += milliseconds(1);
    falhar(t, "admin", "10.0.0.9");
  }
  // Up to its limit, never beyond.
  for (int i = 0; i < 20; ++i) {
    falhar(t, "x", "10.0.0.9");
    r.agora += milliseconds(60000);
  }
  r.agora -= milliseconds(60000);
  EXPECT_EQ(t.aguardarVez("x", "10.0.0.9").espera(), std::chrono::seconds(60));
  r.agora += milliseconds(59999);
  EXPECT_FALSE(t.aguardarVez("x", "10.0.0.9"));
  // Nor is the same login at another address.
  EXPECT_TRUE(t.aguardarVez("x", "10.0.0.10"));
  r.agora += milliseconds(1);
  EXPECT_TRUE(t.aguardarVez("x", "10.0.0.9"));
}

// Attempts that arrive together on one login at one address, once it has
// failed there, get the checks one guesser taking turns would get, and no
// more. Before any failure nothing is held back: one user may open several
// sessions at once.
TEST(TentativasLogin, AttemptsAtOnceGetNoMoreChecksThanTurns) {
  Relogio r;
  auto t = criar(r);
  const auto juntas = [&](int quantas, std::vector<TentativasLogin::Vez>& emCurso) {
    int recusadas = 0;
    for (int i = 0; i < quantas; ++i) {
      auto vez = t.aguardarVez("admin", "10.0.0.9");
      if (vez) {
        emCurso.push_back(std::move(vez));
      } else {
        ++recusadas;
      }
    }
    return recusadas;
  };
  std::vector<TentativasLogin::Vez> emCurso;
  EXPECT_EQ(juntas(32, emCurso), 0);
  for (auto& vez : emCurso) vez.acertou();
  emCurso.clear();

  falhar(t, "admin", "10.0.0.9");
  EXPECT_EQ(juntas(32, emCurso), 29);
  EXPECT_EQ(emCurso.size(), 3u);  // with the failure: the free ones and the one that closes
  EXPECT_EQ(t.aguardarVez("admin", "10.0.0.9").espera(), std::chrono::seconds(1));  // what it would close for
  for (auto& vez : emCurso) vez.falhou();
  emCurso.clear();
  EXPECT_FALSE(t.aguardarVez("admin", "10.0.0.9"));
  // Past the free failures, one check at a time.
  r.agora += milliseconds(250);
  EXPECT_EQ(juntas(32, emCurso), 31);
  ASSERT_EQ(emCurso.size(), 1u);
  // A turn dropped without an outcome (the check raised) counts as none.
  emCurso.clear();
  auto certa = t.aguardarVez("admin", "10.0.0.9");
  ASSERT_TRUE(certa);
  // The right password opens the pair at once.
  certa.acertou();
  EXPECT_EQ(juntas(32, emCurso), 0);
}

TEST(TentativasLogin, ALoginUnderAttackSlowsItsUserDownButNeverLocksItOut) {
  Relogio r;
  auto t = criar(r);
  // Strangers from many addresses fail on the administrator's login.
  for (int i = 0; i < 100; ++i) falhar(t, "admin", "10.1.0." + std::to_string(i));
  EXPECT_EQ(t.atrasoLogin("admin"), milliseconds(2000));  // doubled up to its limit
  EXPECT_EQ(t.atrasoLogin("geral"), milliseconds(0));     // other logins are not slowed
  // The administrator, from its own address, waits and then gets its turn.
  r.esperas.clear();
  auto vez = t.aguardarVez("admin", "192.168.0.5");
  EXPECT_TRUE(vez);
  EXPECT_EQ(r.esperas, std::vector<milliseconds>{milliseconds(2000)});
  vez.acertou();
  EXPECT_EQ(t.atrasoLogin("admin"), milliseconds(0));
  // Delays grow from the first one past the free failures.
  for (int i = 0; i < 4; ++i) falhar(t, "contador", "10.2.0." + std::to_string(i));
  EXPECT_EQ(t.atrasoLogin("contador"), milliseconds(250));
  falhar(t, "contador", "10.2.0.9");
  EXPECT_EQ(t.atrasoLogin("contador"), milliseconds(500));
  // Forgotten after a quiet period.
  r.agora += std::chrono::minutes(15);
  EXPECT_EQ(t.atrasoLogin("contador"), milliseconds(0));
}

// Only so many attempts wait at once: the others are refused without a
// check, so waits never take more than a few workers from other users' calls
// and no guesser skips the wait.
TEST(TentativasLogin, OnlyAFewAttemptsWaitAtOnce) {
  Relogio r;
  TentativasLogin::Regras regras;
  regras.maximoEsperando = 2;
  TentativasLogin* t = nullptr;
  int profundidade = 0;
  std::vector<int> esperaram;
  std::vector<bool> liberadas;
  bool observar = false;
  TentativasLogin tentativas(
      regras, [&r] { return r.agora; },
      [&](milliseconds) {
        if (!observar) return;
        // While this attempt waits, another arrives.
        esperaram.push_back(++profundidade);
        if (profundidade < 5) {
          auto vez = t->aguardarVez("admin", "10.3.0." + std::to_string(profundidade));
          liberadas.push_back(vez.liberada());
          if (!vez) {
            EXPECT_EQ(vez.espera(), std::chrono::seconds(2));
          }
        }
      });
  t = &tentativas;
  for (int i = 0; i < 10; ++i) falhar(tentativas, "admin", "10.4.0." + std::to_string(i));
  observar = true;
  EXPECT_TRUE(t->aguardarVez("admin", "192.168.0.5"));
  EXPECT_EQ(esperaram, (std::vector<int>{1, 2}));
  EXPECT_EQ(liberadas, (std::vector<bool>{false, true}));  // the third was refused, the second waited
  // Once they are over, waiting is possible again.
  EXPECT_TRUE(t->aguardarVez("admin", "192.168.0.6"));
  EXPECT_EQ(esperaram.size(), 4u);
}
