// The import task's product, supplier and unit look-ups in a company folder
// of real record files; log rows in the database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "platform/xml/Xml.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/tasks/fiscal/tests/PastaSistemasDb.h"
#include "server/tasks/fiscal/tests/TDocumentoImportacaoNfeTeste.h"

namespace {

// The supplier is the emitter and the company the recipient, so tpNF 1, an exit for the supplier,
// is an entry for the company. The unit is in lower case on purpose: the unit record is expected
// as "UN".
constexpr const char* kNota = R"(<?xml version="1.0" encoding="UTF-8"?>
<nfeProc xmlns="http://www.portalfiscal.inf.br/nfe"><NFe><infNFe>
  <ide><nNF>4521</nNF><tpNF>1</tpNF></ide>
  <emit><CNPJ>11222333000181</CNPJ><xNome>MOINHO SUL LTDA</xNome><xFant>Moinho Sul</xFant>
    <enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>10</nro><xBairro>CENTRO</xBairro><cMun>4205407</cMun>
      <UF>SC</UF><CEP>88000000</CEP><cPais>1058</cPais><fone>4833334444</fone></enderEmit>
    <IE>254123456</IE></emit>
  <dest><CNPJ>99888777000166</CNPJ><xNome>PADARIA</xNome></dest>
  <det nItem="1"><prod><cProd>A-77</cProd><xProd>ARROZ BRANCO 5KG</xProd><NCM>10063011</NCM>
    <uCom>un</uCom><vProd>10.00</vProd></prod></det>
</infNFe></NFe></nfeProc>)";

// Puts the task and its document by hand into the state they have while one file is being
// converted, so that each look-up can be called alone. Tables start without files unless a test
// writes them.
class ConsultasProdutoDb : public PastaSistemasDb {
 protected:
  ConsultasProdutoDb() {
    // The desktop path of the same folder that the helpers below open directly under raiz.
    tarefa.setDiretorioExplicito("Q:\\SIS\\EFQW\\GRUPO\\1\\");
    doc.setAnoMes(202405);
    doc.Documento = std::make_unique<plat::xml::Document>(plat::xml::Document::parse(kNota));
    tarefa.getParametros().setEntrada(true);
    tarefa.getParametros().setUf("SC");
    doc.setIndicadorDoEmitente(ieTerceiros);
    doc.setInscricaoEnvolvido("11222333000181");
    // stEmpresa is a raw record. It must get its full length first, as replace() throws when the
    // offset is past the end; then only the 14 bytes of the CNPJ at offset 227 are filled.
    tarefa.stEmpresa.assign(3454, '\0');
    tarefa.stEmpresa.replace(227, 14, "99888777000166");
  }

  plat::xml::Node item() { return doc.Documento->root().findFirst("det"); }

  // The live records of a company table.
  int64_t registros(QWTable& tabela) {
    // Shares the table definition with the task but uses a data source of its own, so counting
    // does not move the task's position. As in the rest of these tests, Open(true) goes with
    // reading and Open(false) with inserting.
    QWDataSource ds("DSContar");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita((raiz.path() / "SIS" / "EFQW" / "GRUPO" / "1").string() + "/");
    ds.Open(true);
    const int64_t n = ds.CountReg();
    ds.Close();
    return n;
  }

  // Products of given own codes, written through the engine.
  void produtos(const std::vector<std::string>& codigos) {
    QWDataSource ds("DSGravar");
    ds.SetTabela(&tarefa.DMInterligacoesEfqw.TBProdutos);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita((raiz.path() / "SIS" / "EFQW" / "GRUPO" / "1").string() + "/");
    ds.SetValidarCampos(false);
    ds.Open(false);
    for (const std::string& c : codigos) {
      ds.Insert();
      ds.SV("CodigoProprio", c);
      ds.Post();
    }
    ds.Close();
  }

  // The messages of log type 10001 only, oldest first.
  std::vector<std::string> logs() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = 10001 ORDER BY id_log"))
      r.push_back(l[0].asString());
    return r;
  }

  // The order of these three members matters: the document is built on the task, and `doc` refers
  // to the inside of the document.
  TTarefaImportacaoNfe tarefa;
  // The document in hand, as the task builds one per file, and its inside.
  TDocumentoImportacaoNfe documentoNfe{tarefa};
  TDocumentoImportacaoNfeRegistros& doc = TDocumentoImportacaoNfeTeste::registros(documentoNfe);
};

}  // namespace

