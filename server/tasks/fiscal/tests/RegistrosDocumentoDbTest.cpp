// The import text of whole documents, written by the per-document step with
// the group's links and history: counting, the document and item records
// and the shape of each record against the public layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "server/tasks/fiscal/tests/ImportacaoNfeTeste.h"

using namespace importacao_teste;

namespace {

// Runs this one-item XML and variants of it through the per-document step and checks the text left
// in doc.Arquivo. A test loads a document, sets the participant or the cancelled flag where it
// matters, and calls gerar for the whole text or gerarRegistroC100 for that record alone. Earlier
// text stays in the streams, so a test that generates again calls limparFluxos or empties Arquivo
// first. The item's base of 100.00 at 12% gives the 12.00 that the totals repeat.
std::string itemSimples(const std::string& descricao = "ARROZ") {
  return item(1,
              "<cProd>P1</cProd><cEAN>7891234567895</cEAN><xProd>" + descricao +
                  "</xProd><NCM>10063011</NCM><CFOP>6102</CFOP><uCom>un</uCom><qCom>2.5000</qCom>"
                  "<vProd>100.00</vProd>",
              "<ICMS><ICMS00><orig>0</orig><CST>00</CST><vBC>100.00</vBC><pICMS>12.00</pICMS><vICMS>12.00</vICMS>"
              "</ICMS00></ICMS><ICMSUFDest><vBCUFDest>100.00</vBCUFDest><vICMSUFDest>10.00</vICMSUFDest>"
              "</ICMSUFDest>");
}

const std::string kTotal =
    "<ICMSTot><vBC>100.00</vBC><vICMS>12.00</vICMS><vProd>100.00</vProd><vNF>100.00</vNF></ICMSTot>";

// The item's CFOP has its history in the group.
class DocumentoDb : public ImportacaoNfeDb {
 protected:
  // 6102 is the CFOP of itemSimples; the link has to match it for the item to lead to history 3.
  DocumentoDb() { vinculos({{.cfop = 6102, .historico = 3}}); }

  // The text of the document in hand, the stamp left out.
  std::string gerar(bool cancelado = false) {
    // ASSERT needs a void function, so this helper uses EXPECT: a failure is recorded and the text
    // still returned.
    EXPECT_TRUE(doc.gerarArquivoImportacao(cancelado));
    return doc.Arquivo;
  }
};

}  // namespace

TEST_F(DocumentoDb, DocumentoDeUmItemContaSeteRegistros) {
  documento(nota(itemSimples(), ""));
  tarefa.getParametros().setUf("PR");
  doc.setInscricaoEnvolvido("11222333000181");
  // A nature record stands beside them without being counted.
  const plat::xml::Document natureza =
      plat::xml::Document::parse("<det><ICMSUFDest><vICMSUFDest>1</vICMSUFDest></ICMSUFDest></det>");
  doc.gerarRegistro0400(natureza.root().findFirst("ICMSUFDest"), "SPEDQWDIFA");

  const std::string texto = gerar();
  // The history of the item's CFOP, read from the group's file.
  EXPECT_EQ(doc.getHistorico(), 3);
  QWTable& hist = tarefa.DMInterligacoesEfqw.TBHistoricos;
  // stHistorico is the raw history record. Its size is asserted first so that the read of Codigo,
  // four little-endian bytes at the field's offset, stays inside the buffer.
  ASSERT_EQ(doc.stHistorico.size(), static_cast<std::size_t>(hist.getTamanhoRegistro()));
  EXPECT_EQ(plat::readLE<int32_t>(doc.stHistorico.data() + hist.CamposDef[hist.CodCampoTabela("Codigo")].Offset), 3);
  EXPECT_TRUE(mensagens().empty());
  EXPECT_EQ(codigos(texto),
            (std::vector<std::string>{"0000", "0150", "0190", "0200", "0400", "C100", "C101", "C170", "9999"}));
  // Nine lines come out but 9999 states 7: 0400 and one more line stand outside the count. The
  // tail is ten characters long while the count has one digit.
  EXPECT_EQ(texto.substr(texto.size() - 10), "|9999|7|\r\n");
  EXPECT_EQ(registros(texto, "C101")[0], (std::vector<std::string>{"C101", "0,00", "10,00", "0,00"}));
  EXPECT_EQ(registros(texto, "0400")[0], (std::vector<std::string>{"0400", "SPEDQWDIFA", "Revenda consumidor final"}));
  // With the tax-reform totals record, which a "total" always brings.
  ImportacaoNfeDb::documento(nota(itemSimples(), kTotal));
  // Drops the first text, so the count starts over: 8 is the former 7 plus _QW_900_RTC_.
  doc.limparFluxos();
  const std::string comTotal = gerar();
  EXPECT_EQ(registros(comTotal, "_QW_900_RTC_").size(), 1u);
  EXPECT_EQ(comTotal.substr(comTotal.size() - 10), "|9999|8|\r\n");
}

