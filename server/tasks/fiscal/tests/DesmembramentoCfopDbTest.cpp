// A document's import files: the split into one file per CFOP of its items,
// each part with its own totals, and the document left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/tasks/fiscal/tests/ImportacaoNfeTeste.h"

using namespace importacao_teste;

namespace {

// The ICMS base equals vProd, but vICMS is 1.00 whatever the value, so the vICMS of a part simply
// counts its goods items.
std::string mercadoria(int n, const std::string& cfop, const std::string& vProd, const std::string& extra = "") {
  return item(n,
              "<cProd>P" + std::to_string(n) + "</cProd><xProd>ITEM " + std::to_string(n) +
                  "</xProd><NCM>10063011</NCM><CFOP>" + cfop + "</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vProd>" +
                  vProd + "</vProd>" + extra,
              "<ICMS><ICMS00><orig>0</orig><CST>00</CST><vBC>" + vProd +
                  "</vBC><pICMS>10.00</pICMS><vICMS>1.00</vICMS></ICMS00></ICMS>");
}

// Carries ISSQN in place of ICMS, so it adds nothing to the ICMS base or the ICMS value of a part.
std::string itemServico(int n, const std::string& cfop, const std::string& vProd) {
  return item(n,
              "<cProd>S" + std::to_string(n) + "</cProd><xProd>SERVICO</xProd><CFOP>" + cfop +
                  "</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vProd>" + vProd + "</vProd>",
              "<ISSQN><vBC>" + vProd + "</vBC><vISSQN>2.00</vISSQN></ISSQN>");
}

class DesmembramentoCfopDb : public ArquivoImportacaoDb {
 protected:
  // The histories table is written with no rows in the group folder. The company is set as Simples
  // Nacional because otherwise no document is split.
  DesmembramentoCfopDb() {
    gravar(tarefa.DMInterligacoesEfqw.TBHistoricos, grupo(), [](QWDataSource&) {});
    doc.setEmpresaEnquadradaNoSimplesNacional(true);
  }
  std::string total(const std::string& nome, const std::string& grupo = "ICMSTot") {
    return doc.Documento->root().findFirst(grupo).child(nome).text();
  }
};

}  // namespace

// The walk steps over a single foreign element between two items; a second one in a row ends the
// list, and item 2 after it is not reached.
TEST(ItensDocumento, UmElementoEntreItensEPuladoDoisEncerram) {
  struct Caso {
    std::string filhos;
    std::vector<std::string> itens;
  };
  for (const Caso& c : {
           Caso{"<det n='1'/><det n='2'/>", {"1", "2"}},
           Caso{"<det n='1'/><x/><det n='2'/>", {"1", "2"}},
           Caso{"<det n='1'/><x/><y/><det n='2'/>", {"1"}},
           Caso{"<det n='1'/><x/>", {"1"}},
       }) {
    const plat::xml::Document d = plat::xml::Document::parse("<infNFe><ide/>" + c.filhos + "</infNFe>");
    std::vector<std::string> lidos;
    for (const plat::xml::Node& n : TTarefaImportacaoNfe::itensDocumento(d.root().findFirst("det")))
      lidos.push_back(n.attribute("n").value_or(""));
    EXPECT_EQ(lidos, c.itens) << c.filhos;
  }
}

// For CFOP 5102: goods 100 + 30 = 130; freight at 18 / 180 = 0.10 per unit of vProd gives 10 + 3 +
// 2 = 15; vNF is 130 + 15 + 20 of service = 165. A total the document does not state, such as
// vDesc, is written as zero. Recalculated values use a decimal comma.
TEST_F(DesmembramentoCfopDb, TotaisDaParteSaoOsDosSeusItens) {
  // Freight stated only in the total is spread by vProd; the service counts
  // into vServ, never into the goods value.
  documento(nota(mercadoria(1, "5102", "100.00") + mercadoria(2, "5405", "50.00") + mercadoria(3, "5102", "30.00") +
                     itemServico(4, "5102", "20.00"),
                 "<ICMSTot><vBC>180.00</vBC><vICMS>3.00</vICMS><vProd>180.00</vProd><vFrete>18.00</vFrete>"
                 "<vNF>218.00</vNF></ICMSTot><ISSQNtot><vServ>20.00</vServ></ISSQNtot>"));
  doc.recalcularTotaisParte("5102");
  EXPECT_EQ(total("vProd"), "130,00");
  EXPECT_EQ(total("vServ", "ISSQNtot"), "20,00");
  EXPECT_EQ(total("vFrete"), "15,00");  // 10 + 3 + 2 (the service's share by its vProd)
  EXPECT_EQ(total("vBC"), "130,00");
  EXPECT_EQ(total("vICMS"), "2,00");
  EXPECT_EQ(total("vNF"), "165,00");
  EXPECT_EQ(total("vDesc"), "0,00");
  std::vector<std::string> codigos;
  for (const plat::xml::Node& i : TTarefaImportacaoNfe::itensDocumento(doc.Documento->root().findFirst("det")))
    codigos.push_back(i.findFirst("cProd").text());
  // Item 2, of another CFOP, is not removed: it keeps its place and only its product code is
  // replaced by a marker.
  EXPECT_EQ(codigos, (std::vector<std::string>{"P1", "FORADESM", "P3", "S4"}));
}

