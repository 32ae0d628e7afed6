// The nature, information and observation records, the C197 adjustments and
// the extension records, over real INFCMP and OBSERV files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/tests/ImportacaoNfeTeste.h"
#include "server/tasks/fiscal/tests/TDocumentoImportacaoNfeTeste.h"

using namespace importacao_teste;

namespace {

// Feeds small hand-written XML bodies to the record generators and compares the text they append
// to the document's buffers. A test picks the company with empresa, replaces the document with
// documento, calls one generator or a collect-then-write pair, and splits the buffer with
// registros, where index 0 is the record name. The buffers outlive a call, so a test that
// generates twice clears what it compares. Drive Q is mapped to a temporary directory while the
// fixture lives.
class Complementares : public ::testing::Test {
 protected:
  Complementares() {
    plat::PathMapper mapa;
    mapa.mapDrive('Q', raiz.path());
    plat::PathMapper::setGlobal(mapa);
    std::filesystem::create_directories(raiz.path() / "EFQW" / "GRUPO" / "1");
    t.setDiretorioPrincipalDaTarefa("Q:\\EFQW\\GRUPO\\");
    t.getInformacoesComplementares().setPasta((raiz.path() / "EFQW" / "GRUPO" / "1").string() + "/");
    t.getInformacoesComplementares().carregarDados();
    empresa("SC");
  }
  // The mapping is process-wide and would outlive the test. This body runs before the members are
  // destroyed, so Q stops pointing at raiz while raiz still exists.
  ~Complementares() override { plat::PathMapper::setGlobal({}); }

  // Writes raw bytes into the stEmpresa record: SC becomes two letters and two zeros, the flag one
  // byte. Both fields are set on each call, so leaving out geracaoSped turns the flag off again.
  void empresa(const std::string& uf, bool geracaoSped = false) {
    definirCampo(t.TBEmpresasEFQW, t.stEmpresa, "UF", uf + std::string(2, '\0'));
    definirCampo(t.TBEmpresasEFQW, t.stEmpresa, "GeracaoSPED", std::string(1, geracaoSped ? '\1' : '\0'));
  }
  // The former document is destroyed here, so an item is fetched again through det() instead of
  // being kept from before.
  void documento(const std::string& corpo, bool entrada) {
    d.Documento = std::make_unique<plat::xml::Document>(plat::xml::Document::parse(
        "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe><infNFe>" + corpo + "</infNFe></NFe></nfeProc>"));
    t.getParametros().setEntrada(entrada);
  }
  plat::xml::Node det() { return d.Documento->root().findFirst("det"); }

  // Members are built in this order: the task before documentoNfe, which receives it, and d last
  // because it refers into documentoNfe.
  vorn_test::TempDir raiz;
  VARIAVEISGLOBAIS::ContextoPastas contexto;
  TTarefaImportacaoNfe t;
  TDocumentoImportacaoNfe documentoNfe{t};
  TDocumentoImportacaoNfeRegistros& d = TDocumentoImportacaoNfeTeste::registros(documentoNfe);
};

// A text of n characters whose only blank is at position `espaco` (1-based).
std::string texto(std::size_t n, std::size_t espaco) {
  std::string r;
  // Positions count from 1, so espaco 0 gives a text without a blank.
  for (std::size_t i = 1; i <= n; ++i) r += i == espaco ? ' ' : static_cast<char>('A' + i % 26);
  return r;
}

}  // namespace

TEST_F(Complementares, ObservacaoDoDocumentoPartidaNoUltimoEspaco) {
  // The blank at 66 lies within the first 70 characters, so the cut falls after it: 0460 takes
  // characters 1 to 66, blank included, and C195 the other 84.
  const std::string obs = texto(150, 66);
  documento("<infAdic><infCpl>" + obs + "</infCpl></infAdic>", false);
  d.gerarRegistroC195();
  const auto o = registros(d.Observacoes, "0460");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0][2], obs.substr(0, 66));
  const auto c195 = registros(d.ObservacoesLancamentos, "C195");
  ASSERT_EQ(c195.size(), 1u);
  EXPECT_EQ(c195[0][1], o[0][1]);
  EXPECT_EQ(c195[0][2], obs.substr(66));
  EXPECT_EQ(d.getQuantidadeRegistros(), 2);

  // Without a blank in its first 70 characters, the whole text of 40.
  d.Observacoes.clear();
  d.ObservacoesLancamentos.clear();
  documento("<infAdic><infCpl>" + texto(40, 0) + "</infCpl></infAdic>", false);
  d.gerarRegistroC195();
  EXPECT_EQ(registros(d.Observacoes, "0460")[0][2], texto(40, 0));
  EXPECT_EQ(registros(d.ObservacoesLancamentos, "C195")[0][2], "");
}

