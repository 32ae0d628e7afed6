// The item pass over real documents: the item record C170 with the unit and
// product records it declares, the document amounts the pass accumulates,
// and the history chosen from the items' links.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "server/model/FuncoesGerais.h"
#include "server/tasks/fiscal/tests/ImportacaoNfeTeste.h"

using namespace importacao_teste;

namespace {

// Loads documents of one to three items, runs processarItens over them and checks what the pass
// leaves: text in the unit, product, item and observation streams, and amounts on the document. An
// ordinary pass takes the items out of the document, and streams keep their text, so a repeated
// pass needs a fresh document and cleared state. Link and conversion tables are written to files
// before the step that looks them up. History selection and the sharing of freight and insurance
// are called directly.
class ItensDb : public ImportacaoNfeDb {
 protected:
  // The C170 fields of a document of one item, after a fresh pass.
  std::vector<std::string> c170(const std::string& prod, const std::string& icms, bool entrada = false) {
    documento(nota(item(1, "<cProd>P1</cProd><NCM>10063011</NCM><CFOP>5102</CFOP><uCom>UN</uCom>" + prod, icms),
                   "<ICMSTot><vNF>100.00</vNF></ICMSTot>"),
              entrada);
    // A former pass in the same test would leave its own C170 in the stream, making two and the
    // result empty. The ST amount for the FCP is zeroed so that the 1.00 of one case is not seen
    // in the next.
    doc.DetalhamentoItens.clear();
    doc.ListaItens.clear();
    doc.setValorIcmsStFcp(0);
    doc.processarItens(false);
    const auto r = registros(doc.DetalhamentoItens, "C170");
    // Anything but exactly one C170 gives an empty vector, so callers assert 45 fields before they
    // index.
    return r.size() == 1 ? r[0] : std::vector<std::string>();
  }

  // The fields from..to (1-based, both included) of a record.
  static std::vector<std::string> faixa(const std::vector<std::string>& r, std::size_t de, std::size_t ate) {
    // A record that is too short yields a marker text, so the comparison fails with a readable
    // value instead of reading past the end.
    if (r.size() < ate) return {"<curto>"};
    return {r.begin() + static_cast<long>(de - 1), r.begin() + static_cast<long>(ate)};
  }
};

}  // namespace

TEST_F(ItensDb, CamposDeIcmsESubstituicaoDoC170) {
  struct Caso {
    const char* nome;
    std::string icms;
    std::vector<std::string> icms13a15, st16a18;
    double stFcp;
  };
  // With a zero base the whole trio stays blank, even though the rate is 18.00. The ST amount
  // includes its FCP, 9.00 + 1.00 = 10,00, and that 1.00 is also kept on the document. For CST 53
  // the rate is adRemICMS cut to two decimals, 1.2399 to 1,23 and not 1,24, and the amount is
  // vICMSMono.
  const std::vector<Caso> casos = {
      {"CST 00",
       "<ICMS><ICMS00><CST>00</CST><vBC>100.00</vBC><pICMS>18.00</pICMS><vICMS>18.00</vICMS></ICMS00></ICMS>",
       {"100,00", "18,00", "18,00"},
       {"", "", ""},
       0},
      {"CST 20 sem base",
       "<ICMS><ICMS20><CST>20</CST><vBC>0.00</vBC><pICMS>18.00</pICMS><vICMS>0.00</vICMS>"
       "</ICMS20></ICMS>",
       {"", "", ""},
       {"", "", ""},
       0},
      {"ST com FCP",
       "<ICMS><ICMS10><CST>10</CST><vBC>100.00</vBC><pICMS>12.00</pICMS><vICMS>12.00</vICMS>"
       "<vBCST>50.00</vBCST><pICMSST>18.00</pICMSST><vICMSST>9.00</vICMSST><vFCPST>1.00</vFCPST>"
       "</ICMS10></ICMS>",
       {"100,00", "12,00", "12,00"},
       {"50,00", "18,00", "10,00"},
       1},
      {"CST 53",
       "<ICMS><ICMS53><CST>53</CST><adRemICMS>1.2399</adRemICMS><vICMSMono>7.50</vICMSMono></ICMS53>"
       "</ICMS>",
       {"", "1,23", "7,50"},
       {"", "", ""},
       0},
  };
  for (const Caso& c : casos) {
    const auto r = c170("<xProd>ARROZ</xProd><vProd>100.00</vProd><qCom>1.0000</qCom>", c.icms);
    ASSERT_EQ(r.size(), 45u) << c.nome;
    EXPECT_EQ(faixa(r, 13, 15), c.icms13a15) << c.nome;
    EXPECT_EQ(faixa(r, 16, 18), c.st16a18) << c.nome;
    EXPECT_DOUBLE_EQ(doc.getValorIcmsStFcp(), c.stFcp) << c.nome;
  }
}

