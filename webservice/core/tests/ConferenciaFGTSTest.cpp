// FGTS of one worker's event (S-5003) and of the period (S-5013).

#include <gtest/gtest.h>

#include "server/webservice/EventosESocialReinf.h"
#include "webservice/core/RelatorioFechamento.h"

namespace {

TRelatorioFechamento relatorio(std::vector<std::string> linhas) {
  TRelatorioFechamento r(57, -1, "", "");
  r.linhas = std::move(linhas);
  return r;
}

// The deposit, dpsFGTS, is the amount a report line is compared with; remFGTS is the base it was
// worked out on.
std::string basePer(const std::string& tpValor, const std::string& rem, const std::string& dps) {
  return "<basePerApur><tpValor>" + tpValor + "</tpValor><remFGTS>" + rem + "</remFGTS><dpsFGTS>" + dps +
         "</dpsFGTS></basePerApur>";
}
// One call makes one worker group, and the grouping matters: for a termination only the last group
// counts.
std::string trab(const std::string& conteudo) { return "<infoTrabFGTS>" + conteudo + "</infoTrabFGTS>"; }
std::string s5003(const std::string& trabalhos) {
  return "<evtBasesFGTS Id=\"ID1\"><ideEstab><nrInsc>12345678000199</nrInsc>" + trabalhos +
         "</ideEstab></evtBasesFGTS>";
}
const std::string kEstab = "12345678000199";

// With no row of its type, a line gets no "Diferença" suffix and fails the check. The type 12 row
// is not listed as unmatched either: its deposit is 0, even though its base is 1000.00.
TEST(ConferirFGTS, ALineWithoutRowsKeepsItsTextAndFails) {
  std::string l = "FGTS_" + kEstab + "_11#Mensal DPQW=<80,00>";
  TRelatorioFechamento r = relatorio({l});
  EXPECT_FALSE(r.conferirFGTS(s5003(trab(basePer("12", "1000.00", "0"))), -1));
  EXPECT_EQ(r.linhas, std::vector<std::string>{l});
}

// One line takes all the rows of its establishment and type: 80.00 + 40.00 closes with 120,00.
TEST(ConferirFGTS, RowsOfOneKeyAreSummedByOneLine) {
  TRelatorioFechamento r = relatorio({"FGTS_" + kEstab + "_11#Mensal DPQW=<120,00>"});
  EXPECT_TRUE(r.conferirFGTS(s5003(trab(basePer("11", "1000.00", "80.00") + basePer("11", "500.00", "40.00"))), -1));
}

// The loan has no tpValor of its own and is listed as type 98, with 0,00 in the base column and
// its 150.00 in the amount column.
TEST(ConferirFGTS, AnUntakenLoanIsListed) {
  TRelatorioFechamento r = relatorio({});
  EXPECT_FALSE(r.conferirFGTS(s5003(trab("<eConsignado><vreConsignado>150.00</vreConsignado></eConsignado>")), -1));
  EXPECT_EQ(r.linhas,
            (std::vector<std::string>{"<*>", "<*>VALORES DE FGTS e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW.",
                                      "<*>Estab: 12345678000199 Tipo: 98-eConsignado" + std::string(29, ' ') +
                                          " <           0,00><         150,00>"}));
}

// For S-2299 the type 11 group is ignored and the type 21 row closes alone. For S-1200 both groups
// count, so the type 11 row is left over and adds a blank, a heading and its own line to the
// compared one: four lines.
TEST(ConferirFGTS, ATerminationComparesOnlyItsLastWorkerGroup) {
  std::string t = s5003(trab(basePer("11", "1000.00", "80.00")) + trab(basePer("21", "500.00", "40.00")));
  std::vector<std::string> linhas{"FGTS_" + kEstab + "_21#Rescisão DPQW=<40,00>"};
  TRelatorioFechamento r = relatorio(linhas);
  EXPECT_TRUE(r.conferirFGTS(t, getIndiceEventoEsocial("S-2299")));
  // Built again from the untouched copy, since the first comparison has changed the report's
  // lines.
  r = relatorio(linhas);
  EXPECT_FALSE(r.conferirFGTS(t, getIndiceEventoEsocial("S-1200")));
  EXPECT_EQ(r.linhas.size(), 4u);  // the type-11 row is listed
}

// The limit counts rows, not keys: all of these share establishment and type, and still the 300th
// throws.
TEST(ConferirFGTS, TheThreeHundredthRowIsRefused) {
  std::string linhas;
  for (int i = 0; i < 299; ++i) linhas += basePer("11", "0", "0");
  TRelatorioFechamento r = relatorio({});
  EXPECT_TRUE(r.conferirFGTS(s5003(trab(linhas)), -1));
  try {
    r.conferirFGTS(s5003(trab(linhas + basePer("11", "0", "0"))), -1);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Excedeu a capacidade máxima de Códigos de FGTS.");
  }
}

std::string s5013(const std::string& estabs) { return "<evtFGTS Id=\"ID2\">" + estabs + "</evtFGTS>"; }
std::string estabPeriodo(const std::string& nrInsc, const std::string& bases) {
  return "<ideEstab><nrInsc>" + nrInsc + "</nrInsc>" + bases + "</ideEstab>";
}
// The period's totaliser names its amounts baseFGTS and vrFGTS, where the worker's has remFGTS and
// dpsFGTS; the report is compared with vrFGTS.
std::string basePeriodo(const std::string& tpValor, const std::string& base, const std::string& fgts) {
  return "<basePerApur><tpValor>" + tpValor + "</tpValor><baseFGTS>" + base + "</baseFGTS><vrFGTS>" + fgts +
         "</vrFGTS></basePerApur>";
}
// The period's key: establishment in 14 characters, type in 2.
std::string chavePeriodo(const std::string& estab, const std::string& tipo, const std::string& dpqw) {
  std::string e = estab;
  // Spaces fill a shorter inscription so that the type keeps its column; 12 digits get two spaces
  // before it. A longer one would be cut.
  e.resize(14, ' ');
  return "Linha FGTS_" + e + tipo + "#FGTS DPQW=<" + dpqw + ">";
}

// The line of establishment 99999999999999 and type 99 stands for the period's total, here also
// 80,00. The old "<*>" line is dropped, the status and a blank go on top, and the totaliser's rows
// with their sum are appended even when everything closes.
TEST(ConferirTotalFGTS, EverythingClosingGivesTheStatusLineOnTop) {
  TRelatorioFechamento r =
      relatorio({"<*>antigo", chavePeriodo(kEstab, "11", "80,00"), chavePeriodo("99999999999999", "99", "80,00")});
  EXPECT_TRUE(r.conferirTotalFGTS(s5013(estabPeriodo(kEstab, basePeriodo("11", "1000.00", "80.00")))));
  ASSERT_EQ(r.linhas.size(), 9u);
  EXPECT_EQ(r.linhas[0], "<*>   >>>>> INFORMAÇÕES FGTS FECHANDO TOTALMENTE ENTRE DPQW E e-Social <<<<<<");
  EXPECT_EQ(r.linhas[1], "<*>");
  EXPECT_TRUE(r.linhas[3].ends_with("Diferença=<0,00>"));
  EXPECT_EQ(r.linhas[5], "<*>VALORES DE FGTS GERADOS PELO e-Social");
  EXPECT_EQ(r.linhas[6],
            "<*>Estab: 12345678000199 Código: 11-Mensal" + std::string(18, ' ') + " <      1.000,00><        80,00>");
  EXPECT_EQ(r.linhas[7],
            "<*>" + std::string(21, ' ') + " Totais: " + std::string(27, ' ') + " <      1.000,00><        80,00>");
  EXPECT_EQ(r.linhas[8], "<*>");
}

// A type 19 row without a report line still closes, while a type 11 row does not. No report here
// has a total line, and its absence alone does not fail the check.
TEST(ConferirTotalFGTS, DifferencesAndUntakenRowsGiveTheWarningButNotType19OrTheTotal) {
  TRelatorioFechamento r = relatorio({});
  EXPECT_TRUE(r.conferirTotalFGTS(s5013(estabPeriodo(kEstab, basePeriodo("19", "10.00", "5.00")))));
  EXPECT_EQ(r.linhas.back(), "<*>");
  r = relatorio({});
  EXPECT_FALSE(r.conferirTotalFGTS(s5013(estabPeriodo("12.345.678/0001-99", basePeriodo("11", "10.00", "5.00")))));
  EXPECT_EQ(r.linhas[0], "<*>   >>>>> ATENÇÃO: DIFERENÇAS FGTS ENTRE DPQW E e-Social <<<<<<");
  // The mask is stripped from the totaliser's establishment for the match.
  r = relatorio({chavePeriodo(kEstab, "11", "5,00")});
  EXPECT_TRUE(r.conferirTotalFGTS(s5013(estabPeriodo("12.345.678/0001-99", basePeriodo("11", "10.00", "5.00")))));
}

// The total is summed across establishments, 5.00 + 7.00 = 12.00, and its line closes. The result
// is still false because neither row has a report line of its own. The line is at index 2, after
// the status and the blank.
TEST(ConferirTotalFGTS, TheTotalLineTakesTheTotalRow) {
  TRelatorioFechamento r = relatorio({chavePeriodo("99999999999999", "99", "12,00")});
  EXPECT_FALSE(r.conferirTotalFGTS(s5013(estabPeriodo(kEstab, basePeriodo("11", "0", "5.00")) +
                                         estabPeriodo("98765432000100", basePeriodo("12", "0", "7.00")))));
  EXPECT_NE(r.linhas[2].find("Diferença=<0,00>"), std::string::npos) << r.linhas[2];
}

}  // namespace
