// INSS (S-5001) and IRRF (S-5002) of one payroll event against its report.

#include <gtest/gtest.h>

#include "webservice/core/RelatorioFechamento.h"

namespace {

// The lines are put straight into the report, so a test needs no report file; the comparison then
// rewrites, drops or appends to them in place.
TRelatorioFechamento relatorio(std::vector<std::string> linhas) {
  TRelatorioFechamento r(57, -1, "", "");
  r.linhas = std::move(linhas);
  return r;
}

// Totaliser amounts use a decimal point (1234.50), while the report's lines use the Brazilian form
// (1.234,50); the tests depend on the comparison reading both.
std::string cpCalc(const std::string& tpCR, const std::string& valor) {
  return "<infoCpCalc><tpCR>" + tpCR + "</tpCR><vrCpSeg>" + valor + "</vrCpSeg></infoCpCalc>";
}

std::string base(const std::string& tpValor, const std::string& valor, const std::string& ind13 = "0") {
  return "<infoBaseCS><ind13>" + ind13 + "</ind13><tpValor>" + tpValor + "</tpValor><valor>" + valor +
         "</valor></infoBaseCS>";
}

// These fields, in this order, form the key of a base's report line: inscription, lotação,
// matrícula, category, simples, ind13 and type. With the defaults and base("11", ...) that is
// INSSBases_12345678000199_0001_123_101_1_0_11.
std::string estabLot(const std::string& tpInsc, const std::string& nrInsc, const std::string& bases,
                     const std::string& matricula = "123") {
  return "<ideEstabLot><tpInsc>" + tpInsc + "</tpInsc><nrInsc>" + nrInsc +
         "</nrInsc><codLotacao>0001</codLotacao><infoCategIncid><matricula>" + matricula +
         "</matricula><codCateg>101</codCateg><indSimples>1</indSimples>" + bases + "</infoCategIncid></ideEstabLot>";
}

// The key ends at the '#', and the amount is what stands between the brackets after DPQW=.
std::string linha(const std::string& chave, const std::string& dpqw) { return chave + "#Texto DPQW=<" + dpqw + ">"; }

// Entries of one code replace each other instead of adding up: 100.00 then 200.00 leaves 200.00,
// which closes with the report's 200,00. A sum would have left a difference of 100,00.
TEST(ConferirINSS, TheLaterEntryOfACodeWinsAndNeitherIsListed) {
  TRelatorioFechamento r = relatorio({linha("INSSRetido_1082", "200,00")});
  EXPECT_TRUE(r.conferirINSS(cpCalc("1082", "100.00") + cpCalc("1082", "200.00")));
  ASSERT_EQ(r.linhas.size(), 1u);
  EXPECT_TRUE(r.linhas[0].ends_with("Diferença=<0,00>"));
}

// Nineteen codes fit and the twentieth throws. The nineteen have zero amounts and no report line,
// yet the result is true: a code without an amount needs no line.
TEST(ConferirINSS, TheTwentiethContributionCodeIsRefused) {
  std::string t;
  for (int i = 0; i < 19; ++i) t += cpCalc(std::to_string(1000 + i), "0");
  TRelatorioFechamento r = relatorio({});
  EXPECT_TRUE(r.conferirINSS(t));
  t += cpCalc("2000", "1");
  try {
    r.conferirINSS(t);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Excedeu a capacidade máxima de Códigos de Receita.(Total)");
  }
}

// The difference is the report's amount less the totaliser's: 1,00 - 2.00 = -1,00. After it the
// remaining lines keep their text, even 1099, which would have closed, and code 1200 is not listed
// as unreported. Only the old "<*>" line is gone, so four lines become three.
TEST(ConferirINSS, AFirstContributionDifferenceStopsEverything) {
  std::vector<std::string> linhas{"<*>velho", linha("INSSRetido_1082", "1,00"), linha("INSSRetido_1099", "5,00"),
                                  linha("INSSBases_12345678000199_0001_123_101_1_0_11", "5.000,00")};
  TRelatorioFechamento r = relatorio(linhas);
  EXPECT_FALSE(r.conferirINSS(cpCalc("1082", "2.00") + cpCalc("1099", "5.00") + cpCalc("1200", "9.00")));
  ASSERT_EQ(r.linhas.size(), 3u);
  EXPECT_TRUE(r.linhas[0].ends_with("Diferença=<-1,00>"));
  EXPECT_EQ(r.linhas[1], linhas[2]);
  EXPECT_EQ(r.linhas[2], linhas[3]);
}

// The INSSBases line comes back without a "Diferença" suffix, which shows that a missing
// contribution code ends the check before the bases.
TEST(ConferirINSS, AnUnreportedCodeIsListedAndTheBasesAreNotCompared) {
  TRelatorioFechamento r = relatorio({linha("INSSBases_x", "1,00")});
  EXPECT_FALSE(r.conferirINSS(cpCalc("1082", "1234.5")));
  EXPECT_EQ(r.linhas, (std::vector<std::string>{
                          linha("INSSBases_x", "1,00"), "<*>",
                          "<*>VALORES DE INSS RETIDOS GERADOS PELO e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW.",
                          "<*>Código:1082     <1.234,50>"}));
}

// Type 91 is subtracted from a type 11 already read: 5000.00 - 1000.00 = 4000.00, and the 91
// itself then compares as 0,00. The result thus depends on the order of the infoBaseCS elements.
TEST(ConferirINSS, ASuspendedBaseIsTakenOffTheBaseBeforeIt) {
  const std::string k11 = "INSSBases_12345678000199_0001_123_101_1_0_11";
  const std::string k91 = "INSSBases_12345678000199_0001_123_101_1_0_91";
  TRelatorioFechamento r = relatorio({linha(k11, "4.000,00"), linha(k91, "0,00")});
  EXPECT_TRUE(r.conferirINSS(estabLot("1", "12345678000199", base("11", "5000.00") + base("91", "1000.00"))));

  // In the other order nothing is subtracted.
  r = relatorio({linha(k11, "5.000,00"), linha(k91, "1.000,00")});
  EXPECT_TRUE(r.conferirINSS(estabLot("1", "12345678000199", base("91", "1000.00") + base("11", "5000.00"))));
}

// Types 21 and 52 without a report line neither fail the check nor add a line; type 11 does both.
// The listed base amount keeps the totaliser's decimal point (300.00), unlike the contribution
// listing, which reformats it.
TEST(ConferirINSS, UnmatchedBasesAreListedButNotTypes21To32) {
  TRelatorioFechamento r = relatorio({});
  EXPECT_TRUE(r.conferirINSS(estabLot("1", "12345678000199", base("21", "300.00") + base("52", "9.00"))));
  EXPECT_TRUE(r.linhas.empty());
  EXPECT_FALSE(r.conferirINSS(estabLot("1", "12345678000199", base("11", "300.00", "1"))));
  EXPECT_EQ(r.linhas,
            (std::vector<std::string>{
                "<*>", "<*>VALORES DE BASES DE INSS E RETENÇÃO e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW.",
                "<*> Estabelecimento:12345678000199  Lotação:0001", "<*>    Matricula:123   Categoria:101   Simples:1",
                "<*>          Ind13:1  Tipo:11    Valor:300.00"}));
}

// The report's line takes the type 11 base of worker 123. What is left is that worker's type 12
// and a base of worker 999, and only the former is listed. The six lines are the compared one, the
// blank, the heading, the establishment, the worker and the type 12 base.
TEST(ConferirINSS, OnlyTheReportsWorkerIsListedOnceALineFoundItsBase) {
  const std::string k = "INSSBases_12345678000199_0001_123_101_1_0_11";
  TRelatorioFechamento r = relatorio({linha(k, "10,00")});
  std::string t = estabLot("1", "12345678000199", base("11", "10.00") + base("12", "7.00")) +
                  estabLot("1", "12345678000199", base("11", "8.00"), "999");
  EXPECT_FALSE(r.conferirINSS(t));
  ASSERT_EQ(r.linhas.size(), 6u);
  EXPECT_EQ(r.linhas[5], "<*>          Ind13:0  Tipo:12    Valor:7.00");
}

// Type 1 is filled with zeros on the left to 14 digits and type 4 to 12, so the same 11 digits
// give two different keys. A longer number is kept whole, as the 15-digit case shows.
TEST(ConferirINSS, TheEstablishmentIsPaddedByItsInscriptionType) {
  struct Caso {
    const char* tpInsc;
    const char* nrInsc;
    const char* chave;
  } casos[] = {{"1", "12345678901", "00012345678901"},
               {"4", "12345678901", "012345678901"},
               {"1", "123456789012345", "123456789012345"}};
  for (const Caso& c : casos) {
    TRelatorioFechamento r = relatorio({linha(std::string("INSSBases_") + c.chave + "_0001_123_101_1_0_11", "1,00")});
    EXPECT_TRUE(r.conferirINSS(estabLot(c.tpInsc, c.nrInsc, base("11", "1.00")))) << c.chave;
  }
}

// The CPF here and the category in dmDev() make up the start of the report's IRRF keys,
// 11122233344_101, followed by the income type or the revenue code.
std::string irrfDmDev(const std::string& dmDevs) {
  return "<evtIrrfBenef Id=\"X\"><ideTrabalhador><cpfBenef>11122233344</cpfBenef>" + dmDevs +
         "</ideTrabalhador></evtIrrfBenef>";
}
std::string dmDev(const std::string& conteudo) { return "<dmDev><codCateg>101</codCateg>" + conteudo + "</dmDev>"; }
std::string infoIR(const std::string& tipo, const std::string& valor) {
  return "<infoIR><tpInfoIR>" + tipo + "</tpInfoIR><valor>" + valor + "</valor></infoIR>";
}

// The totaliser's 7950, 7900, 0 and 00 all have to meet the report's type 0. The report line
// itself is rewritten, both in its key (_0 to _9) and in its text (00 to 09).
TEST(ConferirIRRF, IncomeTypeZeroOfThePayrollIsTypeNine) {
  for (const char* tipo : {"7950", "7900", "0", "00"}) {
    TRelatorioFechamento r = relatorio({"IRRFBases_11122233344_101_0#Base IRF Tipo: 00 DPQW=<100,00>"});
    EXPECT_TRUE(r.conferirIRRF(irrfDmDev(dmDev(infoIR(tipo, "100.00"))))) << tipo;
    EXPECT_TRUE(r.linhas[0].starts_with("IRRFBases_11122233344_101_9#Base IRF Tipo: 09")) << r.linhas[0];
  }
}

// Amounts of the same category and type are added across dmDev groups, 100.10 + 50.20 = 150.30,
// and the sum is kept as text with a decimal point.
TEST(ConferirIRRF, TwoDmDevOfOneCategoryAndTypeGiveOneBase) {
  std::vector<BASEIRF> b = lerIrrfBenef(irrfDmDev(dmDev(infoIR("11", "100.10")) + dmDev(infoIR("11", "50.20"))));
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].categorias.size(), 1u);
  ASSERT_EQ(b[0].categorias[0].bases.size(), 1u);
  EXPECT_EQ(b[0].categorias[0].bases[0].valor, "150.30");
}