TEST_F(ItensDb, CamposDeProdutoDoC170) {
  struct Caso {
    std::string prod;
    std::size_t campo;
    std::string esperado;
  };
  // Field 4 takes what lies beyond 120 characters: ten letters here, nothing for a description of
  // exactly 120.
  const std::string descricao = std::string(120, 'A') + "BCDEFGHIJK";
  for (const Caso& c : {
           Caso{"<xProd>" + descricao + "</xProd>", 4, "BCDEFGHIJK"},
           Caso{"<xProd>" + std::string(120, 'A') + "</xProd>", 4, ""},
           Caso{"<qCom>2.5000</qCom>", 5, "2,50000"},
           // The quantity keeps its own digits (1,23000 when read with two).
           Caso{"<qCom>1.2345</qCom>", 5, "1,23450"},
           Caso{"<qCom>10</qCom>", 5, "10,00000"},
           Caso{"<vProd>100</vProd>", 7, "100,00"},
           Caso{"<vDesc>10</vDesc>", 8, "10"},
       }) {
    // The CST of 0 without an orig is filled up to 000. vDesc comes out as it was written, 10,
    // while vProd gains two decimals, 100,00.
    const auto r = c170(c.prod, "<ICMS><ICMS00><CST>0</CST></ICMS00></ICMS>");
    ASSERT_EQ(r.size(), 45u) << c.prod;
    EXPECT_EQ(r[c.campo - 1], c.esperado) << c.prod;
    EXPECT_EQ(r[9], "000");
    EXPECT_EQ(r[10], "5102");
  }
}

TEST_F(ItensDb, ItemDeEmitenteDoSimplesNacionalNaEntrada) {
  // CSOSN 102 on an entry is written as 090, and of fields 13 to 18 only 17 is filled. The missing
  // link does not stop the pass, but getCancelarConversaoArquivo() is true afterwards.
  const auto r = c170("<vProd>100.00</vProd>", "<ICMS><ICMSSN102><CSOSN>102</CSOSN></ICMSSN102></ICMS>", true);
  ASSERT_EQ(r.size(), 45u);
  EXPECT_EQ(r[2], "");  // no link for the supplier's product
  EXPECT_EQ(r[9], "090");
  EXPECT_EQ(faixa(r, 13, 18), (std::vector<std::string>{"", "", "", "", "0,00", ""}));
  EXPECT_TRUE(doc.getCancelarConversaoArquivo());
}

TEST_F(ItensDb, ValorIsentoDoItem) {
  documento(nota(item(1, "<cProd>P1</cProd><CFOP>5102</CFOP><vProd>100.00</vProd><vDesc>10.00</vDesc>",
                      "<ICMS><ICMS20><CST>20</CST><vBC>60.00</vBC><pICMS>18.00</pICMS><vICMS>10.80</vICMS>"
                      "</ICMS20></ICMS>"),
                 "<ICMSTot><vBC>60.00</vBC><vNF>90.00</vNF></ICMSTot>"));
  doc.processarItens(false);
  // The part of the item outside the base counts as exempt: 100.00 less 10.00 discount less 60.00
  // base is 30.00.
  EXPECT_DOUBLE_EQ(doc.getValorIsentasIcms(), 30.00);
  EXPECT_DOUBLE_EQ(doc.getValorOutrasIcms(), 0.00);
  // Every item has left the document.
  EXPECT_FALSE(doc.Documento->root().findFirst("det"));
}

