/*
 * Checks dates held as a count of days with the time as a fraction: building and splitting them,
 * formatting, reading Brazilian texts and converting to and from system time. Comparisons that
 * involve a time of day mostly go through whole milliseconds, since a fraction of a day is seldom
 * exact in a double.
 */
#include "platform/base/DateTime.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"

namespace {

using plat::TDateTime;

// Day 0 is 30/12/1899 and weekdays run from 1 for Sunday to 7 for Saturday, so 31/12/1899, a
// Sunday, is serial 1 with weekday 1. The row at -1 covers days before the epoch.
TEST(DateTime, EncodeAndDecodeKnownDays) {
  struct Case {
    int y, m, d;
    double serial;
    int dow;
  } cases[] = {
      {1899, 12, 30, 0, 7},    {1899, 12, 31, 1, 1},    {1900, 1, 1, 2, 2},    {1970, 1, 1, 25569, 5},
      {2000, 2, 29, 36585, 3}, {2024, 3, 31, 45382, 1}, {1899, 12, 29, -1, 6},
  };
  for (const auto& c : cases) {
    const TDateTime v = plat::encodeDate(c.y, c.m, c.d);
    EXPECT_EQ(v, c.serial) << c.y << "-" << c.m << "-" << c.d;
    const auto p = plat::decode(v);
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.m);
    EXPECT_EQ(p.day, c.d);
    EXPECT_EQ(plat::dayOfWeek(v), c.dow);
  }
  EXPECT_THROW(plat::encodeDate(2023, 2, 29), plat::Exception);
  // 2100 is divisible by 100 but not by 400, so it has no 29 February.
  EXPECT_THROW(plat::encodeDate(2100, 2, 29), plat::Exception);
  EXPECT_THROW(plat::encodeTime(24, 0, 0, 0), plat::Exception);
}

TEST(DateTime, DecodeRoundsToTheNearestMillisecond) {
  const TDateTime noon = plat::encodeDateTime({2024, 5, 17, 12, 30, 15, 250});
  auto p = plat::decode(noon);
  EXPECT_EQ(p.hour, 12);
  EXPECT_EQ(p.minute, 30);
  EXPECT_EQ(p.second, 15);
  EXPECT_EQ(p.msec, 250);

  // A hair before midnight carries into the next day instead of truncating.
  const TDateTime almost = plat::encodeDate(2024, 12, 31) + 1.0 - 1e-10;
  // 1e-10 of a day is about 0.009 ms, well under half a millisecond, so rounding reaches midnight
  // and the day, month and year must all carry.
  p = plat::decode(almost);
  EXPECT_EQ(p.year, 2025);
  EXPECT_EQ(p.month, 1);
  EXPECT_EQ(p.day, 1);
  EXPECT_EQ(p.hour, 0);

  // Before the epoch the time counts away from zero: -1.25 is 29/12/1899 06:00.
  p = plat::decode(-1.25);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.hour, 6);
  // Milliseconds must keep the same convention for negative values, or -1.25 would come back as
  // another moment.
  EXPECT_EQ(plat::fromMillis(plat::toMillis(-1.25)), -1.25);
}

TEST(DateTime, FormatPatterns) {
  const TDateTime v = plat::encodeDateTime({2024, 3, 5, 7, 8, 9, 45});
  // Text in single or double quotes is copied as it is; without them the d in 'de' would be read
  // as a day.
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"dd/mm/yyyy", "05/03/2024"},
      {"d/m/yy", "5/3/24"},
      {"hh:mm:ss", "07:08:09"},  // m after h is the minute
      {"hh:nn:ss.zzz", "07:08:09.045"},
      {"yyyymmdd_hhnnss", "20240305_070809"},
      {"dddd, d 'de' mmmm", "terça-feira, 5 de março"},
      {"ddd mmm", "ter mar"},
      {"c", "05/03/2024 07:08:09"},
      {"\"dia\" dd", "dia 05"},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::formatDateTime(c.pattern, v), c.text) << c.pattern;
  // A value at midnight is written as the date alone, with no 00:00:00.
  EXPECT_EQ(plat::dateTimeToStr(plat::encodeDate(2024, 3, 5)), "05/03/2024");
  EXPECT_EQ(plat::timeToStr(v), "07:08:09");
}

TEST(DateTime, ReadRegionalTexts) {
  TDateTime v;
  ASSERT_TRUE(plat::tryStrToDate("05/03/2024", v));
  EXPECT_EQ(v, plat::encodeDate(2024, 3, 5));
  ASSERT_TRUE(plat::tryStrToDate("5/3/24", v));
  // The two-digit year 24 is read as 2024.
  EXPECT_EQ(v, plat::encodeDate(2024, 3, 5));
  ASSERT_TRUE(plat::tryStrToDateTime("05/03/2024 07:08:09", v));
  EXPECT_EQ(plat::toMillis(v), plat::toMillis(plat::encodeDateTime({2024, 3, 5, 7, 8, 9, 0})));
  ASSERT_TRUE(plat::tryStrToTime("10:30", v));
  EXPECT_EQ(plat::toMillis(v), plat::toMillis(plat::encodeTime(10, 30, 0, 0)));

  // In turn: no text, a day February lacks, the wrong order and separator, text left over after a
  // good date, and an hour past 23.
  for (const char* bad : {"", "31/02/2024", "2024-03-05", "05/03/2024x", "25:00"}) {
    EXPECT_FALSE(plat::tryStrToDateTime(bad, v)) << bad;
  }
  EXPECT_THROW(plat::strToDate("xx"), plat::Exception);
}

TEST(DateTime, LocalTimeConversions) {
  // TZ=America/Sao_Paulo under CTest; the round trip holds in any zone.
  const TDateTime v = plat::encodeDateTime({2024, 7, 1, 15, 0, 0, 0});
  EXPECT_EQ(plat::fromTimeT(plat::toTimeT(v)), v);
  const TDateTime n = plat::now();
  EXPECT_GT(n, plat::encodeDate(2020, 1, 1));
  EXPECT_EQ(plat::today(), plat::dateOf(n));
}

}  // namespace