// On an exit the company's own code is already in the item. The missing supplier file shows that
// the supplier look-up was not even started.
TEST_F(ConsultasProdutoDb, ExitKeepsTheItemsCode) {
  tarefa.getParametros().setEntrada(false);
  EXPECT_EQ(doc.resolverCodigoProduto(item()), "A-77");
  EXPECT_FALSE(std::filesystem::exists(raiz.path() / "SIS" / "EFQW" / "GRUPO" / "1" / "FORNEC.QD"));
}

// With the setting on, one call creates the supplier, the product, its unit and the link between
// supplier code A-77 and the product. VORN1 is the first own code of an empty product table.
TEST_F(ConsultasProdutoDb, NewSupplierProductUnitAndLink) {
  tarefa.getConfiguracoesInterligacao().setImportarDocumentoSemViculoProtutoFornecedor(true);
  EXPECT_EQ(doc.resolverCodigoProduto(item()), "VORN1");
  EXPECT_FALSE(doc.getCancelarConversaoArquivo());
  EXPECT_EQ(registros(tarefa.DMFornecedores.TBFornecedores), 1);
  EXPECT_EQ(registros(tarefa.DMInterligacoesEfqw.TBProdutos), 1);
  EXPECT_EQ(registros(tarefa.DMFornecedores.TBVinculosProdutos), 1);
  EXPECT_EQ(registros(tarefa.DMInterligacoesEfqw.TBUnidadesMedidas), 1);

  QWDataSource& f = tarefa.DSFornecedores;
  // The look-up leaves DSFornecedores open on the row it found, which is what the reads below rely
  // on and why the test closes it.
  ASSERT_EQ(doc.buscarFornecedor(), 1);
  // A supplier created by the import starts with account 9999, the one record 0150 also uses when
  // it has no supplier.
  EXPECT_EQ(f.GV("CodContabil").inteiro(), 9999);
  EXPECT_EQ(f.GT("Nome"), "MOINHO SUL LTDA");
  EXPECT_EQ(f.GT("Endereco").empty(), false);
  EXPECT_EQ(f.GV("CodMunIbge").inteiro(), 4205407);
  f.Close();

  QWDataSource u("DSUn");
  u.SetTabela(&tarefa.DMInterligacoesEfqw.TBUnidadesMedidas);
  u.SetDiretorioTipo(tdsExplicito);
  u.SetPastaExplicita(tarefa.getPastaEmpresa());
  u.Open(true);
  u.First();
  EXPECT_EQ(u.GT("UnMedida"), "UN");
  EXPECT_EQ(u.GT("Descricao"), "UNIDADE");
  u.Close();

  // The link now answers, with nothing new created.
  EXPECT_EQ(doc.resolverCodigoProduto(item()), "VORN1");
  EXPECT_EQ(registros(tarefa.DMInterligacoesEfqw.TBProdutos), 1);
  EXPECT_EQ(registros(tarefa.DMFornecedores.TBVinculosProdutos), 1);
  EXPECT_TRUE(logs().empty());
}

// The setting stays off here. The empty code is paired with the cancel flag, so the caller can
// tell an abandoned document from an ordinary result.
TEST_F(ConsultasProdutoDb, WithoutTheSettingTheDocumentIsAbandoned) {
  EXPECT_EQ(doc.resolverCodigoProduto(item()), "");
  EXPECT_TRUE(doc.getCancelarConversaoArquivo());
  // The supplier look-up creates the supplier before the setting is asked.
  EXPECT_EQ(registros(tarefa.DMFornecedores.TBFornecedores), 1);
  EXPECT_EQ(registros(tarefa.DMInterligacoesEfqw.TBProdutos), 0);
  EXPECT_EQ(registros(tarefa.DMFornecedores.TBVinculosProdutos), 0);
  EXPECT_EQ(registros(tarefa.DMInterligacoesEfqw.TBUnidadesMedidas), 0);
  const auto l = logs();
  ASSERT_EQ(l.size(), 1u);
  // The message is compared whole, quotes and spacing included. Both CNPJs appear punctuated, and
  // the number comes from nNF.
  EXPECT_EQ(l[0], "N\u00e3o foi encontrado 'V\u00ednculo de Produto' Fornecedor : '11.222.333/0001-81 - C\u00f3digo "
                  "Produto : A-77 - Empresa: 99.888.777/0001-66 - Documento: 4521");
}

// From VORN41 the next candidate is 41 + 1 = VORN42, which exists, so the search goes on to
// VORN43. Taking the last code in text order would start from VORN7 and give VORN8. X1 and OUTRO
// do not have the prefix.
TEST_F(ConsultasProdutoDb, NextOwnCodeSkipsCodesPresentElsewhere) {
  // VORN42 has a lower internal number than VORN41, the highest own code.
  produtos({"X1", "VORN42", "VORN7", "VORN41", "OUTRO"});
  EXPECT_EQ(doc.proximoCodigoProprio(), "VORN43");
}