TEST_F(ItensDb, DiferencialDeAliquotaDeImportados) {
  // Items not detailed for this company: only the amounts are at stake.
  doc.setEmpresaEnquadradaNoSimplesNacional(true);
  tarefa.getConfiguracoesInterligacao().setImportarDetalhamentoItens(1);
  historico("IcmsDifAlEnt", 1);
  documento(nota(item(1, "<cProd>P1</cProd><CFOP>2102</CFOP><CFOP_Orig>6102</CFOP_Orig><vProd>1000.00</vProd>",
                      "<ICMS><ICMS00><orig>1</orig><CST>00</CST><vBC>1000.00</vBC><pICMS>4.00</pICMS>"
                      "<vICMS>40.00</vICMS></ICMS00></ICMS>"),
                 "<ICMSTot><vProd>1000.00</vProd><vNF>1000.00</vNF></ICMSTot>"),
            true);
  tarefa.getParametros().setCfop(2102);
  doc.processarItens(false);
  // The figures agree with a base that includes the tax: (1000.00 - 40.00) / 0.88 = 1090.91. At
  // 12% that is 130.91, less the 40.00 on the document gives 90.91, and 90.91 / 1090.91 gives the
  // 8,33 in C100.
  EXPECT_DOUBLE_EQ(doc.getBaseCalculoIcmsDiferencialAliquota(), 1090.91);
  EXPECT_DOUBLE_EQ(doc.getValorIcmsDiferencialAliquota(), 90.91);
  EXPECT_EQ(doc.getTipoDiferencaAliquotaIcms(), cgValorApuradoExtraContaGraficaNaoCreditado);
  EXPECT_EQ(doc.getTipoApuracao(), aVencimentoNoDecimoDiaDoSegundoMesSubsequente);
  doc.gerarRegistroC100(false);
  const auto c100 = registros(doc.Arquivo, "C100")[0];
  EXPECT_EQ(faixa(c100, 46, 51), (std::vector<std::string>{"1090,91", "8,33", "90,91", "1", "1", "2"}));
  EXPECT_TRUE(doc.DetalhamentoItens.empty());
}

TEST_F(ItensDb, DocumentoCanceladoNaoAcumula) {
  documento(nota(item(1, "<cProd>P1</cProd><CFOP>5102</CFOP><vProd>100.00</vProd>",
                      "<ICMS><ICMS40><CST>40</CST></ICMS40></ICMS><ICMSUFDest><vICMSUFDest>3.00</vICMSUFDest>"
                      "</ICMSUFDest>"),
                 "<ICMSTot><vNF>100.00</vNF></ICMSTot>"));
  // The planted values show that a cancelled pass resets the amounts to zero and does not merely
  // refrain from adding.
  doc.setValorIsentasIcms(5);
  doc.setIcmsUfDestino(7);
  doc.processarItens(true);
  for (double v :
       {doc.getValorOutrasIcms(), doc.getValorIsentasIcms(), doc.getValorIcmsStFcp(), doc.getValorFcpDestino(),
        doc.getIcmsUfDestino(), doc.getIcmsUfRemetente(), doc.getValorMercadorias()})
    EXPECT_DOUBLE_EQ(v, 0);
  EXPECT_TRUE(doc.DetalhamentoItens.empty());
  // The same item processed: exempt, and its destination share summed.
  doc.processarItens(false);
  EXPECT_DOUBLE_EQ(doc.getValorIsentasIcms(), 100.00);
  EXPECT_DOUBLE_EQ(doc.getIcmsUfDestino(), 3.00);
}

TEST_F(ItensDb, ValorRateadoDoItem) {
  documento(nota(item(1, "<cProd>P1</cProd><vProd>50.00</vProd><vSeg>4.00</vSeg>", "") +
                     item(2, "<cProd>P2</cProd><vProd>150.00</vProd>", ""),
                 "<ICMSTot><vProd>200.00</vProd><vFrete>10.00</vFrete><vSeg>4.00</vSeg><vNF>214.00</vNF>"
                 "</ICMSTot>"));
  const plat::xml::Node primeiro = doc.Documento->root().findFirst("det");
  // The share follows the goods value: 10.00 * 50 / 200 = 2.50. An item's own vSeg goes before its
  // share, 4.00 and not 1.00, and the second item, which has none, gets 4.00 * 150 / 200 = 3.00.
  EXPECT_DOUBLE_EQ(doc.getValorRateadoItem(primeiro, "vFrete"), 2.50);
  EXPECT_DOUBLE_EQ(doc.getValorRateadoItem(primeiro, "vSeg"), 4.00);
  EXPECT_DOUBLE_EQ(doc.getValorRateadoItem(primeiro.nextSibling(), "vSeg"), 3.00);
  // With insurance marked as given in the items, an item without vSeg gets 0 instead of a share.
  doc.setSeguroNosItens(true);
  EXPECT_DOUBLE_EQ(doc.getValorRateadoItem(primeiro.nextSibling(), "vSeg"), 0);
  // A document without goods value shares nothing out.
  documento(nota(item(1, "<cProd>P1</cProd><vProd>0.00</vProd>", ""),
                 "<ICMSTot><vProd>0.00</vProd><vFrete>10.00</vFrete></ICMSTot>"));
  EXPECT_DOUBLE_EQ(doc.getValorRateadoItem(doc.Documento->root().findFirst("det"), "vFrete"), 0);
}

