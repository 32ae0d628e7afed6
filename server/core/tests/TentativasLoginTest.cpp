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

}  // namespace

TEST(TentativasLogin, AnAddressThatKeepsFailingIsAnsweredAtOnceForAGrowingTime) {
  Relogio r;
  auto t = criar(r);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t.aguardarVez("admin", "10.0.0.9"));
    t.falhou("admin", "10.0.0.9");
  }
  EXPECT_TRUE(t.aguardarVez("admin", "10.0.0.9"));  // the free failures close nothing
  t.falhou("admin", "10.0.0.9");
  // Closed, then open again once its time has passed; each failure doubles it.
  for (const milliseconds fechado : {milliseconds(250), milliseconds(500), milliseconds(1000)}) {
    EXPECT_FALSE(t.aguardarVez("admin", "10.0.0.9")) << fechado.count();
    r.agora += fechado - milliseconds(1);
    EXPECT_FALSE(t.aguardarVez("outro", "10.0.0.9")) << fechado.count();
    r.agora += milliseconds(1);
    EXPECT_TRUE(t.aguardarVez("outro", "10.0.0.9")) << fechado.count();
    t.falhou("admin", "10.0.0.9");
  }
  // Up to its limit, never beyond.
  for (int i = 0; i < 20; ++i) t.falhou("x", "10.0.0.9");
  r.agora += milliseconds(59999);
  EXPECT_FALSE(t.aguardarVez("x", "10.0.0.9"));
  r.agora += milliseconds(1);
  EXPECT_TRUE(t.aguardarVez("y", "10.0.0.9"));
  // Another address is not closed by it.
  EXPECT_TRUE(t.aguardarVez("y", "10.0.0.10"));
}

TEST(TentativasLogin, ALoginUnderAttackSlowsItsUserDownButNeverLocksItOut) {
  Relogio r;
  auto t = criar(r);
  // Strangers from many addresses fail on the administrator's login.
  for (int i = 0; i < 100; ++i) {
    const std::string endereco = "10.1.0." + std::to_string(i);
    ASSERT_TRUE(t.aguardarVez("admin", endereco));
    t.falhou("admin", endereco);
  }
  EXPECT_EQ(t.atrasoLogin("admin"), milliseconds(2000));  // doubled up to its limit
  EXPECT_EQ(t.atrasoLogin("geral"), milliseconds(0));     // other logins are not slowed
  // The administrator, from its own address, waits and then gets its turn.
  r.esperas.clear();
  EXPECT_TRUE(t.aguardarVez("admin", "192.168.0.5"));
  EXPECT_EQ(r.esperas, std::vector<milliseconds>{milliseconds(2000)});
  t.acertou("admin");
  EXPECT_EQ(t.atrasoLogin("admin"), milliseconds(0));
  // Delays grow from the first one past the free failures.
  for (int i = 0; i < 4; ++i) t.falhou("contador", "10.2.0." + std::to_string(i));
  EXPECT_EQ(t.atrasoLogin("contador"), milliseconds(250));
  t.falhou("contador", "10.2.0.9");
  EXPECT_EQ(t.atrasoLogin("contador"), milliseconds(500));
  // Forgotten after a quiet period.
  r.agora += std::chrono::minutes(15);
  EXPECT_EQ(t.atrasoLogin("contador"), milliseconds(0));
}

// Only so many attempts wait at once: the others are checked without waiting,
// so waits never take more than a few workers from other users' calls.
TEST(TentativasLogin, OnlyAFewAttemptsWaitAtOnce) {
  Relogio r;
  TentativasLogin::Regras regras;
  regras.maximoEsperando = 2;
  TentativasLogin* t = nullptr;
  int profundidade = 0;
  std::vector<int> esperaram;
  TentativasLogin tentativas(
      regras, [&r] { return r.agora; },
      [&](milliseconds) {
        // While this attempt waits, another arrives.
        esperaram.push_back(++profundidade);
        if (profundidade < 5) {
          EXPECT_TRUE(t->aguardarVez("admin", "10.3.0." + std::to_string(profundidade)));
        }
      });
  t = &tentativas;
  for (int i = 0; i < 10; ++i) t->falhou("admin", "10.4.0." + std::to_string(i));
  EXPECT_TRUE(t->aguardarVez("admin", "192.168.0.5"));
  EXPECT_EQ(esperaram, (std::vector<int>{1, 2}));
  // Once they are over, waiting is possible again.
  EXPECT_TRUE(t->aguardarVez("admin", "192.168.0.6"));
  EXPECT_EQ(esperaram.size(), 4u);
}
