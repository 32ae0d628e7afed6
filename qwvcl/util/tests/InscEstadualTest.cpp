#include "qwvcl/util/InscEstadual.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/Exception.h"

namespace {

// One valid number per row of the state rules, with the positions of its
// check digits (1-based; none where the state checks none). Published
// examples where one agrees with the rules; otherwise worked by hand as noted
// (s: the weighted sum, r: s mod 11).
struct Valido {
  const char* uf;
  const char* numero;
  std::vector<int> verificadores;
};

const std::vector<Valido>& validos() {
  static const auto* casos = new std::vector<Valido>{
      {"AC", "0100482300112", {12, 13}},
      {"AC", "010048235", {9}},  // s=72, r=6, 11-6=5
      {"AL", "240000048", {9}},
      {"AP", "030123459", {9}},
      {"AP", "030000012", {9}},  // n in 3000001..3017000: p=5
      {"AP", "030170071", {9}},  // n in 3017001..3019022: s=79, (9+79) mod 11=0, 11 gives d=1
      {"AM", "999999990", {9}},
      {"AM", "041234561", {9}},  // begins 04: s=109 > 10, so M11: r=10, 1
      {"BA", "12345663", {7, 8}},
      {"BA", "61234557", {7, 8}},  // first digit 6, M11: d8 s=92 r=4 -> 7; d7 s=127 r=6 -> 5
      {"BA", "100000306", {8, 9}},
      {"BA", "161234500", {8, 9}},  // second digit 6, M11: d9 s=100 r=1 -> 0; d8 s=122 r=1 -> 0
      {"CE", "060000015", {9}},
      {"CE", "60000015", {8}},  // eight digits: a 0 goes in front
      {"DF", "0730000100109", {12, 13}},
      {"ES", "082001391", {9}},  // s=109, r=10, 1
      {"GO", "109876547", {9}},
      {"GO", "101031051", {9}},  // r=1 inside 10103105..10119997: 1
      {"GO", "101200030", {9}},  // r=1 outside: 0
      {"GO", "110944021", {}},   // the one number valid with 0 or 1
      {"GO", "222606037", {9}},  // the state issues 20 to 29
      {"GO", "290000009", {9}},
      {"MA", "120000385", {9}},
      {"MT", "00130000019", {11}},
      {"MT", "130000019", {9}},
      {"MS", "500123454", {9}},  // s=95, r=7, 4
      {"MG", "0623079040081", {12, 13}},
      {"MG",
       "12345678984",
       {10, 11}},  // 00 in front; 001023456789 -> products 001026410614818, digits add to 42 -> 8; s=271 r=7 -> 4
      {"PA", "159999995", {9}},
      {"PB", "160151139", {9}},  // s=101, r=2, 9
      {"PR", "1234567850", {9, 10}},
      {"PE", "18100100000049", {14}},
      {"PE", "032141840", {8, 9}},
      {"PI", "193016567", {9}},  // s=158, r=4, 7
      {"RJ", "99999993", {8}},
      {"RN", "200400401", {9}},
      {"RN", "2000400400", {10}},  // ten digits: positions 1-9 by 10 to 2, s=56, 560 mod 11 = 10: 0
      {"RN", "2001234562", {10}},  // s=97, 970 mod 11 = 2
      {"RS", "2243658792", {10}},
      {"RS", "9000000001", {}},  // begins with 9: no check digit
      {"RO", "101625213", {9}},
      {"RO", "00000000625213", {14}},
      {"RR", "240066281", {9}},
      {"SC", "251040852", {9}},
      {"SP", "110042490114", {9, 12}},
      {"SP", "P011004243002", {10}},
      {"SE", "271234563", {9}},
      {"TO", "29010227836", {11}},
      {"TO", "290227836", {9}},  // s=170, r=5, 6
  };
  return *casos;
}

TEST(InscEstadual, EveryRuleAcceptsItsNumberAndRefusesAChangedCheckDigit) {
  for (const auto& c : validos()) {
    EXPECT_TRUE(ValInscEstadual(c.numero, c.uf, false)) << c.uf << " " << c.numero;
    for (int pos : c.verificadores) {
      std::string mudado = c.numero;
      char& d = mudado[static_cast<std::size_t>(pos - 1)];
      d = static_cast<char>('0' + (d - '0' + 1) % 10);
      EXPECT_FALSE(ValInscEstadual(mudado, c.uf, false)) << c.uf << " " << mudado;
    }
  }
}

TEST(InscEstadual, LeadingDigitsAndLengths) {
  struct {
    const char* uf;
    const char* numero;
    bool valido;
  } casos[] = {
      {"SP", "11004249011", false},                                        // another state's length
      {"SP", "12345678", false},       {"sp", "110042490114", false},      // the state code in capitals only
      {"XX", "110042490114", false},   {"RS", "5000000000", false},        // 5 to 8 are not accepted
      {"ES", "999999990", false},                                          // the published example begins 99
      {"PB", "060000015", false},                                          // published example of another shape
      {"PI", "012345679", false},      {"RO", "001625213", false},         // nine digits may not begin with 0
      {"PE", "18000100000049", false},                                     // third digit 0
      {"TO", "29050227836", false},                                        // positions 3-4 must be 01, 02, 03 or 99
      {"GO", "130000000", false},      {"SP", "A10042490114", false},      // a letter
      {"SC", "P51040852", false},                                          // P only for SP
      {"SP", "0011004243002", false},                                      // thirteen characters without P
      {"GO", "300000006", false},      {"GO", "160000009", false},         // prefixes the state never issued
      {"RN", "3000400400", false},     {"RN", "20004004000", false},       // ten digits begin 20; eleven none
      {"SP", "p011004243002", true},   {"SP", " p-01100424.3/002", true},  // the P in either case
      {"SP", "p011004244002", false},  {"SC", "p51040852", false},
  };
  for (const auto& c : casos) EXPECT_EQ(ValInscEstadual(c.numero, c.uf, true), c.valido) << c.uf << c.numero;
}

TEST(InscEstadual, SeparatorsBlanksAndZeros) {
  EXPECT_TRUE(ValInscEstadual("", "SC", false));
  EXPECT_TRUE(ValInscEstadual(" .-/ ", "XX", false));
  EXPECT_TRUE(ValInscEstadual("110.042.490.114", "SP", false));
  EXPECT_TRUE(ValInscEstadual(" 110..042//490-114 ", " SP ", false));
  EXPECT_TRUE(ValInscEstadual("P-01100424.3/002", "SP", false));
  EXPECT_TRUE(ValInscEstadual("29.01.022783-6", "TO", false));

  struct {
    const char* uf;
    const char* numero;
  } zeros[] = {{"SC", "000000000"}, {"SP", "000000000000"}, {"SP", "P000000000000"}, {"SP", "0000000000000"},
               {"CE", "00000000"},  {"MG", "00000000000"},  {"RS", "0000000000"},    {"AL", "000000000"}};
  for (const auto& z : zeros) {
    EXPECT_TRUE(ValInscEstadual(z.numero, z.uf, true)) << z.uf << z.numero;
    EXPECT_FALSE(ValInscEstadual(z.numero, z.uf, false)) << z.uf << z.numero;
  }
  EXPECT_FALSE(ValInscEstadual("0000000", "SC", true));  // a length SC does not accept
}

TEST(InscEstadual, Helpers) {
  EXPECT_TRUE(TestaInscEstadualZeros("000", 3));
  EXPECT_FALSE(TestaInscEstadualZeros("000", 4));
  EXPECT_FALSE(TestaInscEstadualZeros("010", 3));
  EXPECT_TRUE(TestaInscEstadualZeros("", 0));
  EXPECT_EQ(TotalizaInscEstadual("25104085", "98765432", 0), 2 * 9 + 5 * 8 + 1 * 7 + 0 + 4 * 5 + 0 + 8 * 3 + 5 * 2);
  EXPECT_EQ(TotalizaInscEstadual("251040852", "98765432", 1), TotalizaInscEstadual("25104085", "98765432", 0));
  EXPECT_EQ(TotalizaInscEstadual("251", "987", 3), 0);
  EXPECT_THROW(TotalizaInscEstadual("2A1", "987", 0), plat::Exception);
  EXPECT_THROW(TotalizaInscEstadual("251", "98", 0), plat::Exception);
}

TEST(InscEstadual, DisplayForm) {
  struct {
    const char* numero;
    const char* uf;
    const char* forma;
  } casos[] = {
      {"p011004243002", "sp", "P-01100424.3/002"},
      {"110042490114", "SP", "110.042.490.114"},
      {"251040852", "SC", "251.040.852"},
      {"0100482300112", "AC", "01.004.823/001-12"},
      {"010048235", "AC", "010048235"},  // nine digits: no form
      {"12345663", "BA", "12.345.663"},
      {"100000306", "BA", "100000306"},
      {"0623079040081", "MG", "062.307.904/0081"},
      {"18100100000049", "PE", "18.1.001.0000004-9"},
      {"00000000625213", "RO", "0000000062521-3"},
      {"101625213", "RO", "101.62521-3"},
      {"2243658792", "RS", "224/3658792"},
      {"200400401", "RN", "20.040.040-1"},
      {"2000400400", "RN", "20.0.040.040-0"},
      {"29010227836", "TO", "29.01.022.783-6"},
      {"030123459", "AP", "030123459"},  // no form for AP
      {"abc", "es", "ABC"},
      {"110.042.490.114", "SP", "110.042.490.114"},  // not bare: unchanged
  };
  for (const auto& c : casos) EXPECT_EQ(FormInscEstadual(c.numero, c.uf), c.forma) << c.numero;
}

}  // namespace