namespace {

// One VNHIS.QD entry: CFOP, history and base weight.
std::string vinculo(int32_t cfop, int32_t historico, uint16_t pesoBase) {
  // Entries are joined without separators, so each must be exactly 201 bytes, with an asterisk at
  // both ends. Numbers are little-endian at fixed offsets, the weight in two bytes at 123; bytes
  // not set stay zero.
  std::string r(201, '\0');
  r[0] = r[200] = '*';
  plat::writeLE<int32_t>(r.data() + 2, cfop);
  plat::writeLE<int32_t>(r.data() + 6, historico);
  plat::writeLE<uint16_t>(r.data() + 10, 1);
  plat::writeLE<uint16_t>(r.data() + 123, pesoBase);
  return r;
}

}  // namespace

TEST_F(ItensDb, HistoricoDoDocumentoPelosVinculosDosItens) {
  struct Caso {
    uint16_t peso1, peso2;
    int32_t historico, cfop;
  };
  const auto itens =
      item(1, "<cProd>P1</cProd><CFOP>5101</CFOP>", "") + item(2, "<cProd>P2</cProd><CFOP>5102</CFOP>", "");
  // Equal weights keep the first item's link, 5101 with history 10; a heavier second item, 6
  // against 5, wins with 5102 and 20.
  for (const Caso& c : {Caso{5, 5, 10, 5101}, Caso{5, 6, 20, 5102}}) {
    std::ofstream(grupo() / "VNHIS.QD", std::ios::binary | std::ios::trunc)
        << vinculo(5101, 10, c.peso1) + vinculo(5102, 20, c.peso2);
    // The times lie 55 and 65 seconds ahead, so the rewritten file differs in time from the former
    // one even if both are written at nearly the same instant; their sizes are equal and would not
    // show the change.
    std::filesystem::last_write_time(grupo() / "VNHIS.QD", std::filesystem::file_time_type::clock::now() +
                                                               std::chrono::seconds(c.peso1 + 10 * c.peso2));
    documento(nota(itens));
    doc.setHistorico(0);
    doc.selecionarHistoricoDocumento();
    EXPECT_EQ(doc.getHistorico(), c.historico) << c.peso1 << "/" << c.peso2;
    EXPECT_EQ(doc.getCfop(), c.cfop) << c.peso1 << "/" << c.peso2;
  }
  const plat::xml::Node primeiro = doc.Documento->root().findFirst("det");
  // The item's CFOP is preserved in CFOP_Orig, here even for the item whose link lost to the
  // heavier one.
  EXPECT_EQ(lerDecimalXml(primeiro, "CFOP_Orig", 2), "5101");

  // An item without a link keeps its CFOP and clears the document's.
  documento(nota(itens + item(3, "<cProd>P3</cProd><CFOP>5949</CFOP>", "")));
  // The links are still those of the last round, so history 20 is chosen although the document's
  // CFOP ends as 0.
  doc.selecionarHistoricoDocumento();
  EXPECT_EQ(doc.getHistorico(), 20);
  EXPECT_EQ(doc.getCfop(), 0);
  const plat::xml::Node terceiro = doc.Documento->root().findFirst("det").nextSibling().nextSibling();
  EXPECT_FALSE(terceiro.findFirst("CFOP_Orig"));
  EXPECT_EQ(lerDecimalXml(terceiro, "CFOP", 2), "5949");
}

