/*
 * Checks the validators of Brazilian registration numbers, dates, decimals and classification
 * codes. For numbers with check digits, helpers compute the digits independently, build valid
 * numbers from random bases and then alter a character, which must lead to refusal. Fixed cases
 * add the limits: zeros, empty text, wrong lengths and foreign characters. The validators expect
 * text without a mask, and in many of them a flag decides whether an all-zero number passes.
 */
#include "qwvcl/util/Valida.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace {

// The public rule, written another way: a check digit is (10 * sum mod 11)
// mod 10, with CNPJ weights running 2 to 9 from the right and starting over.
int digitoPublico(const std::string& base, bool pesosCnpj) {
  int soma = 0;
  const int n = static_cast<int>(base.size());
  for (int i = 0; i < n; ++i) {
    // Weights are counted from the last character, so the same code serves bases of 9, 10, 12 and
    // 13 characters.
    const int daDireita = n - 1 - i;
    // In the CNPJ cycle the ninth character from the right has distance 8 and weight 2 + 8 % 8 = 2
    // again. For a CPF the weight keeps growing, up to 11 for the second digit.
    const int peso = pesosCnpj ? 2 + daDireita % 8 : 2 + daDireita;
    soma += (base[i] - '0') * peso;
  }
  // For nine ones with CPF weights the sum is 2 + 3 + ... + 10 = 54, and 540 mod 11 = 1, digit 1.
  // A sum with remainder 1 gives 10, which the last modulo turns into 0.
  return soma * 10 % 11 % 10;
}

std::string comDigitos(std::string base, bool pesosCnpj) {
  base += static_cast<char>('0' + digitoPublico(base, pesosCnpj));
  // The second digit also covers the first, so the first must already be appended.
  base += static_cast<char>('0' + digitoPublico(base, pesosCnpj));
  return base;
}

std::string aleatorio(std::mt19937& gerador, int digitos) {
  // The generator's sequence is fixed by the standard but this distribution's is not, so a seed
  // repeats the same numbers only with the same standard library.
  std::uniform_int_distribution<int> digito(0, 9);
  // Built as text to keep leading zeros.
  std::string s;
  for (int i = 0; i < digitos; ++i) s += static_cast<char>('0' + digito(gerador));
  return s;
}

TEST(Valida, CpfAndCnpjAgreeWithThePublicRuleOnGeneratedNumbers) {
  std::mt19937 gerador(20240229);
  // A first check digit is 0 for two of the eleven remainders, so about 360 of 2000 numbers should
  // have one, well above the 100 demanded at the end.
  int digitoZeroCpf = 0, digitoZeroCnpj = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string cpf = comDigitos(aleatorio(gerador, 9), false);
    const std::string cnpj = comDigitos(aleatorio(gerador, 12), true);
    digitoZeroCpf += cpf[9] == '0';
    digitoZeroCnpj += cnpj[12] == '0';
    ASSERT_TRUE(ValCPF(cpf, false)) << cpf;
    ASSERT_TRUE(ValCNPJ(cnpj, false)) << cnpj;
    // Any other final digit must be refused.
    for (char d = '0'; d <= '9'; ++d) {
      std::string outroCpf = cpf, outroCnpj = cnpj;
      outroCpf[10] = d;
      outroCnpj[13] = d;
      if (d != cpf[10]) {
        ASSERT_FALSE(ValCPF(outroCpf, false)) << outroCpf;
      }
      if (d != cnpj[13]) {
        ASSERT_FALSE(ValCNPJ(outroCnpj, false)) << outroCnpj;
      }
    }
    std::string trocado = cpf;
    // The following digit, with 9 going round to 0, is certain to differ from the right one.
    trocado[9] = static_cast<char>('0' + (cpf[9] - '0' + 1) % 10);
    ASSERT_FALSE(ValCPF(trocado, false)) << trocado;
  }
  // Remainders 0 and 1 (check digit 0) came up and were accepted.
  EXPECT_GT(digitoZeroCpf, 100);
  EXPECT_GT(digitoZeroCnpj, 100);
}