// The monthly value, its 13th and the daily value share one code: 10.00 + 5.00 + 2.50 = 17.50. The
// single remaining line shows that no part was left over to be listed.
TEST(ConferirIRRF, WithholdingsOfOneCodeAreSummedWithTheir13th) {
  std::string t = irrfDmDev(
      dmDev("<totApurMen><CRMen>056107</CRMen><vlrCRMen>10.00</vlrCRMen><vlrCR13Men>5.00</vlrCR13Men></totApurMen>"
            "<totApurDia><CRDia>056107</CRDia><vlrCRDia>2.50</vlrCRDia></totApurDia>"));
  TRelatorioFechamento r = relatorio({"IRRF_11122233344_101_056107#IR DPQW=<17,50>"});
  EXPECT_TRUE(r.conferirIRRF(t));
  EXPECT_EQ(r.linhas.size(), 1u);
}

// One heading serves both kinds: when a base is unmatched, the withholdings follow under the
// bases' heading, and the IRRF heading appears only once the bases have closed. Type 31 is not
// listed although it has an amount. The withholding's 150.00 comes from its 13th alone, as the
// monthly value is 0.
TEST(ConferirIRRF, UnmatchedItemsAreListedUnderTheFirstKindsHeading) {
  std::string t = irrfDmDev(
      dmDev(infoIR("11", "800.00") + infoIR("31", "70.00") +
            "<totApurMen><CRMen>056107</CRMen><vlrCRMen>0</vlrCRMen><vlrCR13Men>150.00</vlrCR13Men></totApurMen>"));
  TRelatorioFechamento r = relatorio({});
  EXPECT_FALSE(r.conferirIRRF(t));
  EXPECT_EQ(r.linhas,
            (std::vector<std::string>{
                "<*>", "<*>VALORES DE BASES DE IRRF e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW.",
                "<*>  Categoria:101 Tipo:11    Valor:800.00", "<*>  Categoria:101 Código:056107    Valor:150.00"}));
  r = relatorio({"IRRFBases_11122233344_101_11#Base DPQW=<800,00>"});
  EXPECT_FALSE(r.conferirIRRF(t));
  EXPECT_EQ(r.linhas[1], "<*>");
  EXPECT_EQ(r.linhas[2], "<*>VALORES DE IRRF e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW.");
}

