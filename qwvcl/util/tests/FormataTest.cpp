/*
 * Checks the functions that turn raw text into display layouts: amounts with a decimal comma and
 * thousands points, dates, registration numbers and classification codes. Amounts refuse empty
 * text and dates refuse text shorter than six characters, while the registration numbers and codes
 * accept short or empty text.
 */
#include "qwvcl/util/Formata.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/Exception.h"

namespace {

// Types 0 and 1 show the sign as a letter, D or C, in opposite senses, with a blank after zero; 2
// and 5 write a minus. Point and comma both serve as the decimal mark, and abc counts as zero. The
// exact tie 0.125 rounds up to 0,13, while 1.005, whose nearest double lies just below the tie,
// gives 1,00.
TEST(Formata, FormValorRoundsGroupsAndSigns) {
  struct Caso {
    const char* valor;
    int tipo;
    short decimais;
    const char* texto;
  } casos[] = {
      {"12345.678", 2, 2, "12.345,68"},
      {"-1234,5", 2, 2, "-1.234,50"},
      {"-0,001", 2, 2, "0,00"},  // an amount that rounds to zero loses its sign
      {"150", 0, 2, "150,00D"},
      {"-150", 0, 2, "150,00C"},
      {"-150", 1, 2, "150,00D"},
      {"150", 1, 2, "150,00C"},
      {"0", 0, 2, "0,00 "},
      {"0", 1, 2, "0,00 "},
      {"-0,004", 0, 2, "0,00 "},
      {"1234.5", 5, 2, "1.234,50"},
      {"-12.5", 5, 2, "-12,50"},
      {"1234567.891", 2, 2, "1.234.567,89"},
      {"123456", 2, 2, "123.456,00"},
      {"999.999", 2, 2, "1.000,00"},
      {"0.125", 2, 2, "0,13"},
      {"1.005", 2, 2, "1,00"},
      {"1234567", 2, 0, "1234567"},  // no comma, so no thousands points
      {"-0,6", 2, 0, "-1"},
      {"-0,4", 2, 0, "0"},
      {"0.5", 2, 0, "1"},
      {"-0,05", 2, 1, "-0,1"},
      {"-0,04", 2, 1, "0,0"},
      {"12,3456789", 2, 6, "12,345679"},
      {"abc", 2, 2, "0,00"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(FormValor(c.valor, c.tipo, c.decimais), c.texto) << c.valor << " " << c.tipo << " " << c.decimais;
}

TEST(Formata, FormValorOfAnEmptyAmountIsAnError) { EXPECT_THROW(FormValor("", 2, 2), plat::Exception); }

TEST(Formata, DateLayouts) {
  EXPECT_EQ(FormData("20210131"), "31/01/2021");
  EXPECT_EQ(FormData("202101"), "01/2021");
  EXPECT_EQ(FormDataSB("20210131"), "31012021");
  EXPECT_EQ(FormDataSB("202101"), "012021");
  EXPECT_EQ(FormDataSB("2021011"), "012021");  // seven digits read as yyyymm
  EXPECT_EQ(ReFormData("31012021"), "20210131");
  EXPECT_EQ(ReFormData("012021"), "202101");
  // ReFormData undoes FormDataSB: 20240229 goes out as 29022024 and comes back unchanged.
  EXPECT_EQ(ReFormData(FormDataSB("20240229")), "20240229");
}

TEST(Formata, DateLayoutsRefuseTextsTooShortForThem) {
  for (const char* curto : {"", "2021", "20211"}) {
    EXPECT_THROW(FormData(curto), plat::Exception) << curto;
    EXPECT_THROW(FormDataSB(curto), plat::Exception) << curto;
    EXPECT_THROW(ReFormData(curto), plat::Exception) << curto;
  }
}

TEST(Formata, RegistrationNumberLayouts) {
  struct Caso {
    // The formatters share one signature, so a function pointer lets a single table drive them.
    // FormInscricaoMista chooses by length: 11 characters take the CPF layout, 12 the CEI, 14 the
    // CNPJ, and 13 come back unchanged.
    std::string (*funcao)(std::string_view);
    const char* entrada;
    const char* saida;
  } casos[] = {
      {FormCNPJ, "11222333000181", "11.222.333/0001-81"},
      {FormCNPJ, "", ""},
      {FormCNPJ, "12abc34501de35", "12.ABC.345/01DE-35"},
      {FormCNPJ, "1122", "11.22./-"},  // short texts keep every separator, at the end
      {FormCPF, "11122233344", "111.222.333-44"},
      {FormCPF, "", ""},
      {FormCPF, "123", "123..-"},
      {FormCEI, "123456789012", "12.345.67890/12"},
      {FormPIS, "12345678901", "123.45678.90-1"},
      {FormCRC, "1SP123456O5", "1SP123456/O-5"},
      {FormCRC, "", ""},
      {FormCep, "01310100", "01310-100"},
      {FormCep, "", "-"},
      {FormTelefone, "01132345678", "(0xx11) 3234-5678"},
      {FormTelefone, "011987654321", "(0xx11) 98765-4321"},
      {FormTelefone, "", ""},
      {FormInscricaoMista, "11122233344", "111.222.333-44"},
      {FormInscricaoMista, "123456789012", "12.345.67890/12"},
      {FormInscricaoMista, "11222333000181", "11.222.333/0001-81"},
      {FormInscricaoMista, "1234567890123", "1234567890123"},
      {FormInscricaoMista, "12abc34501de35", "12.ABC.345/01DE-35"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.funcao(c.entrada), c.saida) << c.entrada;
}

TEST(Formata, FormClassifCutsTheCodeIntoLevels) {
  struct Caso {
    const char* codigo;
    // Lists the width of each level: 1,1,1,2,3 cuts 12345678 into 1, 2, 3, 45 and 678. Levels left
    // empty keep their points, and an empty pattern leaves the code whole. Widths count
    // characters, not bytes: ç takes two bytes in UTF-8 but fills a width of 1.
    const char* padrao;
    const char* saida;
  } casos[] = {
      {"12345678", "1,1,1,2,3", "1.2.3.45.678"},
      {"123", "1,1,1,2,3", "1.2.3.."},
      {"12345678", "", "12345678"},
      {"123456789", "1,1,1,2,3", "1.2.3.45.678"},  // beyond the pattern: dropped
      {"1234567", "2,10", "12.34567"},             // widths of several digits
      {"çãoé", "1,1,2", "ç.ã.oé"},
      {"", "1,2", "."},
  };
  for (const auto& c : casos) EXPECT_EQ(FormClassif(c.codigo, c.padrao), c.saida) << c.codigo << " " << c.padrao;
}

}  // namespace