TEST(Valida, CpfAndCnpjEdges) {
  EXPECT_TRUE(ValCPF("11111111111", false));  // both check digits are 1
  // A sum of 0 gives check digits 0 and 0, so all zeros satisfy the formula; it takes a separate
  // rule, governed by the flag, to refuse them.
  EXPECT_FALSE(ValCPF("00000000000", false));
  EXPECT_TRUE(ValCPF("00000000000", true));
  // Empty text is not taken as zero here, unlike in ValCAEPF and ValData.
  EXPECT_FALSE(ValCPF("", true));
  EXPECT_FALSE(ValCPF("1111111111", true));
  EXPECT_FALSE(ValCNPJ("00000000000000", false));
  EXPECT_TRUE(ValCNPJ("00000000000000", true));
  EXPECT_FALSE(ValCNPJ("11111111111111", false));  // first check digit 8
  // For the second digit, 8*2 + (3 + ... + 9) + (2 + ... + 6) = 78, 780 mod 11 = 10, and 10 mod 10
  // = 0.
  EXPECT_TRUE(ValCNPJ("11111111111180", false));
  EXPECT_TRUE(ValCNPJ("11222333000181", false));
  EXPECT_FALSE(ValCNPJ("11.222.333/0001-81", false));  // masks are stripped by the caller
}

TEST(Valida, PisAgreesWithThePublicRuleOnGeneratedNumbers) {
  std::mt19937 gerador(11);
  for (int i = 0; i < 1000; ++i) {
    std::string base = aleatorio(gerador, 10);
    // PIS weights 3, 2, 9 ... 2 are the CNPJ cycle from the right.
    const std::string pis = base + static_cast<char>('0' + digitoPublico(base, true));
    ASSERT_TRUE(ValPIS(pis, false)) << pis;
    std::string errado = pis;
    errado[10] = static_cast<char>('0' + (pis[10] - '0' + 1) % 10);
    ASSERT_FALSE(ValPIS(errado, false)) << errado;
  }
  EXPECT_TRUE(ValPIS("00000000000", true));
  EXPECT_FALSE(ValPIS("00000000000", false));
  // The flag does not excuse a wrong length.
  EXPECT_FALSE(ValPIS("123", true));
}

TEST(Valida, CeiUsesTheLastTwoDigitsOfTheSum) {
  // 9,9,9,9,9,9,2,0,0,0,0 weigh 9*(7+4+1+8+5+2) + 2*1 = 245: 45 gives 4 + 5 = 9, digit 10 - 9 = 1.
  EXPECT_TRUE(ValCEI("999999200001", false));
  EXPECT_FALSE(ValCEI("999999200000", false));
  // 1,0,... weighs 7: digit 10 - 7 = 3. 0,0,1,0,... weighs 1 ... 10 - 1 = 9.
  EXPECT_TRUE(ValCEI("100000000003", false));
  EXPECT_TRUE(ValCEI("001000000009", false));
  // 5,0,0,0,0,0,0,0,0,0,5 weigh 35 + 20 = 55: 5 + 5 = 10, units 0, digit 0.
  EXPECT_TRUE(ValCEI("500000000050", false));
  EXPECT_TRUE(ValCEI("000000000000", true));
  // The sum 0 would give digit 0, so again the flag alone decides.
  EXPECT_FALSE(ValCEI("000000000000", false));
  EXPECT_FALSE(ValCEI("10000000003", false));
}

// A CAEPF by the federal revenue's rule, written another way: the CNPJ's two
// digits over the base, plus 12, modulo 100.
std::string caepfDe(const std::string& base) {
  const std::string cnpj = comDigitos(base, true);
  // The sum can pass 99, and two digits are written even when the first is 0: 91 + 12 = 103
  // becomes "03".
  const int dv = (std::stoi(cnpj.substr(12)) + 12) % 100;
  return base + static_cast<char>('0' + dv / 10) + static_cast<char>('0' + dv % 10);
}

TEST(Valida, CaepfComparesItsCheckDigits) {
  std::mt19937 gerador(14);
  for (int i = 0; i < 1000; ++i) {
    const std::string caepf = caepfDe(aleatorio(gerador, 12));
    ASSERT_TRUE(ValCAEPF(caepf, false)) << caepf;
    // Either check digit is spoiled by itself, so comparing just one of them would not be enough.
    for (int pos : {12, 13}) {
      std::string errado = caepf;
      errado[pos] = static_cast<char>('0' + (caepf[pos] - '0' + 1) % 10);
      ASSERT_FALSE(ValCAEPF(errado, false)) << errado;
    }
  }
  // The base of 11.222.333/0001 has the CNPJ digits 81: 81 + 12 = 93.
  EXPECT_TRUE(ValCAEPF("11222333000193", false));
  EXPECT_FALSE(ValCAEPF("11222333000181", false));  // the CNPJ's own digits
  // This base has the CNPJ digits 91, so it covers the wrap past 100 described above.
  EXPECT_TRUE(ValCAEPF(caepfDe("000000000001"), false));
  // Length and content are checked before the digits can matter; the empty text passes only with
  // zeroOk.
  struct {
    const char* texto;
    bool zeroOk, valido;
  } casos[] = {
      {"12", false, false},
      {"1234567890123456789", false, false},
      {"1122233300019", false, false},
      {"112223330001A3", false, false},
      {"00000000000000", true, true},
      {"00000000000000", false, false},
      {"", false, false},
      {"", true, true},
  };
  for (const auto& c : casos) EXPECT_EQ(ValCAEPF(c.texto, c.zeroOk), c.valido) << c.texto;
}

