/*
 * Checks the connection text built from a set of settings, and the zone name derived from the TZ
 * variable. Neither test opens a connection. Both results depend on the process environment, so
 * the tests set TZ through a scoped guard that ends with the test or with the loop round.
 */
#include "platform/db/ConnectionSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>

using plat::db::ConnectionSettings;

namespace {

class ScopedTz {
 public:
  explicit ScopedTz(const char* value) {
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("TZ")) old_ = old;
    if (value)
      ::setenv("TZ", value, 1);
    else
      ::unsetenv("TZ");
  }
  ~ScopedTz() {
    if (old_.empty())
      ::unsetenv("TZ");
    else
      ::setenv("TZ", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

}  // namespace

TEST(ConnectionSettings, QuotesValuesAndCarriesZoneAndDateOrder) {
  ScopedTz tz("America/Sao_Paulo");
  ConnectionSettings s;
  s.host = "127.0.0.1";
  s.port = "5433";
  s.database = "vorn";
  s.user = "vorn";
  s.password = "a b'c\\d";
  const auto text = plat::db::connectionString(s);
  // The raw password is a b'c\d: its quote and its backslash each get a backslash in front, and
  // the surrounding quotes keep the space inside the value.
  EXPECT_NE(text.find("password='a b\\'c\\\\d'"), std::string::npos) << text;
  EXPECT_NE(text.find("connect_timeout='10'"), std::string::npos);
  EXPECT_NE(text.find("gssencmode=disable sslmode=disable"), std::string::npos);
  EXPECT_NE(text.find("options='-c TimeZone=America/Sao_Paulo -c DateStyle=ISO,DMY'"), std::string::npos) << text;
  EXPECT_EQ(plat::db::describe(s).find("a b"), std::string::npos);
}

TEST(ConnectionSettings, ProcessTimeZoneFromTz) {
  struct Case {
    const char* tz;
    const char* expected;
  } cases[] = {
      {"America/Sao_Paulo", "America/Sao_Paulo"},
      {":America/Recife", "America/Recife"},
      {"/usr/share/zoneinfo/America/Manaus", "America/Manaus"},
      {"/usr/share/zoneinfo/posix/Europe/Lisbon", "Europe/Lisbon"},
      {"UTC", "UTC"},
      {"bad zone'; drop", "UTC"},
  };
  // A leading colon and the zoneinfo folder, with or without posix/, are cut off. Text that can't
  // be a zone name becomes UTC, since the name is written into the connection options.
  for (const auto& c : cases) {
    ScopedTz tz(c.tz);
    EXPECT_EQ(plat::db::processTimeZone(), c.expected) << c.tz;
  }
}