TEST_F(DocumentoDb, RegistrosSeguemOsLeiautesPublicos) {
  documento(nota(itemSimples(), kTotal));
  doc.setInscricaoEnvolvido("11222333000181");
  const std::string texto = gerar();
  // Fields of the public layout (record name included) come before the
  // extension marker.
  struct Caso {
    const char* codigo;
    std::size_t publicos, total;
  };
  // The record name sits at index 0, so the index equal to the public count is the first extension
  // field: C100 has 29 public fields, 0 to 28, and the marker at 29. A field added or lost moves
  // the marker or changes the total.
  for (const Caso& c : {Caso{"C100", 29, 65}, Caso{"C170", 38, 45}, Caso{"0200", 13, 33}}) {
    const auto r = registros(texto, c.codigo);
    ASSERT_EQ(r.size(), 1u) << c.codigo;
    EXPECT_EQ(r[0].size(), c.total) << c.codigo;
    EXPECT_EQ(r[0][c.publicos], "_SPED_QW_") << c.codigo;
  }
  const auto c100 = registros(texto, "C100")[0];
  EXPECT_EQ(c100[8], "35240511222333000181550010000000771000000770");
  EXPECT_EQ(c100[9], "10052024");
  EXPECT_EQ(c100[10], "10052024");
  EXPECT_EQ(c100[1], "1");
  EXPECT_EQ(c100[3], "11222333000181");
  EXPECT_EQ(c100[5], "00");
  EXPECT_EQ(c100[11], "100,00");
  EXPECT_EQ(c100[20], "100,00");
  EXPECT_EQ(c100[21], "12,00");
  EXPECT_EQ(c100[35], "3");
  EXPECT_EQ(c100[64], "0");
}

TEST_F(DocumentoDb, QuebrasEBarrasDaDescricaoNaoCortamRegistros) {
  // The references carry CR and LF through XML parsing, which would turn a literal pair into one
  // LF. In the record each becomes a blank, the bar is dropped and the tab stays. The 120 added
  // letters make the text run over into C170 too; a bar left in either record would raise its
  // field count above 33 or 45.
  const std::string descricao = "ARROZ&#13;&#10;TIPO|1\tFARDO";
  documento(nota(itemSimples(descricao + std::string(120, 'X')), kTotal));
  const std::string texto = gerar();
  const auto r0200 = registros(texto, "0200");
  ASSERT_EQ(r0200.size(), 1u);
  EXPECT_EQ(r0200[0].size(), 33u);
  EXPECT_EQ(r0200[0][2].substr(0, 18), "ARROZ  TIPO1\tFARDO");
  const auto c170 = registros(texto, "C170");
  ASSERT_EQ(c170.size(), 1u);
  EXPECT_EQ(c170[0].size(), 45u);
}

TEST_F(DocumentoDb, DocumentoCanceladoOuSerie910) {
  struct Caso {
    bool cancelado, entrada;
    const char* serie;
  };
  // Neither kind writes a C170. The cancelled exit gets situation 02 and loses its _QW_600_ as
  // well; the entry of series 915 gets 08 and keeps it.
  for (const Caso& c : {Caso{true, false, "1"}, Caso{false, true, "915"}}) {
    ImportacaoNfeDb::documento(
        nota(itemSimples(),
             "<ICMSTot><vBC>100.00</vBC><vICMS>12.00</vICMS><vProd>100.00</vProd><vDesc>1.00</vDesc>"
             "<vNF>100.00</vNF></ICMSTot>",
             std::string("<mod>55</mod><serie>") + c.serie +
                 "</serie><nNF>77</nNF><tpNF>1</tpNF>"
                 "<dhEmi>2024-05-10T10:00:00-03:00</dhEmi>",
             "<cobr><dup><nDup>001</nDup><vDup>100.00</vDup></dup></cobr>"),
        c.entrada);
    doc.limparFluxos();
    const std::string texto = gerar(c.cancelado);
    EXPECT_TRUE(registros(texto, "C170").empty());
    EXPECT_EQ(registros(texto, "_QW_600_").empty(), c.cancelado);
    const auto c100 = registros(texto, "C100")[0];
    ASSERT_EQ(c100.size(), 65u);
    EXPECT_EQ(c100[5], c.cancelado ? "02" : "08");
    // Field numbers count from 1, hence the minus one. The totals are present in the XML, so a
    // blank means the amount is held back: field 12 reads 100,00 for an ordinary document.
    for (int campo : {12, 14, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 40, 41, 47})
      EXPECT_EQ(c100[static_cast<std::size_t>(campo - 1)], "") << campo << (c.cancelado ? " cancelado" : " S910");
    for (int campo : {44, 45, 46, 48})
      EXPECT_EQ(c100[static_cast<std::size_t>(campo - 1)], c.cancelado ? "0,00" : "") << campo;
    EXPECT_EQ(c100[12], c.cancelado ? "" : "0");
    EXPECT_EQ(c100[63], c.cancelado ? "" : "0");
    EXPECT_EQ(c100[64], c.cancelado ? "" : "0");
    // For series 915 the sum equals getValorOutrasIcms() only if the four other amounts add up to
    // zero; for the cancelled document the whole sum must be zero.
    EXPECT_DOUBLE_EQ(doc.getValorOutrasIcms() + doc.getValorIsentasIcms() + doc.getValorFcpDestino() +
                         doc.getIcmsUfDestino() + doc.getIcmsUfRemetente(),
                     c.cancelado ? 0 : doc.getValorOutrasIcms());
  }
}

