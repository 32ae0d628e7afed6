/*
 * Checks how elapsed, total and remaining times are derived from progress, on a clock moved by
 * hand so that each figure is exact. iniciar marks the start, atualizar takes a position and a
 * maximum and returns true on a new estimate, and the getters then give the texts. The start is
 * shared between instances, so the fixture forgets it before each test.
 */
#include "server/core/TTemposEvolucao.h"

#include <gtest/gtest.h>

namespace {

struct RelogioFalso {
  int64_t agora = 1'800'000'000;
  TTemposEvolucao::Relogio relogio() {
    return [this] { return agora; };
  }
};

class TTemposEvolucaoTest : public testing::Test {
 protected:
  TTemposEvolucaoTest() { TTemposEvolucao::esquecerInicio(); }
  RelogioFalso relogio;
  TTemposEvolucao tempos{relogio.relogio()};
};

TEST_F(TTemposEvolucaoTest, HalfTheWorkInThirtySecondsEstimatesAMinute) {
  tempos.iniciar();
  tempos.atualizar(0, 100);
  EXPECT_EQ(tempos.decorrido(), "00:00");
  relogio.agora += 30;
  EXPECT_TRUE(tempos.atualizar(50, 100));
  EXPECT_EQ(tempos.decorrido(), "00:30");
  // 30 s for 50 of 100 gives 30 * 100 / 50 = 60 s.
  EXPECT_EQ(tempos.total(), "01:00");
  EXPECT_EQ(tempos.restante(), "00:30");
  // Between estimates the remaining time counts down from the last total.
  relogio.agora += 2;
  EXPECT_FALSE(tempos.atualizar(51, 100));
  EXPECT_EQ(tempos.decorrido(), "00:32");
  EXPECT_EQ(tempos.total(), "01:00");
  // The total stays at 60 s, so 60 - 32 = 28.
  EXPECT_EQ(tempos.restante(), "00:28");
  // Within the same second nothing changes.
  EXPECT_FALSE(tempos.atualizar(90, 100));
  EXPECT_EQ(tempos.restante(), "00:28");
}

TEST_F(TTemposEvolucaoTest, NoEstimateBeforeOnePercentNorWithoutAMaximum) {
  tempos.iniciar();
  relogio.agora += 10;
  EXPECT_FALSE(tempos.atualizar(0, 100));
  EXPECT_EQ(tempos.decorrido(), "00:10");
  EXPECT_EQ(tempos.total(), "");
  EXPECT_EQ(tempos.restante(), "");
  relogio.agora += 10;
  EXPECT_FALSE(tempos.atualizar(5, 0));
  EXPECT_EQ(tempos.total(), "");
}

TEST_F(TTemposEvolucaoTest, MinutesAreNotWrappedAndTheStartIsShared) {
  EXPECT_EQ(TTemposEvolucao::formatar(150 * 60), "150:00");
  EXPECT_EQ(TTemposEvolucao::formatar(61), "01:01");
  tempos.iniciar();
  relogio.agora += 150 * 60;
  TTemposEvolucao outra(relogio.relogio());
  outra.atualizar(1, 2);
  EXPECT_EQ(outra.decorrido(), "150:00");
  // 9000 s for half the work gives 18000 s, which is 300 minutes.
  EXPECT_EQ(outra.total(), "300:00");
}

}  // namespace
