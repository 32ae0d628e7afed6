#include "qwvcl/util/EstimativaTempo.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

struct RelogioFalso {
  milliseconds agora{1'000'000};
  EstimativaTempo::Relogio relogio() {
    return [this] { return agora; };
  }
};

TEST(EstimativaTempo, EstimatesFromTheGaugeProgress) {
  RelogioFalso r;
  EstimativaTempo e(r.relogio());
  e.iniciar();
  ASSERT_TRUE(e.atualizar(100, 0));  // the first refresh always happens
  r.agora += milliseconds(10'000);
  auto t = e.atualizar(100, 25);
  ASSERT_TRUE(t);
  EXPECT_EQ(EstimativaTempo::formataTempo(t->decorridoMs), "00:00:10");
  EXPECT_EQ(EstimativaTempo::formataTempo(t->totalMs), "00:00:40");
  EXPECT_EQ(EstimativaTempo::formataTempo(t->restanteMs), "00:00:30");
}

TEST(EstimativaTempo, RefreshesAtMostEveryHalfSecond) {
  RelogioFalso r;
  EstimativaTempo e(r.relogio());
  e.iniciar();
  r.agora += milliseconds(100);
  EXPECT_TRUE(e.atualizar(10, 1));  // the first after the start is always shown
  r.agora += milliseconds(300);
  EXPECT_FALSE(e.atualizar(10, 2));
  r.agora += milliseconds(200);
  EXPECT_FALSE(e.atualizar(10, 3));  // exactly 500 ms: not yet
  r.agora += milliseconds(1);
  EXPECT_TRUE(e.atualizar(10, 3));
  e.iniciar();
  EXPECT_TRUE(e.atualizar(10, 3));  // a new start refreshes at once
}

TEST(EstimativaTempo, ZeroProgressOrMaximumCountsAsOneHundredth) {
  RelogioFalso r;
  EstimativaTempo e(r.relogio());
  e.iniciar();
  r.agora += milliseconds(3'700);  // whole seconds only: 3
  auto t = e.atualizar(50, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->totalMs, 100 * 50 * 3 * 1000);
  EXPECT_EQ(t->restanteMs, t->totalMs - 3'700);
  EXPECT_EQ(EstimativaTempo::formataTempo(t->totalMs), "04:10:00");

  r.agora += milliseconds(1'000);
  t = e.atualizar(0, 7);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->totalMs, 0);  // 0.01 × 4 / 7 truncates to 0 seconds
  EXPECT_EQ(t->restanteMs, 0);
}

TEST(EstimativaTempo, RunsAcrossMidnightAndPastADay) {
  RelogioFalso r;
  EstimativaTempo e(r.relogio());
  e.iniciar();
  r.agora += milliseconds(26LL * 3600 * 1000 + 61'000);
  auto t = e.atualizar(100, 50);
  ASSERT_TRUE(t);
  EXPECT_EQ(EstimativaTempo::formataTempo(t->decorridoMs), "26:01:01");
  EXPECT_EQ(EstimativaTempo::formataTempo(t->totalMs), "52:02:02");
  EXPECT_EQ(EstimativaTempo::formataTempo(-5), "00:00:00");
}

}  // namespace