// A new product whose NCM has conversion rows gets its PIS/COFINS table and
// its Simples Nacional adjustments for the document month.
TEST_F(ConsultasProdutoDb, NewProductTakesItsConversions) {
  // The conversion tables belong to the general data folder, while the rows made from them below
  // land in the company folder.
  const std::string dadosGerais = (raiz.path() / "SIS" / "DADOSGERAIS").string() + "/";
  {
    QWDataSource ds("DSPC");
    ds.SetTabela(&tarefa.DMInterligacoesEfqw.TBConversaoNcmTabelasPisCofins);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(dadosGerais);
    ds.SetValidarCampos(false);
    ds.Open(false);
    ds.Insert();
    // A conversion row applies through its scheme and NCM together: 2 is the scheme selected
    // further down, and the NCM is the item's.
    ds.SV("CodigoEsquema", 2);
    ds.SV("Ncm", "10063011");
    ds.SV("TabelaPisCofins", 3);
    ds.SV("ItemTabelaPisCofins", 105);
    ds.Post();
    ds.Close();
    QWDataSource sn("DSSN");
    sn.SetTabela(&tarefa.DMInterligacoesEfqw.TBConversaoNcmSimplesNacional);
    sn.SetDiretorioTipo(tdsExplicito);
    sn.SetPastaExplicita(dadosGerais);
    sn.SetValidarCampos(false);
    sn.Open(false);
    // Two taxes for the same NCM, so the product must get two adjustment rows, not just the first
    // match.
    for (int imposto : {1, 3}) {
      sn.Insert();
      sn.SV("CodigoEsquema", 2);
      sn.SV("Ncm", "10063011");
      sn.SV("ClassificacaoSN", 1);
      sn.SV("ImpostoSN", imposto);
      sn.SV("ImpostoSNIndice", imposto);
      sn.Post();
    }
    sn.Close();
  }
  // Selects the scheme written above. Both conversion files are closed by now, before the task
  // opens them.
  tarefa.getConfiguracoesInterligacao().setCodigoConversaoNcmTabelas(2);
  // Called directly, so no supplier or link is needed for this test.
  EXPECT_EQ(doc.criarProduto(item()), "VORN1");

  QWDataSource pd("DSPdstb");
  pd.SetTabela(&tarefa.DMInterligacoesEfqw.TBTabelasPisCofins);
  pd.SetDiretorioTipo(tdsExplicito);
  pd.SetPastaExplicita(tarefa.getPastaEmpresa());
  pd.Open(true);
  ASSERT_EQ(pd.CountReg(), 1);
  pd.First();
  // The internal number of the first product, not its own code VORN1, ties the PIS/COFINS row to
  // it.
  EXPECT_EQ(pd.GV("CodPrdSrv").inteiro(), 1);
  // The document month as the fixture set it: year * 100 + month, 2024 * 100 + 5.
  EXPECT_EQ(pd.GV("Mes").inteiro(), 202405);
  EXPECT_EQ(pd.GV("PISCOFINSTabela").inteiro(), 3);
  EXPECT_EQ(pd.GV("PISCOFINSItemTabela").inteiro(), 105);
  pd.Close();

  QWDataSource aj("DSPsajsn");
  aj.SetTabela(&tarefa.DMInterligacoesEfqw.TBAjustesSimplesNacional);
  aj.SetDiretorioTipo(tdsExplicito);
  aj.SetPastaExplicita(tarefa.getPastaEmpresa());
  aj.Open(true);
  ASSERT_EQ(aj.CountReg(), 2);
  std::vector<std::string> impostos;
  for (aj.First(); !aj.Eof(); aj.Next()) {
    EXPECT_EQ(aj.GV("MesAno").inteiro(), 202405);
    EXPECT_EQ(aj.GT("ClassificacaoIDX"), "1");
    impostos.push_back(aj.GT("ImpostoIDX"));
  }
  EXPECT_EQ(impostos, (std::vector<std::string>{"1", "3"}));
  aj.Close();

  // The basket flag of the product follows its NCM.
  QWDataSource p("DSPrd");
  p.SetTabela(&tarefa.DMInterligacoesEfqw.TBProdutos);
  p.SetDiretorioTipo(tdsExplicito);
  p.SetPastaExplicita(tarefa.getPastaEmpresa());
  p.Open(true);
  p.First();
  EXPECT_EQ(p.GV("CestaBasica").inteiro(), 1);
  EXPECT_EQ(p.GT("Descricao"), "ARROZ BRANCO 5KG");
  p.Close();
}
