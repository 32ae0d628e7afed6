// The tax-reform records: per item after C170, per document the totals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/xml/Xml.h"
#include "server/tasks/fiscal/tests/ImportacaoNfeTeste.h"
#include "server/tasks/fiscal/tests/TDocumentoImportacaoNfeTeste.h"

using namespace importacao_teste;

namespace {

// Runs every item writer over one item and answers the records written.
std::vector<std::vector<std::string>> registrosDoItem(const std::string& imposto, int* contados = nullptr) {
  // The document is built over the task, so the task is declared first and outlives it. Both are
  // new on each call, so neither records nor the count carry over from one item to the next.
  TTarefaImportacaoNfe t;
  TDocumentoImportacaoNfe documento{t};
  TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
  // Callers pass just the groups inside imposto; the det and imposto wrapper is added here because
  // the writer takes the whole item node.
  const plat::xml::Document x = plat::xml::Document::parse("<det nItem=\"1\"><imposto>" + imposto + "</imposto></det>");
  const plat::xml::Node item = x.root();
  d.gerarRegistrosRtc(item);
  // The document's own count is handed out beside the parsed records, so a test can check that the
  // two agree.
  if (contados) *contados = d.getQuantidadeRegistros();
  std::vector<std::vector<std::string>> r;
  // Empty lines are skipped, so the size of the result is the number of records written. Field 0
  // of each is the record name.
  for (const std::string& l : linhas(d.DetalhamentoItens))
    if (!l.empty()) r.push_back(campos(l));
  return r;
}

}  // namespace

// One IBSCBS group gives three records in a fixed order: the state's share in C172, the
// municipality's in C173 and CBS in C174. Decimal points become commas, and a value the XML lacks
// is written as zero with its field's own decimals, 0,0000 or 0,00.
TEST(RegistrosRtc, IbsCbsDoItem) {
  int contados = 0;
  const auto r = registrosDoItem("<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gIBSCBS><vBC>100.00</vBC>"
                                 "<gIBSUF><pIBSUF>0.1000</pIBSUF><vIBSUF>0.10</vIBSUF></gIBSUF>"
                                 "<gIBSMun><pIBSMun>0.0500</pIBSMun><vIBSMun>0.05</vIBSMun></gIBSMun>"
                                 "<vIBS>0.15</vIBS><gCBS><pCBS>0.9000</pCBS><vCBS>0.90</vCBS></gCBS></gIBSCBS>"
                                 "<competApur>2026-01</competApur></IBSCBS>",
                                 &contados);
  ASSERT_EQ(r.size(), 3u);
  // C172 also carries what belongs to the whole group: the base 100,00, the IBS total 0,15 and the
  // CBS value 0,90. The period 2026-01 loses its hyphen and stays year first, 202601.
  EXPECT_EQ(r[0],
            (std::vector<std::string>{"_QW_C172_RTC_", "000", "000001", "100,00", "0,1000", "0,0000", "0,00", "0,00",
                                      "0,0000", "0,0000", "0,10", "0", "202601", "0,15", "0,90", "0,00", "0,00"}));
  EXPECT_EQ(r[1], (std::vector<std::string>{"_QW_C173_RTC_", "0,0500", "0,0000", "0,00", "0,00", "0,0000", "0,0000",
                                            "0,05"}));
  EXPECT_EQ(r[2], (std::vector<std::string>{"_QW_C174_RTC_", "0,9000", "0,0000", "0,00", "0,00", "0,0000", "0,0000",
                                            "0,90"}));
  // The writer must add one to the count per record, since that count ends up in the file's
  // closing record.
  EXPECT_EQ(contados, 3);
}

// C172 depends on gIBSUF: without it the record is left out even though the CST and the base are
// present. The other two need just their own groups, and keep their order.
TEST(RegistrosRtc, SemGrupoDaUfNaoHaC172) {
  const auto r =
      registrosDoItem("<IBSCBS><CST>000</CST><gIBSCBS><vBC>100.00</vBC><gIBSMun><pIBSMun>0.0500</pIBSMun></gIBSMun>"
                      "<gCBS><pCBS>0.9000</pCBS></gCBS></gIBSCBS></IBSCBS>");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0][0], "_QW_C173_RTC_");
  EXPECT_EQ(r[1][0], "_QW_C174_RTC_");
}

// The IS group stands by itself: with no IBSCBS beside it, C171 is the sole record. The field
// between the rate and the unit has no source here and comes out as 0,0000.
TEST(RegistrosRtc, ImpostoSeletivoGuardaAsCasasDoDocumento) {
  const auto r =
      registrosDoItem("<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>10.00</vBCIS><pIS>1.5000</pIS>"
                      "<uTrib>KG</uTrib><qTrib>12.3456</qTrib><vIS>0.15</vIS></IS>");
  ASSERT_EQ(r.size(), 1u);
  // The quantity keeps its four decimals (12,3500 when read with two).
  EXPECT_EQ(r[0], (std::vector<std::string>{"_QW_C171_RTC_", "000", "000001", "10,00", "1,5000", "0,0000", "KG",
                                            "12,3456", "0,15"}));
}

