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
  EXPECT_EQ(EstimativaTempo::formataTempo(*t->totalMs), "00:00:40");
  EXPECT_EQ(EstimativaTempo::formataTempo(*t->restanteMs), "00:00:30");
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
  EXPECT_EQ(t->restanteMs, *t->totalMs - 3'700);
  EXPECT_EQ(EstimativaTempo::formataTempo(*t->totalMs), "04:10:00");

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
  EXPECT_EQ(EstimativaTempo::formataTempo(*t->totalMs), "52:02:02");
  EXPECT_EQ(EstimativaTempo::formataTempo(-5), "00:00:00");
}

}  // namespace

namespace {

// The server's rhythm: times in whole seconds as "mm:ss".
class EstimativaCadaSegundo : public testing::Test {
 protected:
  EstimativaCadaSegundo() { EstimativaTempo::esquecerInicioCompartilhado(); }
  ~EstimativaCadaSegundo() override { EstimativaTempo::esquecerInicioCompartilhado(); }
  static std::string texto(const std::optional<std::int64_t>& ms) {
    return ms ? EstimativaTempo::formataMinutos(*ms) : "-";
  }
  RelogioFalso r;
  EstimativaTempo e{r.relogio(), EstimativaTempo::Ritmo::CadaSegundo};
};

TEST_F(EstimativaCadaSegundo, EstimatesEveryThreeSecondsAndCountsDownBetween) {
  e.iniciar();
  auto t = e.atualizar(100, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(EstimativaTempo::formataMinutos(t->decorridoMs), "00:00");
  r.agora += milliseconds(30'000);
  t = e.atualizar(100, 50);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->novaEstimativa);
  EXPECT_EQ(e.formatar(t->decorridoMs), "00:30");
  EXPECT_EQ(texto(t->totalMs), "01:00");
  EXPECT_EQ(texto(t->restanteMs), "00:30");
  // Between estimates the remaining time counts down from the last total.
  r.agora += milliseconds(2'000);
  t = e.atualizar(100, 51);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->novaEstimativa);
  EXPECT_EQ(e.formatar(t->decorridoMs), "00:32");
  EXPECT_EQ(texto(t->totalMs), "-");
  EXPECT_EQ(texto(t->restanteMs), "00:28");
  // Within the same second nothing changes.
  r.agora += milliseconds(999);
  EXPECT_FALSE(e.atualizar(100, 90));
}

TEST_F(EstimativaCadaSegundo, NoEstimateBeforeOnePercentNorWithoutAMaximum) {
  e.iniciar();
  r.agora += milliseconds(10'000);
  auto t = e.atualizar(100, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(e.formatar(t->decorridoMs), "00:10");
  EXPECT_FALSE(t->totalMs);
  EXPECT_FALSE(t->restanteMs);
  r.agora += milliseconds(10'000);
  t = e.atualizar(0, 5);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->totalMs);
}

TEST_F(EstimativaCadaSegundo, MinutesAreNotWrappedAndTheStartIsShared) {
  EXPECT_EQ(EstimativaTempo::formataMinutos(150 * 60 * 1000), "150:00");
  EXPECT_EQ(EstimativaTempo::formataMinutos(61'999), "01:01");
  e.iniciar();
  r.agora += milliseconds(150 * 60 * 1000);
  EstimativaTempo outra(r.relogio(), EstimativaTempo::Ritmo::CadaSegundo);
  auto t = outra.atualizar(2, 1);
  ASSERT_TRUE(t);
  EXPECT_EQ(outra.formatar(t->decorridoMs), "150:00");
  EXPECT_EQ(texto(t->totalMs), "300:00");
  // The library's rhythm keeps a start of its own.
  EstimativaTempo propria(r.relogio());
  propria.iniciar();
  EXPECT_EQ(EstimativaTempo::formataTempo(propria.atualizar(2, 1)->decorridoMs), "00:00:00");
}

// The two rhythms once estimated apart: the server's divided the elapsed time
// by the ratio done, which for 7 of 12 steps after 35 s gave 59.999… s, shown
// as 00:59. Both now scale by maximum / progress in one step, so a whole total
// is shown whole.
TEST_F(EstimativaCadaSegundo, AWholeTotalIsNotLostToRounding) {
  e.iniciar();
  EstimativaTempo biblioteca(r.relogio());
  biblioteca.iniciar();
  r.agora += milliseconds(35'000);
  auto t = e.atualizar(12, 7);
  ASSERT_TRUE(t);
  EXPECT_EQ(texto(t->totalMs), "01:00");
  EXPECT_EQ(texto(t->restanteMs), "00:25");
  t = biblioteca.atualizar(12, 7);
  ASSERT_TRUE(t);
  EXPECT_EQ(EstimativaTempo::formataTempo(*t->totalMs), "00:01:00");
}

}  // namespace