TEST_F(Complementares, InformacaoDoFiscoEmC110) {
  const std::string fisco = texto(300, 240);
  documento("<infAdic><infAdFisco>" + fisco + "</infAdFisco></infAdic>", false);
  d.gerarRegistroC110(false);
  EXPECT_EQ(d.InformacaoComplementarNotaFiscal, "");  // the company keeps none
  // The first call ran with the SPED flag off, as the constructor left it. From here the flag is
  // on, and the true argument alone holds the record back.
  empresa("SC", true);
  d.gerarRegistroC110(true);
  EXPECT_EQ(d.InformacaoComplementarNotaFiscal, "");  // nor for a cancelled document
  d.gerarRegistroC110(false);
  const auto i0450 = registros(d.TabelaInformacaoComplementar, "0450");
  ASSERT_EQ(i0450.size(), 1u);
  EXPECT_EQ(i0450[0][2], fisco.substr(0, 240));
  const auto c110 = registros(d.InformacaoComplementarNotaFiscal, "C110");
  ASSERT_EQ(c110.size(), 1u);
  EXPECT_EQ(c110[0], (std::vector<std::string>{"C110", i0450[0][1], fisco.substr(240)}));
  EXPECT_EQ(d.getQuantidadeRegistros(), 1);  // 0450 only
}

TEST_F(Complementares, CompraDeIndustriaDoSimplesNacionalCatarinense) {
  t.getConfiguracoesInterligacao().setGerarRegistroC197(true);
  t.getParametros().setCfop(1101);
  struct Caso {
    uint32_t anoMes;
    std::vector<std::vector<std::string>> esperados;
  };
  const std::string nota =
      "<emit><enderEmit><UF>SC</UF></enderEmit></emit><det nItem=\"1\"><prod><cProd>F1</cProd><CFOP>1101</CFOP>"
      "<CFOP_Orig>5101</CFOP_Orig><vProd>200.00</vProd><vFrete>10.00</vFrete></prod><imposto><ICMS><ICMSSN101>"
      "<CSOSN>101</CSOSN><pCredSN>1.55</pCredSN><vCredICMSSN>3.10</vCredICMSSN></ICMSSN101></ICMS></imposto></det>";
  // For 202308 the base takes in the freight, 200.00 + 10.00 = 210.00, and 7% of it is 14.70; the
  // supplier's 3.10 goes to the last field and a second record follows. For 202203 the base is
  // 200.00 and the item's own 1.55% gives 3.10.
  for (const Caso& c : {
           Caso{202308,
                {{"C197", "SC10000100", "", "P9", "210,00", "7,00", "14,70", "", "_SPED_QW_", "", "", "", "", "", "",
                  "", "3,10"},
                 {"C197", "SC850014", "", "P9", "210,00", "7,00", "14,70", "", "_SPED_QW_", "", "", "", "", "", "", "",
                  "0,00"}}},
           Caso{202203,
                {{"C197", "SC10000034", "", "P9", "200,00", "1,55", "3,10", "", "_SPED_QW_", "", "", "", "", "", "", "",
                  "0,00"}}},
       }) {
    // The document is rebuilt for each case because coletarAjustesC197 changes the item's
    // vCredICMSSN, from 3.10 to 14.70 for 202308.
    documento(nota, true);
    d.setAnoMes(c.anoMes);
    d.ListaRegistrosC197.clear();
    d.ObservacoesLancamentos.clear();
    // Collecting fills ListaRegistrosC197 from the item, by period and state; gerarRegistrosC197
    // then turns the list into text, so the order of the two calls matters.
    d.coletarAjustesC197(det(), "P9");
    d.gerarRegistrosC197();
    EXPECT_EQ(registros(d.ObservacoesLancamentos, "C197"), c.esperados) << c.anoMes;
  }
  // The rewritten credit reads back the same with either separator.
  documento(nota, true);
  d.setAnoMes(202308);
  d.coletarAjustesC197(det(), "P9");
  const std::string credito = lerDecimalXml(det(), "vCredICMSSN", 2);
  EXPECT_DOUBLE_EQ(converterTextoParaDouble(credito), 14.7);
  std::string comPonto = credito;
  for (char& ch : comPonto)
    if (ch == ',') ch = '.';
  EXPECT_DOUBLE_EQ(converterTextoParaDouble(comPonto), converterTextoParaDouble(credito));

  // Outside the state nothing is collected.
  empresa("PR");
  d.ListaRegistrosC197.clear();
  d.coletarAjustesC197(det(), "P9");
  EXPECT_TRUE(d.ListaRegistrosC197.empty());
}