// With none of the gIBSUF, gIBSMun and gCBS groups, C172 to C174 are absent, and the five records
// come from the credit, single-phase and transfer groups. In C176 the side without data is filled
// with 0,00, while the given rate keeps its four decimals, 2,5000.
TEST(RegistrosRtc, CreditoPresumidoEMonofasia) {
  const auto r = registrosDoItem(
      "<IBSCBS><gIBSCBS><gCredPresOper><vBCCredPres>50.00</vBCCredPres><cCredPres>01</cCredPres>"
      "<gCBSCredPres><pCredPres>2.5000</pCredPres><vCredPres>1.25</vCredPres></gCBSCredPres></gCredPresOper>"
      "</gIBSCBS><gIBSCBSMono><gMonoPadrao><qBCMono>3.0000</qBCMono><vIBSMono>1.00</vIBSMono></gMonoPadrao>"
      "<gMonoRet><qBCMonoRet>1.0000</qBCMonoRet></gMonoRet><vTotIBSMonoItem>1.00</vTotIBSMonoItem></gIBSCBSMono>"
      "<gTransfCred><vIBS>2.00</vIBS><vCBS>3.00</vCBS></gTransfCred></IBSCBS>");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], (std::vector<std::string>{"_QW_C176_RTC_", "50,00", "01", "0,00", "0,00", "0,00", "2,5000", "1,25",
                                            "0,00", "0", "0", "0,00"}));
  EXPECT_EQ(r[1], (std::vector<std::string>{"_QW_C178_RTC_", "3,0000", "0,0000", "0,0000", "1,00", "0,00", "0"}));
  // The last field tells the single-phase groups apart: 0 for gMonoPadrao above, 2 for gMonoRet
  // here.
  EXPECT_EQ(r[2].back(), "2");
  EXPECT_EQ(r[3], (std::vector<std::string>{"_QW_C179_RTC_", "0,0000", "0,00", "0,0000", "0,00", "1,00", "0,00"}));
  EXPECT_EQ(r[4], (std::vector<std::string>{"_QW_C180_RTC_", "2,00", "3,00"}));
}

TEST(RegistrosRtc, TotaisDoDocumento) {
  TTarefaImportacaoNfe t;
  TDocumentoImportacaoNfe documento{t};
  TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documento);
  // The totals are read from the document's own XML, so it must be set before the writer runs. The
  // record goes to Arquivo, not to DetalhamentoItens.
  d.Documento = std::make_unique<plat::xml::Document>(plat::xml::Document::parse(
      "<NFe><infNFe><ide><finNFe>1</finNFe><cMunFGIBS>4205407</cMunFGIBS><dPrevEntrega>2026-02-03</dPrevEntrega>"
      "</ide><total><ICMSTot><vNF>10.00</vNF></ICMSTot><vNFTot>10.00</vNFTot></total></infNFe></NFe>"));
  d.gerarRegistro900Rtc();
  const auto r = campos(linhas(d.Arquivo)[0]);
  // One name, 24 tax totals and six closing fields make 31. The size is asserted first because the
  // checks below index up to the end.
  ASSERT_EQ(r.size(), 31u);
  EXPECT_EQ(r[0], "_QW_900_RTC_");
  for (std::size_t i = 1; i <= 24; ++i) EXPECT_EQ(r[i], "0,00") << i;
  // This date is written day first, 2026-02-03 as 03022026, unlike the item's period.
  EXPECT_EQ((std::vector<std::string>(r.begin() + 25, r.end())),
            (std::vector<std::string>{"10,00", "03022026", "4205407", "1", "0", "0"}));
  EXPECT_EQ(d.getQuantidadeRegistros(), 1);

  TDocumentoImportacaoNfe documentoSemTotal{t};
  TDocumentoImportacaoNfeRegistros& semTotal = TDocumentoImportacaoNfeTeste::registros(documentoSemTotal);
  semTotal.Documento =
      std::make_unique<plat::xml::Document>(plat::xml::Document::parse("<NFe><infNFe><ide/></infNFe></NFe>"));
  // Without a total group nothing is written, not even a record of zeros. The same task serves
  // both documents, yet the first one's record does not show up here: the output belongs to the
  // document.
  semTotal.gerarRegistro900Rtc();
  EXPECT_EQ(semTotal.Arquivo, "");
}
