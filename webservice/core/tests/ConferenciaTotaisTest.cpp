// INSS (S-5011) and IRRF (S-5012) of the period and the DCTFWeb total.

#include <gtest/gtest.h>

#include "webservice/core/RelatorioFechamento.h"

namespace {

// The lines are set straight on the object, so a comparison runs on just the rows a test gives and
// the result can be read back from the same vector.
TRelatorioFechamento relatorio(std::vector<std::string> linhas) {
  TRelatorioFechamento r(57, -1, "", "");
  r.linhas = std::move(linhas);
  return r;
}

// The flag can change the column of one and the same code: 164601 goes to 6 with it and to 1
// without. An empty code still gets a column, 3, the same as 117001.
TEST(ColunaCodigoReceita, PlacesEachCodeInItsColumn) {
  struct Caso {
    const char* codigo;
    bool rat;
    int coluna;
  } casos[] = {{"108201", false, 2}, {"164601", true, 6},  {"164601", false, 1}, {"164603", true, 5},
               {"117001", false, 3}, {"830101", false, 7}, {"113851", false, 1}, {"114151", false, 6},
               {"121301", false, 5}, {"", false, 3}};
  for (const Caso& c : casos) EXPECT_EQ(colunaCodigoReceita(c.codigo, c.rat), c.coluna) << c.codigo << c.rat;
}

// The establishments are pasted in as ready XML after the insured amount, whose default of zero
// leaves the period's totals to the establishments.
std::string s5011(const std::string& estabs, const std::string& segurados = "0") {
  return "<evtCS Id=\"A\"><infoCS><vrCpSeg>" + segurados + "</vrCpSeg>" + estabs + "</infoCS></evtCS>";
}
std::string estab(const std::string& nrInsc, const std::string& conteudo) {
  return "<ideEstab><nrInsc>" + nrInsc + "</nrInsc>" + conteudo + "</ideEstab>";
}
// Without a suspended amount the element is still present but empty, and the comparison has to
// count that as zero.
std::string cr(const std::string& tpCR, const std::string& vr, const std::string& susp = "") {
  return "<infoCREstab><tpCR>" + tpCR + "</tpCR><vrCR>" + vr + "</vrCR><vrSuspCR>" + susp + "</vrSuspCR></infoCREstab>";
}
// Establishment in 14 characters, column in 6.
std::string chave(const std::string& estab, int coluna, const std::string& dpqw) {
  // The padding is part of the key: "Consolidado" gets three spaces and column 3 becomes "3" with
  // five. A row whose key is padded otherwise would not be the one looked for.
  std::string e = estab;
  e.resize(14, ' ');
  std::string c = std::to_string(coluna);
  c.resize(6, ' ');
  return "Linha INSS_" + e + c + "#Valor DPQW=<" + dpqw + ">";
}
const std::string kEstab = "12345678000199";
// A report holding this header gets family and maternity pay under column 4; without it they go to
// 10 and 11.
const std::string kDeducoes = "Cabeçalho INSS Deduções  Estabelecimento:";

// 1000.00 less the suspended 200.00 leaves 800.00, which must match the establishment's row in
// column 3, since 117001 maps there, and the consolidated row in column 9.
TEST(ConferirTotalINSS, ASuspendedAmountComesOffTheRowAndBothTotals) {
  TRelatorioFechamento r = relatorio({chave(kEstab, 3, "800,00"), chave("Consolidado", 9, "800,00")});
  // A starting value other than zero shows that the comparison adds to the DCTFWeb total and does
  // not replace it: 5 + 800 = 805.
  r.totalDCTFWeb = 5;
  EXPECT_TRUE(r.conferirTotalINSS(s5011(estab(kEstab, cr("117001", "1000.00", "200.00")))));
  EXPECT_DOUBLE_EQ(r.totalDCTFWeb, 805);
  EXPECT_EQ(r.linhas[0], "<*>   >>>>> INFORMAÇÕES INSS/PIS FECHANDO TOTALMENTE ENTRE DPQW E e-Social <<<<<<");
  EXPECT_EQ(r.linhas[1], "<*>");
  // Two lines go in on top, so the report's own rows move to 2 and 3, and this is the consolidated
  // one.
  EXPECT_TRUE(r.linhas[3].ends_with("Diferença=<0,00>")) << r.linhas[3];
  EXPECT_EQ(r.linhas.back(), "<*>Estab: 12345678000199 Código:    117001 (Terceiros) <          800,00>");
}

// Both amounts lower the DCTFWeb total, 1000 - 100 - 50 = 850, whichever columns the report gives
// them.
TEST(ConferirTotalINSS, FamilyAndMaternityPayAreDeductions) {
  std::string t =
      s5011(estab(kEstab, cr("117001", "1000.00") + "<vrSalFam>100.00</vrSalFam><vrSalMat>50.00</vrSalMat>"));
  TRelatorioFechamento juntas = relatorio({kDeducoes});
  // The amounts have no key row to meet in this report, so it cannot close, and they are listed at
  // its end instead.
  EXPECT_FALSE(juntas.conferirTotalINSS(t));
  EXPECT_DOUBLE_EQ(juntas.totalDCTFWeb, 850);
  std::vector<std::string> esperadas{"<*>Estab: 12345678000199 Código:         4 ( Deduções) <          100,00>",
                                     "<*>Estab: 12345678000199 Código:         4 ( Deduções) <           50,00>"};
  EXPECT_EQ(std::vector<std::string>(juntas.linhas.end() - 2, juntas.linhas.end()), esperadas);
  EXPECT_EQ(juntas.linhas[0], "<*>   >>>>> ATENÇÃO: DIFERENÇAS INSS/PIS ENTRE DPQW E e-Social <<<<<<");

  TRelatorioFechamento apartadas = relatorio({});
  apartadas.conferirTotalINSS(t);
  EXPECT_DOUBLE_EQ(apartadas.totalDCTFWeb, 850);
  EXPECT_EQ(apartadas.linhas[apartadas.linhas.size() - 2],
            "<*>Estab: 12345678000199 Código:        10 (S.Família) <          100,00>");
  EXPECT_EQ(apartadas.linhas.back(), "<*>Estab: 12345678000199 Código:        11 (S.Matern.) <           50,00>");

  // The list keeps the two deductions apart, but the comparison adds them up: one row in column 4
  // with 150,00 answers for 100.00 and 50.00.
  TRelatorioFechamento tomadas = relatorio({kDeducoes, chave(kEstab, 4, "150,00"), chave(kEstab, 3, "1.000,00")});
  EXPECT_TRUE(tomadas.conferirTotalINSS(t));
}

// The insured amount of the whole period is held as a row of its own under "Consolidado", yet the
// establishment's row in column 2 is compared with both: 100.00 + 1000.00 = 1.100,00.
TEST(ConferirTotalINSS, AnEstablishmentsInsuredLineTakesTheConsolidatedRowToo) {
  TRelatorioFechamento r = relatorio({chave(kEstab, 2, "1.100,00")});
  EXPECT_TRUE(r.conferirTotalINSS(s5011(estab(kEstab, cr("108201", "100.00")), "1000.00")));
  EXPECT_EQ(r.linhas[4], "<*>VALORES DE INSS/PIS GERADOS PELO e-Social");
  EXPECT_EQ(r.linhas[5], "<*>Estab: Consolidado    Código:    999999 (Segurados) <        1.000,00>");
}

// The same code and amount close in column 6 when the report has a RAT header and in column 1 when
// it has none, so the header decides where the amount is looked for.
TEST(ConferirTotalINSS, TheRATColumnFollowsTheReport) {
  std::string t = s5011(estab(kEstab, cr("164601", "30.00")));
  TRelatorioFechamento rat = relatorio({"INSS RAT       Estabelecimento:", chave(kEstab, 6, "30,00")});
  EXPECT_TRUE(rat.conferirTotalINSS(t));
  TRelatorioFechamento empresa = relatorio({chave(kEstab, 1, "30,00")});
  EXPECT_TRUE(empresa.conferirTotalINSS(t));
}

// Rows with a zero amount take up room in the table too: 297 of them still pass, and family pay on
// top of them is one too many.
TEST(ConferirTotalINSS, TheEstablishmentRowsHaveALimit) {
  std::string linhas;
  for (int i = 0; i < 297; ++i) linhas += cr("117001", "0");
  TRelatorioFechamento r = relatorio({});
  // The report has no rows, but zero amounts leave no difference, so it closes.
  EXPECT_TRUE(r.conferirTotalINSS(s5011(estab(kEstab, linhas))));
  try {
    r.conferirTotalINSS(s5011(estab(kEstab, linhas + "<vrSalFam>1</vrSalFam>")));
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Excedeu a capacidade máxima de Códigos de Receita(INSS).");
  }
}

// Builds codes of six digits from the roots 1000, 1001 and so on plus "01". The roots all differ,
// so no two codes share a table entry, and the total is 10.00 times the count.
std::string s5012(int mensais, const std::string& extra = "") {
  std::string t = "<evtIrrf Id=\"B\">";
  for (int i = 0; i < mensais; ++i)
    t += "<infoCRMen><CRMen>" + std::to_string(1000 + i) + "01</CRMen><vrCRMen>10.00</vrCRMen></infoCRMen>";
  return t + extra + "</evtIrrf>";
}

TEST(ConferirTotalIRRF, EighteenCodesAreAcceptedAndANineteenthRefused) {
  TRelatorioFechamento r = relatorio({});
  // Eighteen codes fit and add up to 180, but the answer is false because the empty report has no
  // row for them.
  EXPECT_FALSE(r.conferirTotalIRRF(s5012(18)));
  EXPECT_DOUBLE_EQ(r.totalDCTFWeb, 180);
  EXPECT_EQ(r.linhas[3], "<*>VALORES DE IRF RETIDOS GERADOS PELO e-Social, MAS NÃO ENCONTRADOS NA GERAÇÃO DO DPQW.");
  // Listed by its root, 1000, and not by the full code 100001 that came in.
  EXPECT_EQ(r.linhas[4], "<*>Código:1000        <10,00>");
  try {
    r.conferirTotalIRRF(s5012(19));
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Excedeu a capacidade máxima de Códigos de Receita(IRRF).");
  }
}

TEST(ConferirTotalIRRF, CodesOfOneRootAreSummedAndKeyNineTakesTheTotal) {
  std::string t = "<evtIrrf Id=\"B\"><infoCRMen><CRMen>056107</CRMen><vrCRMen>10.00</vrCRMen></infoCRMen>"
                  "<infoCRMen><CRMen>056108</CRMen><vrCRMen>5.00</vrCRMen></infoCRMen>"
                  "<infoCRDia><CRDia>058806</CRDia><vrCRDia>2.50</vrCRDia></infoCRDia></evtIrrf>";
  TRelatorioFechamento r = relatorio(
      {"<*>velho", "IRRF_0561#Salários DPQW=<15,00>", "IRRF_0588#Diário DPQW=<2,50>", "IRRF_9#Total DPQW=<17,50>"});
  EXPECT_TRUE(r.conferirTotalIRRF(t));
  // The old line marked "<*>" is dropped and two new ones go on top: 4 - 1 + 2 = 5. Marked lines
  // therefore do not pile up when a report is compared again.
  ASSERT_EQ(r.linhas.size(), 5u);
  EXPECT_EQ(r.linhas[0], "<*>   >>>>> INFORMAÇÕES IRRF FECHANDO TOTALMENTE ENTRE DPQW E e-Social <<<<<<");
  for (std::size_t i = 2; i < 5; ++i) EXPECT_TRUE(r.linhas[i].ends_with("Diferença=<0,00>")) << r.linhas[i];
}

}  // namespace