// The item has no base or rate, so those fields read 0,00 and the 12.00 of vICMSDeson is the
// amount. C195 points to the CBENEF observation by the code 0460 was given.
TEST_F(Complementares, BeneficioFiscalDeSaida) {
  t.getConfiguracoesInterligacao().setGerarRegistroC197(true);
  t.getConfiguracoesInterligacao().setImportarCbnef(true);
  documento("<det nItem=\"1\"><prod><cProd>S1</cProd><cBenef>SC850001</cBenef></prod><imposto><ICMS><ICMS40>"
            "<CST>40</CST><vICMSDeson>12.00</vICMSDeson></ICMS40></ICMS></imposto></det>",
            false);
  d.coletarAjustesC197(det(), "S1");
  d.gerarRegistrosC197();
  const auto c195 = registros(d.ObservacoesLancamentos, "C195");
  ASSERT_EQ(c195.size(), 1u);
  EXPECT_EQ(registros(d.Observacoes, "0460")[0][2], "CBENEF");
  EXPECT_EQ(c195[0][1], registros(d.Observacoes, "0460")[0][1]);
  EXPECT_EQ(registros(d.ObservacoesLancamentos, "C197"),
            (std::vector<std::vector<std::string>>{{"C197", "SC850001", "", "S1", "0,00", "0,00", "12,00", "",
                                                    "_SPED_QW_", "", "", "", "", "", "", "", "0,00"}}));
  // 0460, C195 and C197.
  EXPECT_EQ(d.getQuantidadeRegistros(), 3);
}

TEST_F(Complementares, Funrural) {
  struct Caso {
    const char* corpo;
    std::string esperado;
  };
  // The rate is worked out from value and base: 300 / 20000 gives 1,50 and 100 / 20000 gives 0,50.
  // Without a base in the text vNF serves, 225 / 15000 = 1,50. The last case expects nothing
  // although the same object held 100 just before, so calcularValorFunrural must also clear an
  // earlier value.
  for (const Caso& c : {
           Caso{"<infAdic><infCpl>FUNRURAL VALOR 300,00 BASE 20.000,00</infCpl></infAdic>",
                "|_QW_300_|6|20000,00|1,50|300,00|0|\r\n"},
           Caso{"<total><ICMSTot><vNF>15000.00</vNF></ICMSTot></total>"
                "<infAdic><infCpl>FUNRURAL VALOR 225,00</infCpl></infAdic>",
                "|_QW_300_|6|15000,00|1,50|225,00|0|\r\n"},
           Caso{"<infAdic><infCpl>FUNRURAL VALOR 100 BASE CALCULO 20000</infCpl></infAdic>",
                "|_QW_300_|6|20000,00|0,50|100,00|0|\r\n"},
           Caso{"<infAdic><infCpl>SEM CONTRIBUICAO</infCpl></infAdic>", ""},
       }) {
    documento(c.corpo, true);
    d.Arquivo.clear();
    d.calcularValorFunrural();
    d.gerarRegistro300();
    EXPECT_EQ(d.Arquivo, c.esperado) << c.corpo;
  }
}

