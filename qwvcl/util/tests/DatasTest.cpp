/*
 * Checks functions that hold a date as an integer with the year first, yyyymmdd or yyyymm, while
 * the text form puts the day first. Malformed text converts to 0, but integers that are too short
 * or have an impossible month raise plat::Exception. Every fourth year is a leap year, centuries
 * included, so results from 29/2/2100 on differ from the civil calendar. Besides tables of
 * expected results, a day-by-day walk serves as a second opinion on the day arithmetic.
 */
#include "qwvcl/util/Datas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Exception.h"

namespace {

// The length decides the reading: eight digits are ddmmyyyy, six are mmyyyy with day 1 filled in,
// four are a bare year. Thus 122020 becomes 20201201. Separators, letters and the lengths seven
// and nine give 0.
TEST(Datas, TextConversions) {
  struct Caso {
    const char* texto;
    int numero;
  } casos[] = {
      {"31122020", 20201231}, {"122020", 20201201}, {"2021", 2021},  {"", 0},
      {"31/12/2020", 0},      {"3112202", 0},       {"abcdefgh", 0}, {"311220201", 0},
  };
  for (const auto& c : casos) EXPECT_EQ(DataNum(c.texto), c.numero) << c.texto;

  // The second argument selects day (0), month (1) or year (2). A six-digit text carries no day,
  // so its day reads as 1.
  EXPECT_EQ(RetornaData("122020", 0), 1);
  EXPECT_EQ(RetornaData("122020", 1), 12);
  EXPECT_EQ(RetornaData("31122020", 2), 2020);
  EXPECT_EQ(RetornaData("31122020", 3), 0);
  EXPECT_EQ(RetornaData("3112", 0), 0);
  EXPECT_EQ(RetornaData("x1122020", 0), 0);

  EXPECT_EQ(DataStr(20210131), "31012021");
  EXPECT_EQ(DataStr(202101), "012021");
}

TEST(Datas, IntegerDatesOfFewerThanSixDigitsAreAnError) {
  for (int curta : {0, 2021, 12345, -1}) {
    EXPECT_THROW(DataStr(curta), plat::Exception) << curta;
    EXPECT_THROW(UltimoDiaMes(curta), plat::Exception) << curta;
    EXPECT_THROW(CalculaDatas(curta, 20210101, 2), plat::Exception) << curta;
    EXPECT_THROW(CalculaDatas(curta, 1, 5), plat::Exception) << curta;
    EXPECT_THROW(DataUtil(curta), plat::Exception) << curta;
    int atual = curta, dia, mes, ano;
    bool primeira = true;
    EXPECT_THROW(MovEntDatas(atual, 20210101, dia, mes, ano, tcnaMesAno, primeira), plat::Exception) << curta;
  }
  EXPECT_THROW(CalculaDataDaPascoa(0), plat::Exception);
}

TEST(Datas, MonthsOutsideTheYearAreAnErrorNotATableRead) {
  EXPECT_THROW(UltimoDiaMes(20211301), plat::Exception);
  EXPECT_THROW(UltimoDiaMes(20210001), plat::Exception);
  EXPECT_THROW(MontaData(1, 13, 2021), plat::Exception);
  EXPECT_THROW(CalculaDatas(20211315, 1, 5), plat::Exception);
  EXPECT_THROW(CalculaDatas(20211315, 20220101, 9), plat::Exception);
  EXPECT_THROW(CalculaDatas(-20210101, 20220101, 9), plat::Exception);
}

TEST(Datas, MonthLengthsUseTheLibrarysLeapRule) {
  EXPECT_EQ(UltimoDiaMes(20240210), 29);
  EXPECT_EQ(UltimoDiaMes(21000201), 29);  // no century exception
  EXPECT_EQ(UltimoDiaMes(19000215), 29);
  EXPECT_EQ(UltimoDiaMes(202302), 28);
  EXPECT_EQ(UltimoDiaMes(20210415), 30);
  // A day past the month's end is pulled back to the last day, but day 0 is not raised to 1 and
  // stays in the result as 20230200.
  EXPECT_EQ(MontaData(31, 2, 2023), 20230228);
  EXPECT_EQ(MontaData(31, 2, 2024), 20240229);
  EXPECT_EQ(MontaData(0, 2, 2023), 20230200);
  // The second argument tells what is completed, 1 for a yyyymm and 2 for a bare year; the third
  // picks the first (0) or last (1) day. The other values tried here return the date unchanged.
  EXPECT_EQ(DataCompleta(202302, 1, 1), 20230228);
  EXPECT_EQ(DataCompleta(202302, 1, 0), 20230201);
  EXPECT_EQ(DataCompleta(2023, 2, 0), 20230101);
  EXPECT_EQ(DataCompleta(2023, 2, 1), 20231231);
  EXPECT_EQ(DataCompleta(2023, 2, 5), 2023);
  EXPECT_EQ(DataCompleta(20230115, 0, 1), 20230115);
  EXPECT_EQ(DataCompleta(20230115, 7, 0), 20230115);
}

TEST(Datas, CalculaDatasModes) {
  struct Caso {
    // Modes 0, 1 and 2 count whole years, whole months and days between two dates; 9 counts days
    // with both ends included. In modes 3, 4 and 5 segundo is a number of years, months or days to
    // add, in 6, 7 and 8 to subtract. The unknown mode 42 gives 0.
    int data, segundo, modo, resultado;
  } casos[] = {
      {20200229, 20210228, 0, 1},  // both are month ends
      {20200301, 20210228, 0, 0},   {20200115, 20230114, 0, 2},  {20210131, 20210228, 1, 1},
      {20210228, 20210131, 1, 1},  // either order
      {20201115, 20210214, 1, 2},   {20201115, 20210215, 1, 3},  {20210101, 20210101, 9, 1},
      {20210101, 20210101, 2, 0},   {20210101, 20210102, 9, 2},  {20210101, 20210102, 2, 1},
      {20201231, 20210101, 9, 2},   {20210102, 20210101, 2, 1},  {20000101, 20010101, 2, 366},
      {21000101, 21010101, 2, 366},  // 2100 is a leap year here
      {20200229, 1, 3, 20210228},   {20200229, 4, 3, 20240229},  {20210131, 1, 4, 20210228},
      {20240131, 1, 4, 20240229},   {20211115, 14, 4, 20230115}, {20210315, 3, 7, 20201215},
      {20210115, 13, 7, 20191215},  {20210315, 2, 6, 20190315},  {20210101, 1, 8, 20201231},
      {20240228, 1, 5, 20240229},   {20240301, 1, 8, 20240229},  {20211231, 1, 5, 20220101},
      {20210131, 0, 5, 20210131},   {20210431, 0, 5, 20210430},   // a count of 0 clamps the day
      {20210431, 1, 5, 20210501},                                 // a day past the month's end steps on from it
      {20210301, 1, 8, 20210228},   {20210115, -1, 4, 20201215},  // a negative count moves the other way
      {20210115, -20, 5, 20201226}, {20210115, -1, 6, 20220115}, {20210101, 5, 42, 0},
  };
  for (const auto& c : casos)
    EXPECT_EQ(CalculaDatas(c.data, c.segundo, c.modo), c.resultado) << c.data << " " << c.segundo << " mode " << c.modo;
}

// Day-by-day walk in the library's calendar, independent of the code under test.
struct Dia {
  int d, m, a;
  int numero() const { return a * 10000 + m * 100 + d; }
  void avanca() {
    static constexpr int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int ultimo = dias[m - 1] + (m == 2 && a % 4 == 0);
    // In December the comma expression raises the year and yields month 1, so 31/12/2097 becomes
    // 1/1/2098.
    if (++d > ultimo) d = 1, m = m == 12 ? (++a, 1) : m + 1;
  }
};

TEST(Datas, DayShiftsAgreeWithADayByDayWalk) {
  const Dia inicio{17, 11, 2097};
  Dia dia = inicio;
  // The walk moves in the loop's increment, so dia stays exactly n days after inicio. Step 834
  // lands on 29/2/2100, a day the civil calendar lacks. ASSERT stops at the first mismatch instead
  // of reporting thousands.
  for (int n = 0; n <= 3000; ++n, dia.avanca()) {
    ASSERT_EQ(CalculaDatas(inicio.numero(), n, 5), dia.numero()) << n;
    ASSERT_EQ(CalculaDatas(dia.numero(), n, 8), inicio.numero()) << n;
    ASSERT_EQ(CalculaDatas(dia.numero(), inicio.numero(), 9), n + 1) << n;
  }
}

TEST(Datas, EasterSunday) {
  struct Caso {
    int ano, pascoa;
  } casos[] = {
      {2000, 20000423}, {2019, 20190421}, {2024, 20240331}, {2025, 20250420}, {2026, 20260405},
  };
  for (const auto& c : casos) EXPECT_EQ(CalculaDataDaPascoa(c.ano), c.pascoa) << c.ano;
  EXPECT_THROW(CalculaDataDaPascoa(999), plat::Exception);
  EXPECT_THROW(CalculaDataDaPascoa(10000), plat::Exception);
}

// A working day is returned as it is; otherwise the search goes forwards, or backwards when
// paraTras is true. From 1/1/2024 backwards it passes Sunday and Saturday and stops at Friday
// 29/12/2023. Carnival Tuesday, Good Friday and Corpus Christi move with Easter: 47 and 2 days
// before it, 60 after.
TEST(Datas, DataUtilSkipsWeekendsAndHolidays) {
  struct Caso {
    int data;
    bool paraTras;
    int util;
  } casos[] = {
      {20211225, false, 20211227},                               // Saturday and Christmas
      {20211225, true, 20211224},  {20240212, false, 20240212},  // Carnival Monday is a working day
      {20240213, false, 20240214},                               // Carnival Tuesday
      {20240329, false, 20240401},                               // Good Friday, then the weekend
      {20240530, false, 20240531},                               // Corpus Christi
      {20240421, false, 20240422},                               // Tiradentes on a Sunday
      {20241115, true, 20241114},  {20240101, true, 20231229},
      {20240102, false, 20240102}, {21000228, false, 21000229},  // a Sunday; 29/2/2100 counts as the Monday after it
      {21000229, true, 21000229},
  };
  for (const auto& c : casos) EXPECT_EQ(DataUtil(c.data, c.paraTras), c.util) << c.data << " " << c.paraTras;
}

TEST(Datas, DataUtilSkipsTheCallersHolidays) {
  const std::vector<int> feriados = {20240215, 20240216};
  EXPECT_EQ(DataUtil(20240215, false, feriados), 20240219);
  // The span shows only the first holiday, so Friday the 16th is a working day again; with both,
  // the search runs over the weekend to Monday the 19th.
  EXPECT_EQ(DataUtil(20240215, false, std::span(feriados).first(1)), 20240216);
  EXPECT_EQ(DataUtil(20240216, true, feriados), 20240214);
}

TEST(Datas, MovEntDatasStepsThroughPeriods) {
  struct Periodo {
    int dia, mes, ano;
    bool operator==(const Periodo&) const = default;
  };
  auto periodos = [](int atual, int fim, TiposCompNomeArq tipo) {
    std::vector<Periodo> r;
    bool primeira = true;
    Periodo p{};
    while (MovEntDatas(atual, fim, p.dia, p.mes, p.ano, tipo, primeira)) {
      r.push_back(p);
      // Ends a run whose position never passes fim; the overlong list then fails the comparison
      // instead of hanging the test.
      if (r.size() > 100) break;
    }
    return r;
  };
  EXPECT_EQ(periodos(20201115, 20210215, tcnaMesAno),
            (std::vector<Periodo>{{0, 11, 2020}, {0, 12, 2020}, {0, 1, 2021}, {0, 2, 2021}}));
  // Periods are the calendar years touched, not years elapsed: 31/12/2019 to 1/1/2021 gives three.
  EXPECT_EQ(periodos(20191231, 20210101, tcnaAno4), (std::vector<Periodo>{{0, 0, 2019}, {0, 0, 2020}, {0, 0, 2021}}));
  EXPECT_EQ(periodos(20191231, 20210101, tcnaAno2), (std::vector<Periodo>{{0, 0, 2019}, {0, 0, 2020}, {0, 0, 2021}}));
  EXPECT_EQ(periodos(20240228, 20240301, tcnaDiaMesAno),
            (std::vector<Periodo>{{28, 2, 2024}, {29, 2, 2024}, {1, 3, 2024}}));
  EXPECT_EQ(periodos(20210301, 20210228, tcnaDiaMesAno), std::vector<Periodo>{});
  EXPECT_EQ(periodos(20210115, 20210131, tcnaMesAno), (std::vector<Periodo>{{0, 1, 2021}}));

  int atual = 20201115, dia = 7, mes = 7, ano = 7;
  bool primeira = true;
  // tcnaNormal steps through no periods, so the call returns false even though atual is before the
  // end date, and it leaves the position, the day and primeira as they were.
  EXPECT_FALSE(MovEntDatas(atual, 20210215, dia, mes, ano, tcnaNormal, primeira));
  EXPECT_EQ(atual, 20201115);
  EXPECT_EQ(dia, 7);
  EXPECT_TRUE(primeira);
}

}  // namespace