TEST_F(ItensDb, UnidadesEProdutosDeclaradosUmaVez) {
  const std::string prod = "<cProd>P1</cProd><xProd>ARROZ</xProd><NCM>00</NCM><CFOP>6933</CFOP><uCom>un</uCom>"
                           "<vProd>10.00</vProd>";
  documento(nota(item(1, prod, "") + item(2, prod, ""), "<ICMSTot><vNF>20.00</vNF></ICMSTot>"));
  doc.processarItens(false);
  // The unit un is raised to UN and the NCM 00 filled up to eight zeros. The repeated product is
  // declared once, yet each item has its own C170.
  EXPECT_EQ(registros(doc.Unidades, "0190"), (std::vector<std::vector<std::string>>{{"0190", "UN", "UNIDADE"}}));
  const auto r0200 = registros(doc.Itens, "0200");
  ASSERT_EQ(r0200.size(), 1u);
  EXPECT_EQ(faixa(r0200[0], 1, 9),
            (std::vector<std::string>{"0200", "P1", "ARROZ", "", "", "UN", "09", "00000000", ""}));
  EXPECT_EQ(faixa(r0200[0], 18, 19), (std::vector<std::string>{"0", ""}));
  EXPECT_EQ(registros(doc.DetalhamentoItens, "C170").size(), 2u);
  // 0190, 0200 and two C170.
  EXPECT_EQ(doc.getQuantidadeRegistros(), 4);
}

TEST_F(ItensDb, ConversaoPisCofinsDoNcm) {
  // The row must be in place before processarItens looks up the NCM. Field 18 then holds table 4,
  // where the product without a row above has 0, and an item of 0 leaves field 19 blank.
  gravar(tarefa.DMInterligacoesEfqw.TBConversaoNcmTabelasPisCofins, dadosGerais(), [](QWDataSource& ds) {
    ds.SV("CodigoEsquema", 0);
    ds.SV("Ncm", "10063011");
    ds.SV("TabelaPisCofins", 4);
    ds.SV("ItemTabelaPisCofins", 0);
  });
  documento(nota(item(1, "<cProd>P1</cProd><NCM>10063011</NCM><CFOP>5102</CFOP><uCom>UN</uCom>", "")));
  doc.processarItens(false);
  const auto r0200 = registros(doc.Itens, "0200");
  ASSERT_EQ(r0200.size(), 1u);
  EXPECT_EQ(faixa(r0200[0], 18, 19), (std::vector<std::string>{"4", ""}));
}

TEST_F(ItensDb, FatorDeConversaoDaUnidadeDeEstoque) {
  const auto empresa = pastaEmpresa();
  // Both products have CX as stock unit, but the one factor row, with PosLink 1, applies to P1:
  // its UN counts 12. P2 has no factor and gets 1. The third item, P1 again and already in cx,
  // adds no 0220.
  for (const char* codigo : {"P1", "P2"})
    gravar(tarefa.DMInterligacoesEfqw.TBProdutos, empresa, [&](QWDataSource& ds) {
      ds.SV("CodigoProprio", codigo);
      ds.SV("UnEstoques", "CX");
    });
  gravar(tarefa.DMInterligacoesEfqw.TBFatorConversaoUnidades, empresa, [](QWDataSource& ds) {
    ds.SV("PosLink", 1);
    ds.SV("UnMedida", "UN");
    ds.SV("Fator", 12.0);
  });
  documento(nota(item(1, "<cProd>P1</cProd><CFOP>5102</CFOP><uCom>un</uCom>", "") +
                 item(2, "<cProd>P2</cProd><CFOP>5102</CFOP><uCom>UN</uCom>", "") +
                 item(3, "<cProd>P1</cProd><CFOP>5102</CFOP><uCom>cx</uCom>", "")));
  doc.processarItens(false);
  EXPECT_EQ(registros(doc.Itens, "0220"),
            (std::vector<std::vector<std::string>>{{"0220", "UN", "12", ""}, {"0220", "UN", "1", ""}}));
}

