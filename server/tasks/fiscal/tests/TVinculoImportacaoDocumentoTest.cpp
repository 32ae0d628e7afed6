// The CFOP x history link search over VNHIS.QD files built byte by byte.
#include "server/tasks/fiscal/TVinculoImportacaoDocumento.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "platform/xml/Xml.h"
#include "server/tasks/fiscal/TParametrosBuscaHistorico.h"
#include "server/tasks/fiscal/tests/VinculosTeste.h"

namespace {

using vinculos_teste::Entrada;

class Busca : public ::testing::Test {
 protected:
  void gravar(const std::vector<Entrada>& entradas, std::chrono::seconds idade = std::chrono::seconds(0)) {
    vinculos_teste::gravarVinculos(pasta.path(), entradas, idade);
  }

  vorn_test::TempDir pasta;
  std::vector<std::string> erros;
  TParametrosBuscaHistorico parametros;
  TVinculoImportacaoDocumento vinculo{TTarefaVinculo{[this] { return pasta.path().string() + "/"; },
                                                     [this](const std::string& m) { erros.push_back(m); }},
                                      parametros};

  void documento(int16_t cfop, bool entrada, int32_t forma = 1, const std::string& uf = "SC",
                 const std::string& cst = "20") {
    parametros.setEsquemaVinculos(1);
    parametros.setCfop(cfop);
    parametros.setEntrada(entrada);
    parametros.setFormaPagamento(forma);
    parametros.setUf(uf);
    parametros.setCst(cst);
  }
};

}  // namespace

TEST_F(Busca, EqualWeightsTheLaterInTheFileWins) {
  gravar({{.historico = 10}, {.historico = 20}, {.cfop = 6102, .historico = 30}});
  documento(5102, false);
  EXPECT_EQ(vinculo.selecionarHistorico(), 20);
  EXPECT_TRUE(erros.empty());
}

TEST_F(Busca, CandidateConditions) {
  const Entrada pr{.historico = 7, .formaPagamento = 2, .uf = "PR", .cst = "00"};
  gravar({pr});
  documento(5102, false, 1, "SC", "20");
  EXPECT_EQ(vinculo.selecionarEsquemasVinculos(5102), 0);
  EXPECT_EQ(vinculo.selecionarHistorico(), 0);
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_EQ(erros[0], "Erro 'CFOP' 5102 n\u00e3o encontrado no 'Cadastro de V\u00ednculos'");

  Entrada semCst = pr;
  semCst.cst = "";
  gravar({semCst}, std::chrono::seconds(1));
  EXPECT_EQ(vinculo.selecionarHistorico(), 7);
  // The UF alone, in any case and with blanks, also admits it.
  Entrada comUf = pr;
  gravar({comUf}, std::chrono::seconds(2));
  parametros.setUf(" pr ");
  EXPECT_EQ(vinculo.selecionarHistorico(), 7);
}

TEST_F(Busca, ExitMeetsEntryOnlyLink) {
  gravar({{.historico = 5, .cfopEntrada = 1102}});
  documento(5102, false);
  EXPECT_EQ(vinculo.selecionarHistorico(), 0);
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_EQ(erros[0], "'CFOP' 5102 encontrado no 'Cadastro de V\u00ednculos' e configurado somente como 'Entrada'.");

  // With a second candidate, the one without an entry CFOP is chosen.
  gravar({{.historico = 5, .cfopEntrada = 1102, .pesoBase = 500}, {.historico = 6}}, std::chrono::seconds(1));
  EXPECT_EQ(vinculo.selecionarHistorico(), 6);
  EXPECT_EQ(erros.size(), 1u);
}

TEST_F(Busca, EntryTakesTheLinksCfopAndNature) {
  gravar(
      {{.historico = 5, .cfopEntrada = 1102, .naturezaEntrada = "Compra p/ comercializa\xE7\xE3o", .destinoIcms = 2}});
  documento(5102, true);
  parametros.setNaturezaOperacao("venda");
  EXPECT_EQ(vinculo.selecionarHistorico(), 5);
  EXPECT_EQ(parametros.getCfop(), 1102);
  EXPECT_EQ(parametros.getNaturezaOperacao(), "COMPRA P/ COMERCIALIZA\u00c7\u00c3O");
  EXPECT_EQ(parametros.getDestinoIcms(), 2);
}

TEST_F(Busca, MissingSchemeIsReported) {
  gravar({{.historico = 5}});
  documento(5102, false);
  parametros.setEsquemaVinculos(0);
  EXPECT_EQ(vinculo.selecionarHistorico(), 0);
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_EQ(erros[0],
            "N\u00e3o foi informado um 'Esquema de V\u00ednculos Hist\u00f3ricos' no cadastro da Empresa, na aba "
            "Par\u00e2metros.");
}

