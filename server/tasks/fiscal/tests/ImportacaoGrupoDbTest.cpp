// The import of a work group end to end, as the scheduler runs it: a task of
// kind 10015 made by the factory over a group of real record files (company,
// integration settings, links and history, supplier, products) and two
// NF-e files, one entry in Windows-1252 and one exit in UTF-8. The import
// files are compared byte for byte with golden files made for this test (the
// stamp texts are the test's own); VORN_GRAVAR_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/Files.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/testing/ExecucaoTeste.h"
#include "server/tasks/fiscal/SubsistemaFiscal.h"
#include "server/tasks/fiscal/tests/ImportacaoNfeTeste.h"

using namespace importacao_teste;
namespace fs = std::filesystem;

namespace {

// An entry from a supplier of PR, in Windows-1252 while declaring
// ISO-8859-1 ("AÇÚCAR" in single bytes).
const std::string kEntrada =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
    "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe>"
    "<infNFe Id=\"NFe41240511222333000181550010000045211000045215\" versao=\"4.00\">"
    "<ide><cUF>41</cUF><natOp>VENDA</natOp><mod>55</mod><serie>1</serie><nNF>4521</nNF>"
    "<dhEmi>2024-05-08T14:30:00-03:00</dhEmi><dhSaiEnt>2024-05-09T08:00:00-03:00</dhSaiEnt><tpNF>1</tpNF></ide>"
    "<emit><CNPJ>11222333000181</CNPJ><xNome>MOINHO SUL LTDA</xNome><xFant>Moinho Sul</xFant>"
    "<enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>10</nro><xBairro>CENTRO</xBairro><cMun>4106902</cMun>"
    "<UF>PR</UF><CEP>80000000</CEP><cPais>1058</cPais><fone>4133334444</fone></enderEmit>"
    "<IE>9012345678</IE></emit>"
    "<dest><CNPJ>99888777000166</CNPJ><xNome>COMERCIO MODELO LTDA</xNome>"
    "<enderDest><xLgr>AV PAULISTA</xLgr><nro>1000</nro><cMun>3550308</cMun><UF>SP</UF></enderDest>"
    "<IE>111222333444</IE></dest>"
    "<det nItem=\"1\"><prod><cProd>A-77</cProd><cEAN>SEM GTIN</cEAN><xProd>A\xC7\xDA"
    "CAR CRISTAL 5KG</xProd>"
    "<NCM>17019900</NCM><CFOP>6102</CFOP><uCom>fd</uCom><qCom>10.0000</qCom><vUnCom>25.00</vUnCom>"
    "<vProd>250.00</vProd></prod><imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><vBC>250.00</vBC>"
    "<pICMS>12.00</pICMS><vICMS>30.00</vICMS></ICMS00></ICMS></imposto></det>"
    "<total><ICMSTot><vBC>250.00</vBC><vICMS>30.00</vICMS><vProd>250.00</vProd><vNF>250.00</vNF></ICMSTot></total>"
    "<pag><detPag><indPag>1</indPag><vPag>250.00</vPag></detPag></pag>"
    "</infNFe></NFe></nfeProc>";

// An exit of the company to a consumer of SP, in UTF-8.
const std::string kSaida =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe>"
    "<infNFe Id=\"NFe35240599888777000166550010000000771000000778\" versao=\"4.00\">"
    "<ide><cUF>35</cUF><natOp>VENDA DE MERCADORIA</natOp><mod>55</mod><serie>1</serie><nNF>77</nNF>"
    "<dhEmi>2024-05-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF></ide>"
    "<emit><CNPJ>99888777000166</CNPJ><xNome>COMERCIO MODELO LTDA</xNome>"
    "<enderEmit><xLgr>AV PAULISTA</xLgr><nro>1000</nro><cMun>3550308</cMun><UF>SP</UF></enderEmit>"
    "<IE>111222333444</IE></emit>"
    "<dest><CNPJ>33444555000199</CNPJ><xNome>MERCADO BOA VISTA</xNome>"
    "<enderDest><xLgr>RUA \xC3\x81GUA BRANCA</xLgr><nro>5</nro><cMun>3509502</cMun><UF>SP</UF>"
    "<fone>5519988887777</fone></enderDest><IE>isento</IE></dest>"
    "<det nItem=\"1\"><prod><cProd>P1</cProd><cEAN>7891234567895</cEAN><xProd>FEIJ\xC3\x83O CARIOCA 1KG</xProd>"
    "<NCM>07133319</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>20.0000</qCom><vUnCom>8.50</vUnCom>"
    "<vProd>170.00</vProd></prod><imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><vBC>170.00</vBC>"
    "<pICMS>18.00</pICMS><vICMS>30.60</vICMS></ICMS00></ICMS></imposto></det>"
    "<total><ICMSTot><vBC>170.00</vBC><vICMS>30.60</vICMS><vProd>170.00</vProd><vNF>170.00</vNF></ICMSTot>"
    "</total><pag><detPag><indPag>0</indPag><vPag>170.00</vPag></detPag></pag>"
    "</infNFe></NFe></nfeProc>";

// The base constructors have already mapped drive Q:, written the stamp secrets and set the clock,
// so this fixture only adds record files and XML. The inherited tarefa merely lends its table
// definitions to gravar; the task that runs is a separate one from the factory, so what it knows
// of the company must come from disk and database.
class ImportacaoGrupoDb : public ArquivoImportacaoDb {
 protected:
  ImportacaoGrupoDb() {
    // Id 31 has to match the schedule id that the test passes to registrarExecucao.
    sql("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (31, 'Fiscal') RETURNING 1");
    // The generated .spedqw files are looked for here; the Arquivos_Importar under the company's
    // NFE folder is a different one and holds the incoming XML.
    fs::create_directories(dadosGerais() / "EFQW" / "Arquivos_Importar");
    // Codigo 1 ties this record to the folder GRUPO/1 and to the "1" in the task's company list.
    // The CNPJ is the recipient in kEntrada and the emitter in kSaida, which is what makes one an
    // entry and the other an exit, although both carry tpNF 1.
    gravar(tarefa.TBEmpresasEFQW, grupo(), [](QWDataSource& ds) {
      ds.SV("Codigo", 1);
      ds.SV("Nome", "COMERCIO MODELO LTDA");
      ds.SV("CNPJ", "99888777000166");
      ds.SV("UF", "SP");
      ds.SV("EsquemaVinculosHist", 1);
    });
    // Entries without a product link get a product of their own.
    gravar(tarefa.DMInterligacoesEfqw.TBConfigInterligacoes, dadosGerais(), [](QWDataSource& ds) {
      ds.SV("Cnpj", "99888777000166");
      ds.SV("ProdutosEntradas", 1);
    });
    // CFOP 5102 is the one in kSaida. 6102 is what the supplier wrote in kEntrada, and its link
    // gives 2102 as the entry CFOP. The highest history is 2, so the helper adds records until
    // there are two, a history's code being its record number.
    vinculos({{.cfop = 5102, .historico = 1}, {.cfop = 6102, .historico = 2, .cfopEntrada = 2102}});
    // The CNPJ equals the emitter's in kEntrada, so the supplier of that document already exists,
    // with its accounting code, before the import.
    gravar(tarefa.DMFornecedores.TBFornecedores, pastaEmpresa(), [](QWDataSource& ds) {
      ds.SV("Nome", "MOINHO SUL LTDA");
      ds.SV("Cnpj", "11222333000181");
      ds.SV("Estado", "PR");
      ds.SV("CodContabil", 2101);
    });
    // Neither document's item (A-77, P1) has this code or description, so the products file is
    // present and not empty but holds no match for them.
    gravar(tarefa.DMInterligacoesEfqw.TBProdutos, pastaEmpresa(), [](QWDataSource& ds) {
      ds.SV("CodigoProprio", "VORN1");
      ds.SV("Descricao", "FARINHA DE TRIGO");
    });
    fs::create_directories(pastaNfe() / "Arquivos_Importar");
    // Binary mode keeps the CR LF and the single bytes C7 DA exactly as written. The temporary
    // stream closes at the end of the statement, so the file is complete before the task looks for
    // it.
    std::ofstream(pastaNfe() / "Arquivos_Importar" / "entrada.xml", std::ios::binary) << kEntrada;
    // The upper-case extension is deliberate: the test expects this file to be picked up like the
    // other and to keep its name.
    std::ofstream(pastaNfe() / "Arquivos_Importar" / "saida.XML", std::ios::binary) << kSaida;
    // Without this, criarControllerPorTipo would have no creator for kind 10015. The registration
    // outlives the fixture, hence the removal in the destructor.
    criarSubsistemaFiscal()->registrarTarefas();
  }
  ~ImportacaoGrupoDb() override { removerCriadoresTarefas(); }