TEST_F(ItensDb, PartilhaDoIcmsDeSaidaCatarinense) {
  empresa("SC");
  doc.setAnoMes(202205);
  const std::string destino = "<ICMS><ICMS00><CST>00</CST></ICMS00></ICMS><ICMSUFDest><vBCUFDest>100.00</vBCUFDest>"
                              "<pICMSUFDest>17.00</pICMSUFDest><vICMSUFDest>5.00</vICMSUFDest></ICMSUFDest>";
  // Both items carry the same destination share. The nature and the observation are declared once,
  // while C195 and C197 are written per item; the document's amount is 5.00 + 5.00 = 10.00.
  documento(nota(item(1, "<cProd>A</cProd><CFOP>6108</CFOP><uCom>UN</uCom>", destino) +
                 item(2, "<cProd>B</cProd><CFOP>6108</CFOP><uCom>UN</uCom>", destino)));
  doc.processarItens(false);
  EXPECT_EQ(registros(doc.Naturezas, "0400").size(), 1u);
  EXPECT_EQ(registros(doc.Observacoes, "0460"),
            (std::vector<std::vector<std::string>>{{"0460", "DIFAL", "PARTILHA DE ICMS"}}));
  EXPECT_EQ(codigos(doc.ObservacoesLancamentos), (std::vector<std::string>{"C195", "C197", "C195", "C197"}));
  const auto c197 = registros(doc.ObservacoesLancamentos, "C197");
  EXPECT_EQ(c197[1], (std::vector<std::string>{"C197", "SC000010", "", "B", "", "", "", "", "_SPED_QW_", "100,00", "",
                                               "17,00", "", "", "5,00", ""}));
  for (const auto& c170 : registros(doc.DetalhamentoItens, "C170")) EXPECT_EQ(c170[11], "SPEDQWDIFA");
  EXPECT_DOUBLE_EQ(doc.getIcmsUfDestino(), 10.00);
}

TEST_F(ItensDb, ClassificacaoSimplesNacionalDoNcm) {
  // Two rows for one NCM, differing in ImpostoSN, give each product two _QW_0201_ records.
  for (int imposto : {3, 5})
    gravar(tarefa.DMInterligacoesEfqw.TBConversaoNcmSimplesNacional, dadosGerais(), [&](QWDataSource& ds) {
      ds.SV("CodigoEsquema", 0);
      ds.SV("Ncm", "22030000");
      ds.SV("ClassificacaoSN", 2);
      ds.SV("ClassificacaoSNIndice", "2");
      ds.SV("ImpostoSN", imposto);
      ds.SV("ImpostoSNIndice", std::to_string(imposto));
      ds.SV("TipoSN", 1);
      ds.SV("TipoSNIndice", "1");
    });
  const std::string prod = "<CFOP>5405</CFOP><NCM>22030000</NCM><uCom>UN</uCom>";
  documento(nota(item(1, "<cProd>C1</cProd><vProd>40.00</vProd>" + prod, "") +
                 item(2, "<cProd>C2</cProd><vProd>60.00</vProd>" + prod, "")));
  doc.processarItens(false);
  EXPECT_EQ(codigos(doc.Itens),
            (std::vector<std::string>{"0200", "_QW_0201_", "_QW_0201_", "0200", "_QW_0201_", "_QW_0201_"}));
  EXPECT_EQ(registros(doc.Itens, "_QW_0201_")[1], (std::vector<std::string>{"_QW_0201_", "2", "5", "1", "0", "0"}));
  // 0200 twice, C170 twice: the classification records are not counted.
  EXPECT_EQ(doc.getQuantidadeRegistros(), 5);
  // Not detailed: the first row of the NCM carries its amount.
  doc.gerarRegistrosSimplesNacional(false);
  // The 40.00 and 60.00 of the two items come together on the first row. ImpostoSN 3 and 5 appear
  // here as 2 and 4.
  EXPECT_EQ(doc.Arquivo, "|_QW_200_|1|0,00|\r\n|_QW_210_|2|2|100,00|\r\n|_QW_210_|4|2|0,00|\r\n");
  // Detailed: the activity record carries it.
  historico("SIMPLESNAC", 9);
  // Sets the total of this NCM to 100 before the second writing, so it deals with the same amount
  // as the first; now _QW_200_ takes it and both rows show 0,00.
  doc.setNcm("22030000");
  doc.obterTotalizadorNcm().setValor(100);
  doc.Arquivo.clear();
  doc.gerarRegistrosSimplesNacional(false);
  EXPECT_EQ(doc.Arquivo, "|_QW_200_|1|100,00|\r\n|_QW_210_|2|2|0,00|\r\n|_QW_210_|4|2|0,00|\r\n");
}
