// Numbers between the programs and PostgreSQL travel as text with a point,
// whatever the process locale: a Qt program runs under the office's
// pt_BR.UTF-8, whose decimal comma the server would refuse.

#include "platform/db/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "platform/base/Exception.h"
#include "platform/base/testing/BrazilianLocale.h"
#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"

namespace {

// The digits grow only when they are needed: 0.1 reads back exactly from one digit, while 0.1 +
// 0.2 needs all seventeen to stay a different double from 0.3.
TEST(Params, DoubleTextIsTheShortestOfFifteenToSeventeenDigitsWithAPoint) {
  struct Caso {
    double valor;
    const char* texto;
  } casos[] = {
      {12.5, "12.5"},
      {46000.5, "46000.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {-2.5e-7, "-2.5e-07"},
      {1e20, "1e+20"},
      {1.2345678901234568e20, "1.2345678901234568e+20"},
      {0.0, "0"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  // The first pass runs under the locale the process already has, the second under pt_BR. The
  // expected text is the same in both.
  for (const bool brasileiro : {false, true}) {
    std::optional<plat::test::BrazilianLocale> locale;
    if (brasileiro) {
      locale.emplace();
      ASSERT_TRUE(locale->active()) << "pt_BR.UTF-8 is not installed";
    }
    for (const auto& c : casos)
      EXPECT_EQ(plat::db::Param(c.valor).text(), c.texto) << c.valor << " pt_BR " << brasileiro;
  }
}

TEST(ParamsDb, DoublesGoAndComeBackUnderADecimalCommaLocale) {
  plat::testdb::TestDatabase banco;
  plat::db::Connection conexao(banco.settings());
  plat::test::BrazilianLocale brasil;
  ASSERT_TRUE(brasil.active()) << "pt_BR.UTF-8 is not installed";

  // $1 is 12.5 and is used twice, $2 is 7 and $3 is 0.1 + 0.2. The last two columns are a 1
  // followed by 400 zeros, and a negative number with 400 zeros between the point and its 1.
  const auto r = conexao.exec(
      "SELECT $1::float8, $1::float8 * 2, $2::numeric(10, 2), $3::float8, 'Infinity'::float8, '-Infinity'::float8, "
      "('1' || repeat('0', 400))::numeric, ('-0.' || repeat('0', 400) || '1')::numeric",
      {12.5, 7.0, 0.1 + 0.2});
  EXPECT_EQ(r[0][0].asDouble(), 12.5);
  EXPECT_EQ(r[0][1].asDouble(), 25.0);
  // numeric(10, 2) makes the server write both decimals, so the text is 7.00 while the number is
  // still 7.
  EXPECT_EQ(r[0][2].asString(), "7.00");
  EXPECT_EQ(r[0][2].asDouble(), 7.0);
  EXPECT_EQ(r[0][3].asDouble(), 0.1 + 0.2) << "seventeen digits read back exactly";
  EXPECT_EQ(r[0][4].asDouble(), HUGE_VAL);
  EXPECT_EQ(r[0][5].asDouble(), -HUGE_VAL);
  // Numerics beyond a double's range.
  EXPECT_EQ(r[0][6].asDouble(), HUGE_VAL);
  // Minus zero compares equal to zero, so the sign that survives the underflow needs the signbit
  // check as well.
  EXPECT_EQ(r[0][7].asDouble(), 0.0);
  EXPECT_TRUE(std::signbit(r[0][7].asDouble()));

  const auto nada = conexao.exec("SELECT 'NaN'::float8, NULL::float8, '12,5'::text, ''::text, ' 1'::text");
  EXPECT_TRUE(std::isnan(nada[0][0].asDouble()));
  // A NULL reads as zero and does not throw, unlike the texts below.
  EXPECT_EQ(nada[0][1].asDouble(), 0.0);
  // A decimal comma, an empty text and a leading blank must all be refused. Under this locale
  // strtod would read '12,5' as 12.5 and skip the blank of ' 1'.
  for (int coluna : {2, 3, 4}) EXPECT_THROW(nada[0][coluna].asDouble(), plat::Exception) << coluna;
}

}  // namespace