TEST_F(Complementares, FaturaEDuplicatas) {
  const std::string dups = "<dup><nDup>001</nDup><dVenc>2024-06-10</dVenc><vDup>10.00</vDup></dup>"
                           "<dup><nDup>002</nDup><dVenc>2024-07-10</dVenc><vDup>10.00</vDup></dup>"
                           "<dup><nDup>A3</nDup><dVenc>2024-08-10</dVenc><vDup>10.5</vDup></dup>";
  documento("<cobr><fat><nFat>123456789012345</nFat><vLiq>30.5</vLiq></fat>" + dups + "</cobr>", true);
  d.gerarRegistro600(false);
  EXPECT_EQ(codigos(d.Arquivo), (std::vector<std::string>{"_QW_600_", "_QW_610_", "_QW_610_", "_QW_610_"}));
  // The invoice number keeps its last ten characters of fifteen, and 3 is the number of dup
  // elements.
  EXPECT_EQ(registros(d.Arquivo, "_QW_600_")[0],
            (std::vector<std::string>{"_QW_600_", "1", "00", "", "6789012345", "3", "30,50"}));
  EXPECT_EQ(registros(d.Arquivo, "_QW_610_")[0], (std::vector<std::string>{"_QW_610_", "1", "10062024", "10,00"}));
  // A3 is not a number, so the third record is written with 0.
  EXPECT_EQ(registros(d.Arquivo, "_QW_610_")[2][1], "0");
  EXPECT_EQ(d.getQuantidadeRegistros(), 4);

  struct Caso {
    std::string corpo;
    bool cancelado;
    std::string esperado;
  };
  // Without fat the number comes from nNF and the value from vNF; substr(0, 70) is exactly the
  // first dup element. A bill without dup elements and a cancelled document write nothing.
  for (const Caso& c : {
           Caso{"<ide><nNF>55</nNF></ide><total><ICMSTot><vNF>20.00</vNF></ICMSTot></total><cobr>" +
                    dups.substr(0, 70) + "</cobr>",
                false, "|_QW_600_|0|00||55|1|20,00|\r\n"},
           Caso{"<cobr><fat><nFat>12</nFat><vLiq>5.00</vLiq></fat></cobr>", false, ""},
           Caso{"<cobr><fat><nFat>12</nFat><vLiq>5.00</vLiq></fat>" + dups + "</cobr>", true, ""},
       }) {
    documento(c.corpo, false);
    d.Arquivo.clear();
    d.Duplicatas.clear();
    d.gerarRegistro600(c.cancelado);
    // Compares the first record with its line break and leaves out the _QW_610_ after it. Without
    // a line break the length is 0, which matches the cases that expect no text.
    EXPECT_EQ(d.Arquivo.substr(0, d.Arquivo.find("\r\n") == std::string::npos ? 0 : d.Arquivo.find("\r\n") + 2),
              c.esperado)
        << c.corpo;
  }
}

TEST_F(Complementares, RateioDoSimplesNacionalSemTotalizadores) {
  documento("<total><ICMSTot><vST>0.00</vST><vNF>1000.00</vNF></ICMSTot></total>", false);
  // The two history fields are set as single raw bytes, 1 and 9. No item has been processed, so
  // the record shows 0 totals and carries the whole 1000.00 of vNF; it does not enter the record
  // count.
  definirCampo(t.DMInterligacoesEfqw.TBHistoricos, d.stHistorico, "SIMPLESSubst", "\1");
  definirCampo(t.DMInterligacoesEfqw.TBHistoricos, d.stHistorico, "SIMPLESNAC", "\x09");
  d.gerarRegistrosSimplesNacional(true);
  EXPECT_EQ(d.Arquivo, "");
  d.gerarRegistrosSimplesNacional(false);
  EXPECT_EQ(d.Arquivo, "|_QW_200_|0|1000,00|\r\n");
  EXPECT_EQ(d.getQuantidadeRegistros(), 0);
}