  fs::path pastaNfe() const { return pastaEmpresa() / "NFE"; }
};

// With the rewrite switch on, the golden file is replaced first and then read back, so the
// comparison passes by construction; only a run without the switch checks anything.
void compararComGolden(const fs::path& gerado, const std::string& nomeGolden) {
  const fs::path golden = fs::path(FISCAL_TESTS_DIR) / "golden" / nomeGolden;
  const std::string bytes = vorn_test::readText(gerado);
  // Only the exact value "1" rewrites; an unset variable, "0" or "true" leaves the golden files
  // alone.
  if (const char* gravar = std::getenv("VORN_GRAVAR_GOLDEN"); gravar != nullptr && std::string(gravar) == "1")
    std::ofstream(golden, std::ios::binary | std::ios::trunc) << bytes;
  // A failed ASSERT leaves only this helper, so the caller still goes on to compare the next file.
  ASSERT_TRUE(fs::exists(golden)) << golden;
  EXPECT_EQ(bytes, vorn_test::readText(golden)) << nomeGolden;
}

}  // namespace

TEST_F(ImportacaoGrupoDb, EntradaESaidaIguaisAosArquivosDeReferencia) {
  // The pointer is asserted before use because everything below dereferences it.
  const std::unique_ptr<TTarefaController> t = criarControllerPorTipo(10015);
  ASSERT_NE(t, nullptr);
  t->setId(7);
  t->setTipoTarefa(10015);
  t->setDescricao("Importa\u00e7\u00e3o NF-e");
  // Sigla and base name the folders under SIS, here EFQW and GRUPO, so they must agree with the
  // paths the fixture filled.
  t->getSistema().setSigla("EFQW");
  t->setBase("GRUPO");
  // A fixed time, 2024-03-15 09:05:04, keeps whatever the run takes from this clock the same on
  // each run, as a byte comparison needs.
  t->setRelogio(relogio);
  t->getListaCodigosEmpresas() = {"1"};
  // Registered before Executar, since the returned id is the key by which the run's status is read
  // afterwards.
  const int run = vorn_test::registrarExecucao(*t, 31, "Fiscal");
  t->Executar();

  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004"}));
  // nomes also returns an empty list for a folder that does not exist, so this holds whether the
  // input folder is emptied or removed.
  EXPECT_TRUE(nomes(pastaNfe() / "Arquivos_Importar").empty());
  EXPECT_EQ(nomes(pastaNfe() / "Arquivos_Processados"), (std::vector<std::string>{"entrada.xml", "saida.XML"}));
  // Checked with exists rather than nomes, because nomes could not tell a missing folder from an
  // empty one.
  EXPECT_FALSE(fs::exists(pastaNfe() / "Arquivos_Nao_Processados"));
  // The Windows-1252 entry was rewritten as UTF-8 before it was read.
  EXPECT_EQ(vorn_test::readText(pastaNfe() / "Arquivos_Processados" / "entrada.xml").substr(0, 3), "\xEF\xBB\xBF");
  const fs::path saida = dadosGerais() / "EFQW" / "Arquivos_Importar";
  // Asserted, so that the golden comparison is not tried on files that were never produced. The
  // lower number holds the entry, the higher one the exit.
  ASSERT_EQ(nomes(saida), (std::vector<std::string>{"14836880980.spedqw", "14836880981.spedqw"}));
  compararComGolden(saida / "14836880980.spedqw", "entrada.spedqw");
  compararComGolden(saida / "14836880981.spedqw", "saida.spedqw");
  EXPECT_EQ(mensagens(), std::vector<std::string>{});

  std::vector<std::string> log;
  for (const auto& l : sql("SELECT tipo_log, mensagem FROM tb_log ORDER BY id_log"))
    log.push_back(l[0].asString() + " " + l[1].asString());
  const std::string d = "10999 TTarefaImportacaoNfe::Executar - ";
  // The whole log is compared in id order, so an added, lost or reordered line fails the test.
  // Step 2 appears twice, on either side of the message that the stage has started.
  EXPECT_EQ(log, (std::vector<std::string>{
                     d + "INICIO", d + "1", d + "2", "10002 A tarefa 'Importa\u00e7\u00e3o NF-e' etapa 1 foi iniciada.",
                     d + "2", d + "3", "10002 Processando Empresa 1", d + "4",
                     "10002 A etapa 1 da tarefa 'Importa\u00e7\u00e3o NF-e' foi finalizada.", d + "FIM"}));
}