// A letter or a blank typed for a digit is no digit: each of these reads as a
// valid number when the character is taken as its code minus 48.
TEST(Valida, AnyOtherCharacterThanADigitMakesTheNumberInvalid) {
  EXPECT_FALSE(ValCPF("5558Z037085", false));
  // Taken as its code minus 48, a blank is 32 - 48 = -16, which equals 6 modulo 11. The sum would
  // thus match that of the number beginning with 6.
  EXPECT_FALSE(ValCPF(" 5952994539", false));
  EXPECT_TRUE(ValCPF("65952994539", false));  // the number the blank stood for
  EXPECT_FALSE(ValPIS("6558S626956", false));
  EXPECT_FALSE(ValCEI("52U964814234", false));
  EXPECT_FALSE(ValCNPJ("64829089i04261", false));
  EXPECT_FALSE(ValCNPJ("64829089I04261", false));
  // 11 and 12 characters lead to the CPF and CEI checks, which must refuse the same texts through
  // this entry as well.
  EXPECT_FALSE(ValInscMista("5558Z037085", false));
  EXPECT_FALSE(ValInscMista("52U964814234", false));
  EXPECT_FALSE(ValCPF("0000000000A", true));  // no longer a zero
  // The check digits of a CNPJ are digits; a blank or sign is no letter.
  EXPECT_FALSE(ValCNPJ("12ABC34501DE3Z", false));
  EXPECT_FALSE(ValCNPJ("12ABC345 1DE35", false));
  EXPECT_FALSE(ValCNPJ("12ABC345-1DE35", false));
  // Letter-for-digit typing errors of generated numbers: none passes.
  std::mt19937 gerador(8);
  int recusados = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string cpf = comDigitos(aleatorio(gerador, 9), false);
    std::string pis = aleatorio(gerador, 10);
    pis += static_cast<char>('0' + digitoPublico(pis, true));
    // Position and letter advance together, and since 11 and 26 have no common divisor, 286 rounds
    // meet all their combinations; 2000 rounds repeat them at least six times.
    const std::size_t pos = static_cast<std::size_t>(i % 11);
    const char letra = static_cast<char>('A' + i % 26);
    cpf[pos] = letra;
    pis[pos] = letra;
    // A round counts only if both numbers are refused, so the total must equal the number of
    // rounds.
    recusados += !ValCPF(cpf, false) && !ValPIS(pis, false);
  }
  EXPECT_EQ(recusados, 2000);
}

