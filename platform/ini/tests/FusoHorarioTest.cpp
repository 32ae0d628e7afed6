// The zone a program takes at start: the setting, else the caller's TZ, else
// the office's; times read afterwards are in it. Each case is its own test
// process, so changing TZ here touches no other test.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <string>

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

const auto kCasos =
    ::testing::Values(Caso{nullptr, nullptr, "America/Sao_Paulo", 12},
                      Caso{"[VORN]\r\nPort=1\r\n", nullptr, "America/Sao_Paulo", 12}, Caso{nullptr, "UTC", "UTC", 15},
                      Caso{"[VORN]\r\nFusoHorario=UTC\r\n", nullptr, "UTC", 15},
                      Caso{"[vorn]\r\nfusohorario = America/Manaus\r\n", "UTC", "America/Manaus", 11},
                      Caso{"[VORN]\r\nFusoHorario=../../etc/passwd\r\n", nullptr, "America/Sao_Paulo", 12},
                      Caso{"[VORN]\r\nFusoHorario=Marte/Olympus\r\n", "UTC", "UTC", 15},
                      Caso{"[POSTGRES]\r\nFusoHorario=UTC\r\n[VORN]\r\nFusoHorario=Asia/Tokyo\r\nFusoHorario=UTC\r\n",
                           nullptr, "Asia/Tokyo", 0});

INSTANTIATE_TEST_SUITE_P(Casos, FusoHorario, kCasos);

// The zone run.sh announces at the start is the one the programs take: its
// shell function answers what applyTimeZoneSetting answers, case by case.
class FusoHorarioScriptProc : public ::testing::TestWithParam<Caso> {};

TEST_P(FusoHorarioScriptProc, RunShAnnouncesTheZoneTheProgramsTake) {
  const Caso& c = GetParam();
  vorn_test::TempDir pasta("fuso");
  const auto conf = pasta.path() / "conf.ini";
  if (c.conf) std::ofstream(conf, std::ios::binary) << c.conf;
  const std::string ambiente = c.tz ? std::string("env TZ=") + c.tz : std::string("env -u TZ");
  const std::string comando = ambiente + " bash -c '. \"$0\" && vorn_zone \"$1\"' " VORN_CONF_INI_SH " '" +
                              conf.string() + "' 2>&1";
  FILE* p = ::popen(comando.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string saida;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) saida += buffer;
  EXPECT_EQ(::pclose(p), 0) << saida;
  EXPECT_EQ(saida, std::string(c.zona) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Casos, FusoHorarioScriptProc, kCasos);

}  // namespace