// Unlike the dmDev groups, two infoIrrf of category 101 are not merged. Two report lines with the
// same key therefore each take a base of their own, 10.00 and 20.00; a sum of 30.00 would match
// neither.
TEST(ConferirIRRF, TheInfoIrrfLayoutKeepsCategoriesApart) {
  std::string t =
      "<evtIrrfBenef Id=\"X\"><ideTrabalhador><cpfTrab>11122233344</cpfTrab></ideTrabalhador>"
      "<infoIrrf><codCateg>101</codCateg><basesIrrf><tpValor>11</tpValor><valor>10.00</valor></basesIrrf>"
      "<irrf><tpCR>056107</tpCR><vrIrrfDesc>1.00</vrIrrfDesc></irrf></infoIrrf>"
      "<infoIrrf><codCateg>101</codCateg><basesIrrf><tpValor>11</tpValor><valor>20.00</valor></basesIrrf></infoIrrf>"
      "</evtIrrfBenef>";
  TRelatorioFechamento r =
      relatorio({"IRRFBases_11122233344_101_11#B DPQW=<10,00>", "IRRFBases_11122233344_101_11#B DPQW=<20,00>",
                 "IRRF_11122233344_101_056107#R DPQW=<1,00>"});
  EXPECT_TRUE(r.conferirIRRF(t));
  EXPECT_EQ(lerIrrfBenef(t)[0].categorias.size(), 2u);
}

// A line without DPQW= makes the result false, but the loop goes on: the next line is still
// compared and, with an empty totaliser, its 0,00 closes against zero.
TEST(ConferirIRRF, ALineThatCannotBeComparedDoesNotStopTheOthers) {
  TRelatorioFechamento r = relatorio({"IRRF_1_2_3#sem valor", "IRRF_1_2_4#x DPQW=<0,00>"});
  EXPECT_FALSE(r.conferirIRRF(""));
  EXPECT_TRUE(r.linhas[1].ends_with("Diferença=<0,00>"));
}

}  // namespace