TEST_F(DesmembramentoCfopDb, UmArquivoPorCfopEmOrdem) {
  documento(nota(mercadoria(1, "5102", "100.00") + mercadoria(2, "5405", "50.00") + mercadoria(3, "5102", "30.00"),
                 "<ICMSTot><vProd>180.00</vProd><vFrete>18.00</vFrete><vNF>198.00</vNF></ICMSTot>"));
  // The split changes totals and product codes in this same document for each part, so its whole
  // text is compared before and after to prove that all of it was put back.
  const std::string antes = doc.Documento->toString();
  const std::vector<std::string> arquivos = documentoNfe.desmembrarDocumentoPorCfop(false);
  ASSERT_EQ(arquivos.size(), 2u);
  EXPECT_EQ(doc.Documento->toString(), antes);

  struct Parte {
    std::size_t itens;
    std::string vNF, vFrete;
  };
  // Freight is again 0.10 per unit: 5102 has 130 + 13 = 143 and 5405 has 50 + 5 = 55.
  const Parte partes[] = {{2, "143,00", "13,00"}, {1, "55,00", "5,00"}};
  for (std::size_t i = 0; i < 2; ++i) {
    // Cuts off the 40-digit stamp, leaving only records to be parsed.
    const std::string corpo = arquivos[i].substr(0, arquivos[i].size() - 40);
    EXPECT_EQ(registros(corpo, "C170").size(), partes[i].itens) << i;
    EXPECT_EQ(registros(corpo, "0000").size(), 1u);
    EXPECT_EQ(registros(corpo, "C100")[0][11], partes[i].vNF) << i;
    EXPECT_EQ(registros(corpo, "C100")[0][17], partes[i].vFrete) << i;
    // Each part counts its own records from zero.
    const auto fim = registros(corpo, "9999");
    ASSERT_EQ(fim.size(), 1u);
    std::size_t contados = 0;
    for (const std::string& c : codigos(corpo))
      contados += c != "0400" && c != "_QW_0201_" && c != "C101" && c != "C110" && c != "_QW_200_" && c != "_QW_210_";
    EXPECT_EQ(fim[0][1], std::to_string(contados)) << i;
  }
  // The working buffers are left empty, so nothing of the last part can run into the next
  // document.
  EXPECT_TRUE(doc.Arquivo.empty());
  EXPECT_TRUE(doc.ListaItens.empty());
}

TEST_F(DesmembramentoCfopDb, SemDivisaoOuComUmSoCfopODocumentoFicaIntacto) {
  struct Caso {
    bool simples;
    std::string itens;
    std::size_t arquivos;
  };
  // One CFOP, or a company outside Simples Nacional, gives a single file with all the items. Items
  // without CFOP give no file at all, even for a Simples company.
  for (const Caso& c : {
           Caso{true, mercadoria(1, "5102", "100.00") + mercadoria(2, "5102", "50.00"), 1},
           Caso{false, mercadoria(1, "5102", "100.00") + mercadoria(2, "5405", "50.00"), 1},
           Caso{true, mercadoria(1, "", "100.00") + mercadoria(2, "", "50.00"), 0},
       }) {
    // Set in each round, since the fixture's constructor has switched it on.
    doc.setEmpresaEnquadradaNoSimplesNacional(c.simples);
    // vNF deliberately not the sum: untouched totals stay as stated.
    documento(nota(c.itens, "<ICMSTot><vProd>150.00</vProd><vFrete>9.00</vFrete><vNF>999.00</vNF></ICMSTot>"));
    const std::vector<std::string> arquivos = documentoNfe.desmembrarDocumentoPorCfop(false);
    ASSERT_EQ(arquivos.size(), c.arquivos) << c.itens;
    if (c.arquivos == 1) {
      // A recalculation would have given 150 + 9 = 159,00 here.
      EXPECT_EQ(registros(arquivos[0], "C100")[0][11], "999,00") << c.itens;
      EXPECT_EQ(registros(arquivos[0], "C170").size(), 2u);
    }
    // Clears what this case generated, so that the next one starts without its records.
    doc.limparFluxos();
  }
}