TEST(Valida, AlphanumericCnpjInEitherCase) {
  for (const char* cnpj : {"12ABC34501DE35", "12abc34501de35", "12aBc34501De35"}) {
    // A letter enters the sum as its code minus 48, so A is 17. A lower-case a would be 49 and
    // change the remainder, so case has to be levelled before summing.
    EXPECT_TRUE(ValCNPJ(cnpj, false)) << cnpj;
    EXPECT_TRUE(ValInscMista(cnpj, false)) << cnpj;
  }
  EXPECT_FALSE(ValCNPJ("12abc34501de36", false));
  // Every lower-case spelling of generated alphanumeric numbers.
  std::mt19937 gerador(2026);
  std::uniform_int_distribution<int> caractere(0, 35);
  for (int i = 0; i < 2000; ++i) {
    std::string base;
    for (int k = 0; k < 12; ++k) {
      const int c = caractere(gerador);
      // 0 to 9 become digits and 10 to 35 become letters: 10 gives A and 35 gives Z.
      base += static_cast<char>(c < 10 ? '0' + c : 'A' + c - 10);
    }
    // comDigitos works for letters too, since it subtracts '0' from the character code; the two
    // digits it appends are still digits.
    const std::string cnpj = comDigitos(base, true);
    std::string minusculo = cnpj;
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    // Digits pass through unchanged.
    for (char& c : minusculo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(ValCNPJ(cnpj, false)) << cnpj;
    ASSERT_TRUE(ValCNPJ(minusculo, false)) << minusculo;
  }
}

TEST(Valida, InscricaoMistaChoosesByLength) {
  const char* textos[] = {"11111111111",  "11111111112",    "00000000000",
                          "999999200001", "11222333000181", "11222333000182"};
  for (const char* t : textos) {
    for (bool zeroOk : {false, true}) {
      const std::string s = t;
      // The lengths 11, 12 and 14 select the validator, and the mixed function must agree with it
      // for both values of the flag.
      const bool esperado = s.size() == 11   ? ValCPF(s, zeroOk)
                            : s.size() == 12 ? ValCEI(s, zeroOk)
                                             : ValCNPJ(s, zeroOk);
      EXPECT_EQ(ValInscMista(s, zeroOk), esperado) << t;
    }
  }
  // Agreement alone would also hold if both sides refused everything, so one result is fixed.
  EXPECT_TRUE(ValInscMista("11111111111", false));
  // 13 characters match none of the three kinds.
  EXPECT_FALSE(ValInscMista("1234567890123", true));
  EXPECT_FALSE(ValInscMista("", true));
}

TEST(Valida, Datas) {
  // Eight digits are day, month and year; six are month and year, so "122021" passes and "132021"
  // fails on month 13. Seven digits fit neither form. Zeros throughout or an empty text pass only
  // with zeroOk.
  struct Caso {
    const char* texto;
    bool zeroOk;
    bool valida;
  } casos[] = {
      {"29022024", false, true},  {"29022023", false, false},  {"29022100", false, true}, {"30022024", false, false},
      {"31042021", false, false}, {"30042021", false, true},   {"31122021", false, true}, {"32012021", false, false},
      {"01132021", false, false}, {"00000000", false, false},  {"00000000", true, true},  {"", false, false},
      {"", true, true},           {"122021", false, true},     {"132021", false, false},  {"00122021", false, false},
      {"15002021", false, false}, {"00002021", false, false},  {"1234567", false, false}, {"1a122021", false, false},
      {"-1122021", false, false}, {"01012021x", false, false},
  };
  for (const auto& c : casos) EXPECT_EQ(ValData(c.texto, c.zeroOk), c.valida) << c.texto << " " << c.zeroOk;
}

TEST(Valida, Decimais) {
  // 1 means that the decimals fit. Otherwise the limit comes back negated: -2 for "1,234" with two
  // places and 0 for "1,5" with none, so a caller has to compare with 1 rather than test for
  // nonzero. Zeros at the end do not count, which is why "1,2300" fits two places.
  struct Caso {
    const char* texto;
    signed char casas;
    int resultado;
  } casos[] = {
      {"1,23", 2, 1}, {"1.23", 2, 1}, {"1,234", 2, -2},  {"1,2300", 2, 1}, {"15", 0, 1},
      {"1,5", 0, 0},  {"1,0", 0, 1},  {"-0,001", 2, -2}, {"", 2, 1},       {"12,34,5", 3, 1},
  };
  for (const auto& c : casos) EXPECT_EQ(ValDecimais(c.texto, c.casas), c.resultado) << c.texto;
}

TEST(Valida, Crc) {
  // The accepted numbers consist of a digit, two letters, six digits, a letter and a digit, 11
  // characters in all, with letters in either case. Ç is not accepted as one of the letters.
  struct Caso {
    const char* texto;
    bool zeroOk;
    bool valida;
  } casos[] = {
      {"1SP123456O5", false, true},  {"1sp123456o5", false, true},  {"1SPA23456O5", false, false},
      {"ASP123456O5", false, false}, {"1SP1234567O", false, false}, {"1SP123456O", false, false},
      {"00000000000", true, true},   {"00000000000", false, false}, {"1ÇP123456O5", false, false},
  };
  for (const auto& c : casos) EXPECT_EQ(ValCRC(c.texto, c.zeroOk), c.valida) << c.texto;
}

TEST(Valida, Classif) {
  // The levels end after 1, 2, 3, 5 and 8 characters, and a code must stop exactly at one of these
  // ends. "1234" breaks off inside the fourth level and is refused, though NivClassif still
  // assigns it a level.
  for (const char* codigo : {"1", "12", "123", "12345", "12345678"})
    EXPECT_TRUE(ValClassif(codigo, "1,1,1,2,3")) << codigo;
  for (const char* codigo : {"", "1234", "123456", "1234567", "123456789"})
    EXPECT_FALSE(ValClassif(codigo, "1,1,1,2,3")) << codigo;
  EXPECT_TRUE(ValClassif("", ""));
  // An empty pattern sets no rule, so it accepts any code.
  EXPECT_TRUE(ValClassif("qualquer", ""));
  // "ção" has 3 characters, the end of the second level at 1 + 2, but 5 bytes, which would fit no
  // level.
  EXPECT_TRUE(ValClassif("ção", "1,2"));  // characters, not bytes
}

}  // namespace