TEST_F(DocumentoDb, SemIdeAvisaSemBloquear) {
  documento(nota("", "<ICMSTot><vNF>10.00</vNF></ICMSTot>", ""));
  // With ide taken out after loading, one message is added and the record still has its full 65
  // fields.
  doc.Documento->root().findFirst("ide").remove();
  doc.gerarRegistroC100(false);
  const auto c100 = registros(doc.Arquivo, "C100");
  ASSERT_EQ(c100.size(), 1u);
  EXPECT_EQ(c100[0].size(), 65u);
  EXPECT_EQ(mensagens(),
            (std::vector<std::string>{"Importa\u00e7\u00e3o NF-e|N\u00e3o encontrado o 'Ide' do Documento."}));
}

TEST_F(DocumentoDb, PastaDosArquivosDeImportacao) {
  EXPECT_EQ(tarefa.getPastaArquivosImportacao(), "Q:\\SIS\\DADOSGERAIS\\EFQW\\Arquivos_Importar\\");
}

TEST_F(DocumentoDb, ParticipanteDoExteriorPeloNome) {
  struct Caso {
    const char* inscricao;
    const char* uf;
    const char* esperado;
  };
  // A registration number wins even for EX. Without one, a foreign participant is given by name,
  // trimmed, with the state matched regardless of case; for PR the field stays blank.
  for (const Caso& c :
       {Caso{"11222333000181", "EX", "11222333000181"}, Caso{"", "ex", "IMPORTADORA GLOBAL"}, Caso{"", "PR", ""}}) {
    documento(std::string(R"(<NFe><infNFe Id="NFe1"><ide><serie>1</serie></ide><emit><UF>SP</UF></emit><dest>)") +
              "<xNome>  IMPORTADORA GLOBAL </xNome><enderDest><UF>" + c.uf + "</UF></enderDest></dest></infNFe></NFe>");
    doc.setInscricaoEnvolvido(c.inscricao);
    doc.Arquivo.clear();
    doc.gerarRegistroC100(false);
    EXPECT_EQ(registros(doc.Arquivo, "C100")[0][3], c.esperado) << c.uf;
  }
}

// The key field takes the Id only in its one form, "NFe" and 44 digits.
TEST_F(DocumentoDb, ChaveSoDeUmIdDeNFe) {
  const std::string digitos = "35240511222333000181550010000000771000000770";
  struct Caso {
    std::string id, chave;
  };
  // The wrong forms fail by length (1 or 45 digits), by a letter among the 44 characters, by a
  // character before the prefix or by the case of the prefix. None of them yields a partial key.
  for (const Caso& c : {Caso{"NFe" + digitos, digitos}, Caso{"NFe1", ""}, Caso{"nfe" + digitos, ""},
                        Caso{"NFe" + digitos + "1", ""}, Caso{"NFe" + digitos.substr(1) + "A", ""},
                        Caso{"XNFe" + digitos, ""}, Caso{"NFE" + digitos, ""}, Caso{"", ""}}) {
    documento("<NFe><infNFe Id=\"" + c.id + "\"><ide><serie>1</serie></ide></infNFe></NFe>");
    doc.Arquivo.clear();
    doc.gerarRegistroC100(false);
    EXPECT_EQ(registros(doc.Arquivo, "C100")[0][8], c.chave) << c.id;
  }
}
