// The zone a program takes at start: the setting, else the caller's TZ, else
// the office's; times read afterwards are in it. Each case is its own test
// process, so changing TZ here touches no other test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>

#include "platform/ini/FusoHorario.h"
#include "platform/testing/TempDir.h"

namespace {

// The local hour of 2026-07-01 15:00 UTC in the zone now in force.
int horaLocalDoInstante() {
  std::tm utc{};
  utc.tm_year = 126;
  utc.tm_mon = 6;
  utc.tm_mday = 1;
  utc.tm_hour = 15;
  const time_t t = ::timegm(&utc);
  std::tm local{};
  ::localtime_r(&t, &local);
  return local.tm_hour;
}

struct Caso {
  const char* conf;  // nullptr: no conf.ini
  const char* tz;    // nullptr: TZ unset
  const char* zona;
  int hora;
};

class FusoHorario : public ::testing::TestWithParam<Caso> {};

TEST_P(FusoHorario, SettingElseEnvironmentElseTheOfficesZone) {
  const Caso& c = GetParam();
  vorn_test::TempDir pasta("fuso");
  const auto conf = pasta.path() / "conf.ini";
  if (c.conf) std::ofstream(conf, std::ios::binary) << c.conf;
  if (c.tz) {
    ::setenv("TZ", c.tz, 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_EQ(plat::applyTimeZoneSetting(conf), c.zona);
  EXPECT_STREQ(::getenv("TZ"), c.zona);
  EXPECT_EQ(horaLocalDoInstante(), c.hora);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FusoHorario,
    ::testing::Values(Caso{nullptr, nullptr, "America/Sao_Paulo", 12},
                      Caso{"[VORN]\r\nPort=1\r\n", nullptr, "America/Sao_Paulo", 12}, Caso{nullptr, "UTC", "UTC", 15},
                      Caso{"[VORN]\r\nFusoHorario=UTC\r\n", nullptr, "UTC", 15},
                      Caso{"[vorn]\r\nfusohorario = America/Manaus\r\n", "UTC", "America/Manaus", 11},
                      Caso{"[VORN]\r\nFusoHorario=../../etc/passwd\r\n", nullptr, "America/Sao_Paulo", 12},
                      Caso{"[VORN]\r\nFusoHorario=Marte/Olympus\r\n", "UTC", "UTC", 15}));

}  // namespace
