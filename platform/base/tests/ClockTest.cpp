/*
 * Checks the system clock against real time: a sleep lasts at least as long as asked, and local
 * time does not run backwards across it.
 */
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, TheSystemClockReadsLocalTimeAndSleeps) {
  plat::Clock& clock = plat::Clock::system();
  const double antes = plat::now();
  const auto inicio = std::chrono::steady_clock::now();
  clock.sleep(std::chrono::milliseconds(30));
  // A negative wait is accepted too; the 30 ms come from the first sleep.
  clock.sleep(std::chrono::milliseconds(-5));
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(30));
  const double agora = clock.now();
  EXPECT_GE(agora, antes);
  EXPECT_LT(agora - antes, 1.0 / 24);  // within the hour, whatever the machine's load
}

}  // namespace