TEST_F(Busca, Weights) {
  documento(5102, false, 1, "SC", "20");
  parametros.setNcm("10063011");
  // Base weight 0, no inscription (+1), payment forms differ, freight equal
  // (+28), both natures empty (+5); the history code marks ISS, which the
  // document lacks (-1); the other five indicator pairs are both clear (+5).
  const int32_t base = 1 + 28 + 5 - 1 + 5;
  const struct {
    Entrada e;
    int32_t peso;
  } casos[] = {
      {{.formaPagamento = 2}, base},
      {{.formaPagamento = 2, .ncm = "1006"}, base + 59},
      {{.formaPagamento = 2, .ncm = "10063011"}, base + 59},
      {{.formaPagamento = 2, .ncm = "1007"}, base},
      {{.formaPagamento = 2, .uf = "SC"}, base + 58},
      {{.formaPagamento = 2, .cst = "20"}, base + 57},
      {{.formaPagamento = 1}, base + 28},
      {{.formaPagamento = 2, .inscricao = "11222333000181"}, base - 1},
      {{.formaPagamento = 2, .pesoBase = 300}, base + 300},
  };
  for (const auto& c : casos) {
    // Each version needs a time of its own to be reloaded.
    gravar({c.e}, std::chrono::seconds(&c - casos + 1));
    vinculo.carregarEsquemasVinculos(1);
    ASSERT_EQ(vinculo.selecionarEsquemasVinculos(5102), 1);
    EXPECT_EQ(vinculo.calcularPeso(*vinculo.candidatos()[0]), c.peso) << c.e.ncm << c.e.uf << c.e.cst;
  }

  // The item's NCM shorter than the entry's gives no bonus; the matching
  // inscription adds 85.
  parametros.setNcm("1006");
  parametros.setInscricao("11222333000181");
  gravar({{.formaPagamento = 2, .ncm = "10063011", .inscricao = "11222333000181"}}, std::chrono::seconds(100));
  vinculo.carregarEsquemasVinculos(1);
  ASSERT_EQ(vinculo.selecionarEsquemasVinculos(5102), 1);
  EXPECT_EQ(vinculo.calcularPeso(*vinculo.candidatos()[0]), base - 1 + 85);
}

TEST_F(Busca, ReloadedWhenTheFileChanges) {
  gravar({{.historico = 10}});
  documento(5102, false);
  EXPECT_EQ(vinculo.selecionarHistorico(), 10);
  gravar({{.historico = 11}}, std::chrono::seconds(5));
  EXPECT_EQ(vinculo.selecionarHistorico(), 11);
  // Other schemes' entries are not loaded.
  gravar({{.historico = 12, .esquema = 2}, {.historico = 13}}, std::chrono::seconds(6));
  EXPECT_EQ(vinculo.selecionarHistorico(), 13);
  // A file that went away leaves the entries loaded before.
  std::filesystem::remove(pasta.path() / "VNHIS.QD");
  EXPECT_EQ(vinculo.selecionarHistorico(), 13);
}

// Companies of one run with schemes 1, 2 (no entries) and 1 again, the file
// unchanged: the empty load of scheme 2 is a load of its own, so the third
// company's search reloads scheme 1.
TEST_F(Busca, SchemeWithoutEntriesBetweenTwoCompaniesOfTheSameScheme) {
  gravar({{.cfop = 5102, .historico = 42, .esquema = 1}});
  documento(5102, false);
  EXPECT_EQ(vinculo.selecionarHistorico(), 42);
  parametros.setEsquemaVinculos(2);
  EXPECT_EQ(vinculo.selecionarHistorico(), 0);
  parametros.setEsquemaVinculos(1);
  EXPECT_EQ(vinculo.selecionarHistorico(), 42);
  EXPECT_EQ(erros, std::vector<std::string>{"Erro 'CFOP' 5102 n\u00e3o encontrado no 'Cadastro de V\u00ednculos'"});

  // Without the file, another scheme does not inherit scheme 1's entries.
  std::filesystem::remove(pasta.path() / "VNHIS.QD");
  parametros.setEsquemaVinculos(2);
  EXPECT_EQ(vinculo.selecionarHistorico(), 0);
  EXPECT_EQ(erros.size(), 2u);
}

// Entry items whose links coincide take the CFOP of the first of them.
TEST_F(Busca, EntryCfopsUnified) {
  gravar({{.cfop = 5102, .historico = 5, .cfopEntrada = 1102},
          {.cfop = 5405, .historico = 5, .cfopEntrada = 1102},
          {.cfop = 6102, .historico = 6, .cfopEntrada = 2102}});
  const std::string xml =
      "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe>"
      "<det><prod><CFOP>5405</CFOP><NCM>1</NCM></prod><imposto><ICMS><ICMS60><CST>60</CST></ICMS60></ICMS>"
      "</imposto></det>"
      "<det><prod><CFOP>5102</CFOP></prod></det>"
      "<det><prod><CFOP>6102</CFOP></prod></det>"
      "<total/></infNFe></NFe>";
  const auto cfops = [](const plat::xml::Document& d) {
    std::vector<std::string> r;
    for (plat::xml::Node n = d.root().findFirst("det"); n; n = n.nextSibling())
      if (n.name() == "det") r.push_back(n.findFirst("CFOP").text());
    return r;
  };
  documento(0, false);
  plat::xml::Document saida = plat::xml::Document::parse(xml);
  vinculo.converterCfopsEntrada(saida.root());
  EXPECT_EQ(cfops(saida), (std::vector<std::string>{"5405", "5102", "6102"}));

  documento(0, true);
  plat::xml::Document entrada = plat::xml::Document::parse(xml);
  vinculo.converterCfopsEntrada(entrada.root());
  EXPECT_EQ(cfops(entrada), (std::vector<std::string>{"5405", "5405", "6102"}));
  EXPECT_EQ(parametros.getCst(), "");  // the last item has no ICMS group
  EXPECT_TRUE(erros.empty());
}
