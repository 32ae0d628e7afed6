/*
 * Pins the check digits of Brazilian payment barcodes, first the modulo 10 and 11 sums and then
 * the full codes and typed lines built with them. The builders take 43 digits, a code without its
 * general check digit, and the expected strings show where each digit goes. Input of another
 * length comes back as it was, while a letter among 43 characters raises a conversion error.
 */
#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "qwvcl/report/DigitosBarCode.h"

namespace {

TEST(DigitosBarCode, Modulo10And11) {
  // In these rows the two forms of modulo 11 part ways when the remainder r is 0 or 1: the bank
  // form gives 1, the collection form 0. Otherwise both give 11 - r, so 7 gives 4.
  const struct {
    const char* s;
    int mod10, banco, arrecadacao;
  } casos[] = {
      {"", 0, 1, 0},      {"9", 1, 4, 4},  // 18 gives 1 + 8 = 9; 9 × 2 = 18, r = 7
      {"5", 9, 1, 1},                      // r = 10
      {"6", 7, 1, 0},                      // r = 1
      {"0", 0, 1, 0},                      // r = 0
      {"00191", 7, 1, 0},                  // 2 + 9 + 2 = 13; 2 + 27 + 4 = 33, r = 0
  };
  for (const auto& c : casos) {
    EXPECT_EQ(CalcMod10(c.s), c.mod10) << c.s;
    EXPECT_EQ(CalcMod11(c.s, false), c.banco) << c.s;
    EXPECT_EQ(CalcMod11(c.s, true), c.arrecadacao) << c.s;
  }
  // The weights of modulo 11 cycle after 9: ten ones weigh 2+…+9+2+3 = 49.
  EXPECT_EQ(CalcMod11("1111111111", true), 11 - 49 % 11);
}

TEST(DigitosBarCode, BankPaymentForm) {
  // The general digit 7 goes in fifth place of the barcode. In the typed line it stands before the
  // last 14 digits, after three fields that each end in their own modulo 10 digit, such as
  // 001912345 and 4.
  const std::string s = "0019100000000123451234567890123456789012345";
  EXPECT_EQ(CalculaDigitosBarCodeDraw(s), "00197100000000123451234567890123456789012345");
  EXPECT_EQ(CalculaDigitosBarCodeDig(s), "00191234546789012345767890123457710000000012345");
}

// The general digit goes in fourth place, then each block of 11 gets its own. The second argument
// chooses the sum: 999 gives modulo 10 digits and 0 gives modulo 11, so the last block ends in 0
// or in 1.
TEST(DigitosBarCode, CollectionDocument) {
  const std::string s = "8280000001000100012345678901234567890123456";
  const std::string linha = "828400000018000100012343567890123456678901234560";
  EXPECT_EQ(CalculaDigitosBarCode(s), linha);
  EXPECT_EQ(CalculaDigitosBarCodeGuias(s, 999), linha);
  EXPECT_EQ(CalculaDigitosBarCodeGuias(s, 0), "828700000012000100012345567890123457678901234561");
  // The barcode is the line without its four block check digits.
  std::string codigo = linha;
  // Erases from the back so that the positions still to come do not shift.
  for (std::size_t pos : {47u, 35u, 23u, 11u}) codigo.erase(pos, 1);
  EXPECT_EQ(codigo, "82840000001000100012345678901234567890123456");
}

TEST(DigitosBarCode, OtherLengthsPassUnchangedAndNonDigitsAreConversionErrors) {
  const std::string curta(42, '1'), longa(44, '1');
  for (const std::string& s : {curta, longa, std::string("abc")}) {
    EXPECT_EQ(CalculaDigitosBarCodeDraw(s), s);
    EXPECT_EQ(CalculaDigitosBarCodeDig(s), s);
    EXPECT_EQ(CalculaDigitosBarCode(s), s);
    EXPECT_EQ(CalculaDigitosBarCodeGuias(s, 0), s);
  }
  // Has 43 characters, so it passes the length test and reaches the conversion of its letter.
  std::string comLetra = "0019100000000123451234567890123456789012345";
  comLetra[20] = 'x';
  try {
    CalculaDigitosBarCodeDraw(comLetra);
    ADD_FAILURE() << "accepted";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "'x' não é um valor inteiro válido");
  }
  EXPECT_THROW(CalculaDigitosBarCodeDig(comLetra), plat::Exception);
  EXPECT_THROW(CalculaDigitosBarCode(comLetra), plat::Exception);
  EXPECT_THROW(CalculaDigitosBarCodeGuias(comLetra, 5), plat::Exception);
  EXPECT_THROW(CalcMod10(" "), plat::Exception);
}

}  // namespace
