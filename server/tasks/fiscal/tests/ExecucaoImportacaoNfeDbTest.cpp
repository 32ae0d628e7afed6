// The import task's run over a work group: the company loop, the import
// folder's files and where each one ends, and the task's registration.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/Cp1252.h"
#include "platform/files/File.h"
#include "platform/files/IoFaults.h"
#include "platform/testing/Files.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/testing/ExecucaoTeste.h"
#include "server/tasks/fiscal/SubsistemaFiscal.h"
#include "server/tasks/fiscal/TTarefaDownloadDocumentoDfe.h"
#include "server/tasks/fiscal/TTarefaDownloadDocumentosCofre.h"
#include "server/tasks/fiscal/tests/ImportacaoNfeTeste.h"

using namespace importacao_teste;
namespace fs = std::filesystem;

namespace {

class ExecucaoImportacaoNfeDb : public ArquivoImportacaoDb {
 protected:
  ExecucaoImportacaoNfeDb() {
    sql("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (31, 'Fiscal') RETURNING 1");
    tarefa.setId(7);
    tarefa.setTipoTarefa(10015);
    gravar(tarefa.DMInterligacoesEfqw.TBHistoricos, grupo(), [](QWDataSource&) {});
    fs::create_directories(dadosGerais() / "EFQW" / "Arquivos_Importar");
  }
  // A company of the group; its integration settings when `interligada`,
  // `configuracao` filling the record's settings; its link scheme.
  void empresaDoGrupo(int codigo, const std::string& cnpj, bool interligada,
                      const std::function<void(QWDataSource&)>& configuracao = {}, int esquema = 1) {
    gravar(tarefa.TBEmpresasEFQW, grupo(), [&](QWDataSource& ds) {
      ds.SV("Codigo", codigo);
      ds.SV("Nome", "EMPRESA " + std::to_string(codigo));
      ds.SV("CNPJ", cnpj);
      ds.SV("UF", "SP");
      ds.SV("EsquemaVinculosHist", esquema);
    });
    if (interligada)
      gravar(tarefa.DMInterligacoesEfqw.TBConfigInterligacoes, dadosGerais(), [&](QWDataSource& ds) {
        ds.SV("Cnpj", cnpj);
        if (configuracao) configuracao(ds);
      });
    fs::create_directories(pastaNfe(codigo) / "Arquivos_Importar");
  }
  std::vector<std::string> gerados() const { return nomes(dadosGerais() / "EFQW" / "Arquivos_Importar"); }
  fs::path pastaNfe(int codigo) const { return grupo() / std::to_string(codigo) / "NFE"; }
  void arquivo(int codigo, const std::string& nome, const std::string& texto) {
    std::ofstream(pastaNfe(codigo) / "Arquivos_Importar" / nome, std::ios::binary) << texto;
  }
  std::vector<std::string> logs(int tipo) {
    std::vector<std::string> r;
    for (const auto& l :
         sql("SELECT mensagem FROM tb_log WHERE tipo_log = " + std::to_string(tipo) + " ORDER BY id_log"))
      r.push_back(l[0].asString());
    return r;
  }
  int executar(std::vector<std::string> empresas) {
    tarefa.getListaCodigosEmpresas() = std::move(empresas);
    const int run = vorn_test::registrarExecucao(tarefa, 31, "Fiscal");
    tarefa.Executar();
    return run;
  }
  // Companies 1 and 2 of the group, one document each; company 1's processed
  // folder cannot be made (a file holds its name).
  void duasEmpresasAPrimeiraSemPastaDeProcessados();
};

// A document of the company (emitter 99888777000166) with one item of CFOP
// `cfop` and product P1, of type `tpNF`.
std::string notaPropria(const std::string& cfop = "5102", const std::string& tpNF = "1") {
  const std::string prod = "<cProd>P1</cProd><xProd>ARROZ</xProd><NCM>10063011</NCM>" +
                           (cfop.empty() ? std::string() : "<CFOP>" + cfop + "</CFOP>") +
                           "<uCom>UN</uCom><qCom>1.0000</qCom><vProd>10.00</vProd>";
  return nota(
      item(1, prod, "<ICMS><ICMS00><CST>00</CST></ICMS00></ICMS>") +
          item(2, prod, "<ICMS><ICMS00><CST>00</CST></ICMS00></ICMS>"),
      "<ICMSTot><vProd>20.00</vProd><vNF>20.00</vNF></ICMSTot>",
      "<mod>55</mod><serie>1</serie><nNF>77</nNF><tpNF>" + tpNF + "</tpNF><dhEmi>2024-05-10T10:00:00-03:00</dhEmi>");
}

// The same document of another company of the group.
std::string notaDaEmpresa(const std::string& cnpj) {
  std::string xml = notaPropria();
  for (std::size_t p; (p = xml.find("99888777000166")) != std::string::npos;) xml.replace(p, 14, cnpj);
  return xml;
}

void ExecucaoImportacaoNfeDb::duasEmpresasAPrimeiraSemPastaDeProcessados() {
  empresaDoGrupo(1, "99888777000101", true);
  empresaDoGrupo(2, "99888777000102", true);
  arquivo(1, "a.xml", notaDaEmpresa("99888777000101"));
  arquivo(2, "b.xml", notaDaEmpresa("99888777000102"));
  std::ofstream(pastaNfe(1) / "Arquivos_Processados") << "x";
}

// The history field of an import file's C100 (the first behind the
// extension marker).
std::string historicoC100(const std::string& texto) {
  const auto c100 = registros(texto, "C100");
  if (c100.size() != 1) return "?";
  const auto marca = std::find(c100[0].begin(), c100[0].end(), "_SPED_QW_");
  return marca == c100[0].end() || marca + 1 == c100[0].end() ? "?" : *(marca + 1);
}

// A document of another emitter: an entry when tpNF is 0.
std::string notaDeTerceiro(const std::string& tpNF) {
  std::string xml = nota(item(1, "<cProd>P1</cProd><CFOP>5102</CFOP><vProd>1.00</vProd>", ""),
                         "<ICMSTot><vProd>1.00</vProd><vNF>1.00</vNF></ICMSTot>",
                         "<tpNF>" + tpNF + "</tpNF><dhEmi>2024-05-10T10:00:00-03:00</dhEmi>");
  const std::string emitente = "<CNPJ>99888777000166</CNPJ><xNome>EMITENTE</xNome>";
  xml.replace(xml.find(emitente), emitente.size(), "<CNPJ>55444333000122</CNPJ><xNome>OUTRO</xNome>");
  return xml;
}

// A document of the company numbered `numero`, one item per CFOP given.
std::string notaComCfops(int numero, const std::vector<std::string>& cfops) {
  std::string itens;
  int n = 0;
  for (const std::string& cfop : cfops)
    itens += item(++n,
                  "<cProd>P1</cProd><xProd>ARROZ</xProd><NCM>10063011</NCM><CFOP>" + cfop +
                      "</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vProd>10.00</vProd>",
                  "<ICMS><ICMS00><CST>00</CST></ICMS00></ICMS>");
  const std::string total = std::to_string(10 * n) + ".00";
  return nota(itens, "<ICMSTot><vProd>" + total + "</vProd><vNF>" + total + "</vNF></ICMSTot>",
              "<mod>55</mod><serie>1</serie><nNF>" + std::to_string(numero) +
                  "</nNF><tpNF>1</tpNF><dhEmi>2024-05-10T10:00:00-03:00</dhEmi>");
}

// A company whose settings split documents by CFOP and three documents of
// 2, 1 and 2 import files, put back in the import folder as often as asked
// with nothing published or processed left; in Windows-1252 (so rewritten as
// UTF-8 by the import) when asked.
class PublicacaoImportacaoNfeDb : public ExecucaoImportacaoNfeDb {
 protected:
  PublicacaoImportacaoNfeDb() {
    vinculos({{.cfop = 5102, .historico = 1}, {.cfop = 5405, .historico = 1}});
    empresaDoGrupo(1, "99888777000166", true, [](QWDataSource& ds) { ds.SV("DesmembrarPorCfop", 1); });
  }
  const std::vector<std::pair<std::string, std::string>> documentos = {{"a.xml", notaComCfops(1, {"5102", "5405"})},
                                                                       {"b.xml", notaComCfops(2, {"5102"})},
                                                                       {"c.xml", notaComCfops(3, {"5405", "5102"})}};
  fs::path saida() const { return dadosGerais() / "EFQW" / "Arquivos_Importar"; }
  fs::path processados() const { return pastaNfe(1) / "Arquivos_Processados"; }
  bool emWindows1252 = false;
  // The source as the import folder receives it, and as the import rewrites
  // it when it is not UTF-8.
  std::string fonte(const std::string& xml) const {
    if (!emWindows1252) return xml;
    std::string texto = xml;
    texto.replace(texto.find("<xNome>EMITENTE</xNome>"), 23, "<xNome>EMITENTE A\xC7\xC3O</xNome>");
    return texto;
  }
  std::string reescrita(const std::string& xml) const {
    return emWindows1252 ? "\xEF\xBB\xBF" + plat::cp1252::toUtf8(fonte(xml)) : xml;
  }
  void preparar() {
    for (const fs::path& p :
         {saida(), pastaNfe(1) / "Arquivos_Importar", processados(), pastaNfe(1) / "Arquivos_Nao_Processados"})
      for (const std::string& n : nomes(p)) fs::remove(p / n);
    for (const auto& [nome, xml] : documentos) arquivo(1, nome, fonte(xml));
  }
  // Every source where the import left it holds the document whole: as it
  // came or as its rewrite.
  void conferirFontes(const std::string& caso) const {
    for (const auto& [nome, xml] : documentos)
      for (const fs::path& p : {pastaNfe(1) / "Arquivos_Importar" / nome, processados() / nome})
        if (fs::exists(p)) {
          const std::string texto = vorn_test::readText(p);
          EXPECT_TRUE(texto == reescrita(xml) || (texto == fonte(xml) && p.parent_path() != processados()))
              << caso << ": " << p;
        }
  }
  // The published texts (names without the leading dot of waiting files),
  // sorted.
  std::vector<std::string> publicados() const {
    std::vector<std::string> r;
    for (const std::string& n : nomes(saida()))
      if (n[0] != '.') r.push_back(vorn_test::readText(saida() / n));
    std::sort(r.begin(), r.end());
    return r;
  }
  std::size_t esperando() const {
    const std::vector<std::string> n = nomes(saida());
    return static_cast<std::size_t>(
        std::count_if(n.begin(), n.end(), [](const std::string& x) { return x[0] == '.'; }));
  }
  // The document number of an import file.
  static std::string numero(const std::string& texto) {
    const auto c100 = registros(texto, "C100");
    return c100.empty() ? "?" : c100[0][7];
  }
  // A clean run's texts per document number.
  std::map<std::string, std::vector<std::string>> completos;
  void importarSemFalhas() {
    completos.clear();
    preparar();
    ASSERT_EQ(vorn_test::statusExecucao(executar({"1"})), (std::vector<std::string>{"1/10004"}));
    for (const std::string& t : publicados()) completos[numero(t)].push_back(t);
    ASSERT_EQ(completos.size(), 3u);
    ASSERT_EQ(publicados().size(), 5u);
  }
  // After the next run without faults: every document imported once.
  void conferirImportadosUmaVez(const std::string& caso) {
    EXPECT_EQ(vorn_test::statusExecucao(executar({"1"})), (std::vector<std::string>{"1/10004"})) << caso;
    std::vector<std::string> todos;
    for (const auto& [n, textos] : completos) todos.insert(todos.end(), textos.begin(), textos.end());
    std::sort(todos.begin(), todos.end());
    EXPECT_EQ(publicados(), todos) << caso;
    EXPECT_EQ(esperando(), 0u) << caso;
    EXPECT_EQ(nomes(processados()), (std::vector<std::string>{"a.xml", "b.xml", "c.xml"})) << caso;
    EXPECT_TRUE(nomes(pastaNfe(1) / "Arquivos_Importar").empty()) << caso;
    for (const auto& [nome, xml] : documentos)
      EXPECT_EQ(vorn_test::readText(processados() / nome), reescrita(xml)) << caso << ": " << nome;
  }
};

}  // namespace

TEST(SubsistemaFiscal, RegistraAsTarefasFiscais) {
  criarSubsistemaFiscal()->registrarTarefas();
  const std::vector<TipoTarefa> tipos = getTiposTarefaRegistrados();
  for (TipoTarefa tipo : {10015, 10017, 10031})
    EXPECT_NE(std::find(tipos.begin(), tipos.end(), tipo), tipos.end()) << tipo;
  const std::unique_ptr<TTarefaController> importacao = criarControllerPorTipo(10015);
  EXPECT_NE(dynamic_cast<TTarefaImportacaoNfe*>(importacao.get()), nullptr);
  const std::unique_ptr<TTarefaController> cofre = criarControllerPorTipo(10017);
  EXPECT_NE(dynamic_cast<TTarefaDownloadDocumentosCofre*>(cofre.get()), nullptr);
  const std::unique_ptr<TTarefaController> dfe = criarControllerPorTipo(10031);
  EXPECT_NE(dynamic_cast<TTarefaDownloadDocumentoDfe*>(dfe.get()), nullptr);
  // The four options of the vault task, off until the stored task sets them.
  for (const char* opcao : {"checkNFE", "checkCTE", "checkNFCE", "checkNFSE"})
    EXPECT_TRUE(cofre->getCampoFormularioPorNome(opcao).getValores().empty()) << opcao;
  removerCriadoresTarefas();
}

TEST_F(ExecucaoImportacaoNfeDb, GrupoInvalidoNaoTocaPastaAlguma) {
  const std::vector<std::string> antes = nomes(grupo().parent_path());
  tarefa.setBase("../x");
  const int run = executar({"1", "2"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005", "2/10001"}));
  const std::vector<std::string> m = mensagens();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].find("Grupo inv\u00e1lido: ../x"), std::string::npos);
  EXPECT_EQ(nomes(grupo().parent_path()), antes);
}

TEST_F(ExecucaoImportacaoNfeDb, CadaArquivoTerminaNaSuaPasta) {
  empresaDoGrupo(1, "99888777000166", true);
  empresaDoGrupo(2, "11111111000191", false);
  arquivo(1, "a.xml",
          nota(item(1,
                    "<cProd>P1</cProd><xProd>ARROZ</xProd><CFOP>5102</CFOP><uCom>UN</uCom>"
                    "<qCom>1.0000</qCom><vProd>10.00</vProd>",
                    "<ICMS><ICMS00><CST>00</CST></ICMS00></ICMS>"),
               "<ICMSTot><vProd>10.00</vProd><vNF>10.00</vNF></ICMSTot>"));
  arquivo(1, "b.XML", notaDeTerceiro("0"));
  arquivo(1, "c.xml", "<nfeProc><NFe>");
  arquivo(1, "e.txt", "x");
  fs::create_directories(pastaNfe(1) / "Arquivos_Importar" / "d.xml");
  arquivo(2, "x.xml", nota(""));

  const int run = executar({"1", "2"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004", "2/10004"}));
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Importar"), (std::vector<std::string>{"d.xml", "e.txt"}));
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Processados"), (std::vector<std::string>{"a.xml"}));
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Nao_Processados"), (std::vector<std::string>{"b.XML", "c.xml"}));
  // The company without settings keeps its files.
  EXPECT_EQ(nomes(pastaNfe(2) / "Arquivos_Importar"), (std::vector<std::string>{"x.xml"}));

  const std::vector<std::string> gerados = nomes(dadosGerais() / "EFQW" / "Arquivos_Importar");
  ASSERT_EQ(gerados, (std::vector<std::string>{"14836880980.spedqw"}));
  const std::string texto = vorn_test::readText(dadosGerais() / "EFQW" / "Arquivos_Importar" / gerados[0]);
  EXPECT_EQ(texto.substr(0, 6), "|0000|");
  EXPECT_NE(texto.find("|C170|"), std::string::npos);

  // The malformed file's error line, with the engine's company folder.
  std::vector<std::string> erros;
  for (const std::string& l : logs(10001))
    if (l.rfind("Arquivo ", 0) == 0) erros.push_back(l);
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_EQ(erros[0].rfind("Arquivo \"Q:\\SIS\\EFQW\\GRUPO\\1\\NFE\\Arquivos_Importar\\c.xml\" n\u00e3o pode ser "
                           "convertido.\nDiret\u00f3rio " +
                               pastaEmpresa().string() + "/\nMensagem: \nXML inv\u00e1lido",
                           0),
            0u)
      << erros[0];
  const std::vector<std::string> m = mensagens();
  EXPECT_TRUE(std::any_of(m.begin(), m.end(), [](const std::string& s) {
    return s.find("n\u00e3o configurada para interliga\u00e7\u00e3o") != std::string::npos;
  }));
  const std::vector<std::string> avisos = logs(10002);
  EXPECT_NE(std::find(avisos.begin(), avisos.end(), "Processando Empresa 1"), avisos.end());
  EXPECT_NE(std::find(avisos.begin(), avisos.end(), "Processando Empresa 2"), avisos.end());
}

TEST_F(ExecucaoImportacaoNfeDb, ArquivoCanceladoSemRegistrosDeCobranca) {
  empresaDoGrupo(1, "99888777000166", true);
  const std::string xml =
      nota(item(1,
                "<cProd>P1</cProd><xProd>ARROZ</xProd><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
                "<vProd>10.00</vProd>",
                "<ICMS><ICMS00><CST>00</CST></ICMS00></ICMS>"),
           "<ICMSTot><vProd>10.00</vProd><vNF>10.00</vNF></ICMSTot>",
           "<mod>55</mod><serie>1</serie><nNF>77</nNF><tpNF>1</tpNF><dhEmi>2024-05-10T10:00:00-03:00</dhEmi>",
           "<cobr><fat><nFat>1</nFat><vLiq>10.00</vLiq></fat><dup><nDup>001</nDup><dVenc>2024-06-10</dVenc>"
           "<vDup>10.00</vDup></dup></cobr>");
  // Byte order of the names: the cancelled file comes first.
  arquivo(1, "NOTA_CANCELADA.xml", xml);
  arquivo(1, "a.xml", xml);
  const int run = executar({"1"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004"}));
  const fs::path saida = dadosGerais() / "EFQW" / "Arquivos_Importar";
  ASSERT_EQ(nomes(saida), (std::vector<std::string>{"14836880980.spedqw", "14836880981.spedqw"}));
  const std::string cancelado = vorn_test::readText(saida / "14836880980.spedqw");
  const std::string normal = vorn_test::readText(saida / "14836880981.spedqw");
  for (const char* registro : {"_QW_600_", "_QW_610_"}) {
    EXPECT_EQ(registros(cancelado, registro).size(), 0u) << registro;
    EXPECT_EQ(registros(normal, registro).size(), 1u) << registro;
  }
  for (const char* registro : {"_QW_200_", "_QW_210_"}) EXPECT_EQ(registros(cancelado, registro).size(), 0u);
  EXPECT_EQ(registros(cancelado, "C100")[0][5], "02");
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Processados"), (std::vector<std::string>{"NOTA_CANCELADA.xml", "a.xml"}));
}

// A stop requested while the first company runs (here by the database, the
// moment its row turns to running) is seen only after that company: all its
// files are imported, and the second company is left waiting.
TEST_F(ExecucaoImportacaoNfeDb, ParadaSoEntreEmpresas) {
  sql("CREATE FUNCTION parar_no_inicio() RETURNS trigger AS $$ BEGIN "
      "IF NEW.cod_empresa = 1 AND NEW.id_status = 10002 THEN "
      "UPDATE tb_agendamento_execucao SET parar_execucao = true "
      "WHERE id_agendamento_execucao = NEW.id_agendamento_execucao; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
  sql("CREATE TRIGGER parar_no_inicio AFTER UPDATE ON tb_tarefa_execucao FOR EACH ROW "
      "EXECUTE FUNCTION parar_no_inicio()");
  vinculos({{.cfop = 5102, .historico = 1}});
  empresaDoGrupo(1, "99888777000166", true);
  empresaDoGrupo(2, "11111111000191", true);
  arquivo(1, "a.xml", notaPropria());
  arquivo(1, "b.xml", notaPropria());
  arquivo(2, "c.xml", notaPropria());

  const int run = executar({"1", "2"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004", "2/10001"}));
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Processados"), (std::vector<std::string>{"a.xml", "b.xml"}));
  EXPECT_EQ(gerados(), (std::vector<std::string>{"14836880980.spedqw", "14836880981.spedqw"}));
  EXPECT_EQ(nomes(pastaNfe(2) / "Arquivos_Importar"), (std::vector<std::string>{"c.xml"}));
  const std::vector<std::string> avisos = logs(10002);
  EXPECT_EQ(std::find(avisos.begin(), avisos.end(), "Processando Empresa 2"), avisos.end());
}

// Documents whose conversion gives no import file end in the not-processed
// folder, and nothing is written for them: one abandoned for a product
// without a link, a split whose items have no CFOP, an operation the
// settings exclude.
TEST_F(ExecucaoImportacaoNfeDb, SemArquivoDeImportacaoONaoProcessado) {
  struct Caso {
    const char* nome;
    std::function<void(QWDataSource&)> configuracao;
    std::string xml;
    std::string erro;  // the start of the one error log line, or none
  };
  const std::vector<Caso> casos = {
      {"abandonado",
       {},
       notaDeTerceiro("1"),
       "N\u00e3o foi encontrado 'V\u00ednculo de Produto' Fornecedor : '55.444.333/0001-22 - C\u00f3digo "
       "Produto : P1"},
      {"sem CFOP", [](QWDataSource& ds) { ds.SV("DesmembrarPorCfop", 1); }, notaPropria(""), ""},
      // Operation 1: entries only (a byte inside the record's filler).
      {"operacao excluida", [](QWDataSource& ds) { ds.SV("Espaco", std::string("\x01\x01\x01\x01")); }, notaPropria(),
       ""},
  };
  vinculos({{.cfop = 5102, .historico = 1}});
  int codigo = 0;
  for (const Caso& c : casos) {
    ++codigo;
    const std::string cnpj = "9988877700" + std::to_string(1000 + codigo);
    std::string xml = c.xml;
    for (std::size_t p; (p = xml.find("99888777000166")) != std::string::npos;) xml.replace(p, 14, cnpj);
    empresaDoGrupo(codigo, cnpj, true, c.configuracao);
    arquivo(codigo, "n.xml", xml);
  }
  const int run = executar({"1", "2", "3"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004", "2/10004", "3/10004"}));
  EXPECT_TRUE(gerados().empty());
  std::vector<std::string> erros;
  for (const std::string& l : logs(10001)) erros.push_back(l);
  codigo = 0;
  for (const Caso& c : casos) {
    ++codigo;
    EXPECT_TRUE(nomes(pastaNfe(codigo) / "Arquivos_Importar").empty()) << c.nome;
    EXPECT_EQ(nomes(pastaNfe(codigo) / "Arquivos_Nao_Processados"), (std::vector<std::string>{"n.xml"})) << c.nome;
    EXPECT_FALSE(fs::exists(pastaNfe(codigo) / "Arquivos_Processados")) << c.nome;
  }
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_EQ(erros[0].rfind(casos[0].erro, 0), 0u) << erros[0];
  EXPECT_EQ(mensagens(), std::vector<std::string>{});
}

// A tpNF 0 document emitted by the company itself is its own entry: it is
// imported, the recipient being the participant.
TEST_F(ExecucaoImportacaoNfeDb, EntradaEmitidaPelaPropriaEmpresa) {
  vinculos({{.cfop = 5102, .historico = 1}});
  empresaDoGrupo(1, "99888777000166", true, [](QWDataSource& ds) { ds.SV("ProdutosEntradas", 1); });
  arquivo(1, "e.xml", notaPropria("5102", "0"));
  const int run = executar({"1"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004"}));
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Processados"), (std::vector<std::string>{"e.xml"}));
  ASSERT_EQ(gerados(), (std::vector<std::string>{"14836880980.spedqw"}));
  const std::string texto = vorn_test::readText(dadosGerais() / "EFQW" / "Arquivos_Importar" / "14836880980.spedqw");
  const auto c100 = registros(texto, "C100");
  ASSERT_EQ(c100.size(), 1u);
  EXPECT_EQ(c100[0][1], "0");  // an entry
  EXPECT_EQ(c100[0][2], "0");  // of the company's own issue
  EXPECT_EQ(c100[0][3], "11222333000181");
  EXPECT_EQ(registros(texto, "0000")[0][6], "99888777000166");
  const auto r0150 = registros(texto, "0150");
  ASSERT_EQ(r0150.size(), 1u);
  EXPECT_EQ(r0150[0][1], "11222333000181");
  EXPECT_EQ(mensagens(), std::vector<std::string>{});
}

// Three companies of one run with link schemes 1, 2 (no entries in the file)
// and 1: the third finds its history as the first did.
TEST_F(ExecucaoImportacaoNfeDb, EsquemaSemVinculosEntreEmpresasDoMesmoEsquema) {
  vinculos({{.cfop = 5102, .historico = 42, .esquema = 1}});
  const std::vector<std::string> cnpjs = {"99888777000101", "99888777000102", "99888777000103"};
  for (int codigo = 1; codigo <= 3; ++codigo) {
    empresaDoGrupo(codigo, cnpjs[codigo - 1], true, {}, codigo == 2 ? 2 : 1);
    arquivo(codigo, "n.xml", notaDaEmpresa(cnpjs[codigo - 1]));
  }
  const int run = executar({"1", "2", "3"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004", "2/10004", "3/10004"}));
  const fs::path saida = dadosGerais() / "EFQW" / "Arquivos_Importar";
  ASSERT_EQ(gerados(), (std::vector<std::string>{"14836880980.spedqw", "14836880981.spedqw", "14836880982.spedqw"}));
  EXPECT_EQ(historicoC100(vorn_test::readText(saida / "14836880980.spedqw")), "42");
  EXPECT_EQ(historicoC100(vorn_test::readText(saida / "14836880981.spedqw")), "0");
  EXPECT_EQ(historicoC100(vorn_test::readText(saida / "14836880982.spedqw")), "42");
  // Only the company of scheme 2 is told its CFOP has no link.
  const auto avisadas = sql("SELECT DISTINCT nome_empresa FROM tb_mensagens");
  ASSERT_EQ(avisadas.size(), 1u);
  EXPECT_EQ(avisadas[0][0].asString(), "EMPRESA 2");
}

// A company whose processed folder cannot be made (a file holds its name)
// ends failed with an error line naming it, its file stays to be imported
// and nothing is published for it; the next company runs as usual.
TEST_F(ExecucaoImportacaoNfeDb, EmpresaComFalhaNaPastaTerminaComErroEASeguinteSegue) {
  vinculos({{.cfop = 5102, .historico = 1}});
  duasEmpresasAPrimeiraSemPastaDeProcessados();

  const int run = executar({"1", "2"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005", "2/10004"}));
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Importar"), (std::vector<std::string>{"a.xml"}));
  EXPECT_EQ(nomes(pastaNfe(2) / "Arquivos_Processados"), (std::vector<std::string>{"b.xml"}));
  ASSERT_EQ(gerados(), (std::vector<std::string>{"14836880980.spedqw"}));
  EXPECT_EQ(registros(vorn_test::readText(dadosGerais() / "EFQW" / "Arquivos_Importar" / gerados()[0]), "0000")[0][6],
            "99888777000102");
  EXPECT_EQ(logs(10001),
            (std::vector<std::string>{
                " Problemas na execu\u00e7\u00e3o da etapa 1 de 2 referente a tarefa '7 - Importa\u00e7\u00e3o NF-e.\n"
                "Empresa 1\nMensagem: \nN\u00e3o foi poss\u00edvel criar a pasta: "
                "'Q:\\SIS\\EFQW\\GRUPO\\1\\NFE\\Arquivos_Processados\\'."}));
  // Both companies reach the end of their step.
  const std::vector<std::string> avisos = logs(10002);
  EXPECT_EQ(std::count_if(avisos.begin(), avisos.end(),
                          [](const std::string& a) { return a.find("foi finalizada") != std::string::npos; }),
            2);
}

// The systems folder is asked of the database once per run, not at every
// look-up; the next run asks again.
TEST_F(ExecucaoImportacaoNfeDb, PastaDosSistemasLidaUmaVezPorExecucao) {
  EXPECT_EQ(tarefa.getPastaArquivosImportacao(), "Q:\\SIS\\DADOSGERAIS\\EFQW\\Arquivos_Importar\\");
  EXPECT_EQ(tarefa.getPastaDadosGerais(), dadosGerais().string() + "/");
  sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'Q:\\OUTRA' RETURNING 1");
  EXPECT_EQ(tarefa.getPastaArquivosImportacao(), "Q:\\SIS\\DADOSGERAIS\\EFQW\\Arquivos_Importar\\");
  EXPECT_EQ(tarefa.getPastaDadosGerais(), dadosGerais().string() + "/");
  executar({});
  EXPECT_EQ(tarefa.getPastaArquivosImportacao(), "Q:\\OUTRA\\DADOSGERAIS\\EFQW\\Arquivos_Importar\\");
}

// The tables the look-ups keep open for a company's documents are let go
// when the company ends, the failed one too: afterwards another program can
// write them at once.
TEST_F(ExecucaoImportacaoNfeDb, TabelasDasConsultasLiberadasAoFimDeCadaEmpresa) {
  vinculos({{.cfop = 5102, .historico = 1}});
  gravar(tarefa.DMInterligacoesEfqw.TBConversaoNcmTabelasPisCofins, dadosGerais(), [](QWDataSource& ds) {
    ds.SV("Ncm", "10063011");
    ds.SV("TabelaPisCofins", 1);
  });
  gravar(tarefa.DMInterligacoesEfqw.TBConversaoNcmSimplesNacional, dadosGerais(), [](QWDataSource& ds) {
    ds.SV("Ncm", "10063011");
    ds.SV("ClassificacaoSN", 1);
  });
  duasEmpresasAPrimeiraSemPastaDeProcessados();

  const int run = executar({"1", "2"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005", "2/10004"}));
  ASSERT_EQ(gerados().size(), 1u);
  for (const fs::path& p : {dadosGerais() / "CONVNCMT.QD", dadosGerais() / "CONVNCMS.QD", grupo() / "HIST.QD"}) {
    plat::File f;
    EXPECT_EQ(f.open(p.string(), plat::FileAccess::ReadWrite, plat::FileShare::DenyNone), plat::OpenStatus::Ok) << p;
  }
}

// Documents with a value that is no NF-e decimal, or without a part the
// records need, are not converted: each has its error line naming the file
// and the element, ends in the not-processed folder and publishes nothing;
// a sound document beside them is imported.
TEST_F(ExecucaoImportacaoNfeDb, DocumentoComValorInvalidoOuSemParteObrigatoriaNaoProcessado) {
  vinculos({{.cfop = 5102, .historico = 1}});
  empresaDoGrupo(1, "99888777000166", true);
  const auto trocar = [](std::string xml, const std::string& de, const std::string& para) {
    const std::size_t p = xml.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    return p == std::string::npos ? xml : xml.replace(p, de.size(), para);
  };
  const auto sem = [](std::string xml, const std::string& nome) {
    const std::size_t inicio = xml.find("<" + nome + ">"), fim = xml.find("</" + nome + ">");
    EXPECT_NE(fim, std::string::npos) << nome;
    return xml.erase(inicio, fim + nome.size() + 3 - inicio);
  };
  const std::string boa = notaPropria();
  const std::string semDeclaracao = boa.substr(boa.find("?>") + 2);
  struct Caso {
    std::string arquivo, xml, elemento;
  };
  const std::vector<Caso> casos = {
      {"a_exp.xml", trocar(boa, "<vProd>10.00</vProd>", "<vProd>1e309</vProd>"), "vProd"},
      {"b_nan.xml", trocar(boa, "<vProd>10.00</vProd>", "<vProd>NaN</vProd>"), "vProd"},
      {"c_inf.xml", trocar(boa, "<qCom>1.0000</qCom>", "<qCom>INF</qCom>"), "qCom"},
      {"d_negativo.xml", trocar(boa, "<vProd>10.00</vProd>", "<vProd>-10.00</vProd>"), "vProd"},
      {"e_hexa.xml", trocar(boa, "<vProd>10.00</vProd>", "<vProd>0x10</vProd>"), "vProd"},
      {"f_brancos.xml", trocar(boa, "<vNF>20.00</vNF>", "<vNF> 10.00 </vNF>"), "vNF"},
      {"g_longo.xml", trocar(boa, "<vProd>10.00</vProd>", "<vProd>" + std::string(400, '9') + "</vProd>"), "vProd"},
      {"h_sem_ide.xml", sem(boa, "ide"), "ide"},
      {"i_sem_dhEmi.xml", sem(boa, "dhEmi"), "dhEmi"},
      {"j_sem_total.xml", sem(boa, "total"), "total"},
      {"k_html.xml", "<html><body>" + semDeclaracao + "</body></html>", "html"},
  };
  for (const Caso& c : casos) arquivo(1, c.arquivo, c.xml);
  arquivo(1, "z_boa.xml", boa);

  const int run = executar({"1"});
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10004"}));
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Processados"), (std::vector<std::string>{"z_boa.xml"}));
  std::vector<std::string> recusados;
  for (const Caso& c : casos) recusados.push_back(c.arquivo);
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Nao_Processados"), recusados);
  ASSERT_EQ(gerados(), (std::vector<std::string>{"14836880980.spedqw"}));
  EXPECT_EQ(
      registros(vorn_test::readText(dadosGerais() / "EFQW" / "Arquivos_Importar" / "14836880980.spedqw"), "C170")[0][6],
      "10,00");

  const std::vector<std::string> erros = logs(10001);
  ASSERT_EQ(erros.size(), casos.size());
  for (std::size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ(erros[i].rfind("Arquivo \"Q:\\SIS\\EFQW\\GRUPO\\1\\NFE\\Arquivos_Importar\\" + casos[i].arquivo +
                                 "\" n\u00e3o pode ser convertido.",
                             0),
              0u)
        << erros[i];
    EXPECT_NE(erros[i].find("'" + casos[i].elemento + "'"), std::string::npos) << erros[i];
  }
}

// Each write, sync and rename of the publication failing in turn, with the
// three documents in one batch and in a batch each (whose publication runs
// beside the next one's conversion), in UTF-8 and in Windows-1252 (whose
// rewrites as UTF-8 are written, synced and put in place with the batch):
// the run ends failed with its error line, no file under a published name is
// partial or published twice, every source is whole (as it came or
// rewritten), and the next run imports every document exactly once.
TEST_F(PublicacaoImportacaoNfeDb, FalhaDeGravacaoSincronizacaoOuRenomeacaoNaoPerdeNemRepete) {
  using plat::io::Op;
  struct Falha {
    Op op;
    int erro;
    const char* nome;
    uint64_t chamadas = 0;
  };
  for (const bool windows1252 : {false, true})
    for (const std::size_t porLote : {std::size_t{256}, std::size_t{1}}) {
      emWindows1252 = windows1252;
      tarefa.setDocumentosPorLote(porLote);
      std::vector<Falha> falhas = {{Op::Write, ENOSPC, "write"}, {Op::Sync, EIO, "sync"}, {Op::Rename, EIO, "rename"}};
      {
        plat::io::CountScope contagem;
        importarSemFalhas();
        for (Falha& f : falhas) f.chamadas = contagem.count(f.op);
      }
      // Five files written, synced and published; per batch the files' folder
      // synced twice, the sources' and the processed one once; three sources
      // moved; and in Windows-1252 three rewrites written, synced and put in
      // place.
      const uint64_t lotes = porLote == 1 ? 3 : 1, reescritas = windows1252 ? 3 : 0;
      EXPECT_EQ(falhas[0].chamadas, 5u + reescritas);
      EXPECT_EQ(falhas[1].chamadas, 5u + reescritas + 4 * lotes);
      EXPECT_EQ(falhas[2].chamadas, 5u + 3u + reescritas);
      std::set<std::string> todos;
      for (const auto& [n, textos] : completos) todos.insert(textos.begin(), textos.end());
      for (const Falha& f : falhas)
        for (uint64_t n = 1; n <= f.chamadas; ++n) {
          const std::string caso = std::string(windows1252 ? "Windows-1252, " : "UTF-8, ") + std::to_string(porLote) +
                                   " por lote, " + f.nome + " " + std::to_string(n);
          preparar();
          const std::size_t errosAntes = logs(10001).size();
          int run = 0;
          {
            plat::io::FaultScope falha(f.op, n, f.erro);
            run = executar({"1"});
            ASSERT_TRUE(falha.fired()) << caso;
          }
          EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005"})) << caso;
          EXPECT_GT(logs(10001).size(), errosAntes) << caso;
          const std::vector<std::string> agora = publicados();
          for (const std::string& t : agora) EXPECT_TRUE(todos.count(t)) << caso;
          EXPECT_EQ(std::set<std::string>(agora.begin(), agora.end()).size(), agora.size()) << caso;
          // A document still waiting in the import folder has nothing published.
          for (const std::string& t : agora)
            EXPECT_FALSE(fs::exists(pastaNfe(1) / "Arquivos_Importar" /
                                    (numero(t) == "1"   ? "a.xml"
                                     : numero(t) == "2" ? "b.xml"
                                                        : "c.xml")))
                << caso;
          conferirFontes(caso);
          conferirImportadosUmaVez(caso);
        }
    }
}

// What a run stopped at any point leaves (the files of a batch written but
// not acknowledged, partial; acknowledged but not published; published in
// part; a Windows-1252 source's rewrite written beside it, or put in its
// place, but not acknowledged) is settled by the next run: each document
// imported exactly once, every source kept whole.
TEST_F(PublicacaoImportacaoNfeDb, ExecucaoInterrompidaEmQualquerPontoRetomadaSemPerderNemRepetir) {
  pid_t morto = 0;
  for (pid_t p = 4194303; p > 1000 && morto == 0; --p)
    if (::kill(p, 0) != 0 && errno == ESRCH) morto = p;
  ASSERT_NE(morto, 0);
  for (const bool windows1252 : {false, true}) {
    emWindows1252 = windows1252;
    importarSemFalhas();
    const std::string pastaProcessados =
        caminhoLocalDesktop("Q:\\SIS\\EFQW\\GRUPO\\1\\NFE\\Arquivos_Processados\\").string();
    const auto espera = [&](const std::string& nome, std::size_t n) {
      return saida() / TTarefaImportacaoNfe::nomeArquivoEspera(pastaProcessados, nome, n);
    };
    const auto escrever = [](const fs::path& p, const std::string& texto) {
      std::ofstream(p, std::ios::binary) << texto;
    };
    const auto reescritaDe = [&](const std::string& nome) {
      for (const auto& [n, xml] : documentos)
        if (n == nome) return reescrita(xml);
      return std::string();
    };
    // A source acknowledged, as the batch moves it: rewritten if it was not
    // UTF-8.
    const auto reconhecer = [&](const std::string& nome) {
      escrever(processados() / nome, reescritaDe(nome));
      fs::remove(pastaNfe(1) / "Arquivos_Importar" / nome);
    };
    struct Caso {
      const char* nome;
      std::function<void()> deixar;  // the state left, over a fresh import folder
    };
    std::vector<Caso> casos = {
        {"escritos, nao reconhecidos",
         [&] {
           escrever(espera("a.xml", 0), completos["1"][0]);
           escrever(espera("a.xml", 1), completos["1"][1].substr(0, 20));
           escrever(espera("b.xml", 0), completos["2"][0]);
         }},
        {"reconhecidos, nao publicados",
         [&] {
           for (const char* nome : {"a.xml", "b.xml"}) reconhecer(nome);
           escrever(espera("a.xml", 0), completos["1"][0]);
           escrever(espera("a.xml", 1), completos["1"][1]);
           escrever(espera("b.xml", 0), completos["2"][0]);
         }},
        {"publicados em parte",
         [&] {
           reconhecer("a.xml");
           escrever(saida() / "14836880980.spedqw", completos["1"][0]);
           escrever(espera("a.xml", 1), completos["1"][1]);
         }},
    };
    if (windows1252) {
      casos.push_back({"reescrita escrita ao lado, nao reconhecida", [&] {
                         const fs::path importar = pastaNfe(1) / "Arquivos_Importar";
                         escrever(importar / (".a.xml.tmp" + std::to_string(morto) + "-0"), reescritaDe("a.xml"));
                         escrever(espera("a.xml", 0), completos["1"][0]);
                         escrever(espera("a.xml", 1), completos["1"][1]);
                       }});
      casos.push_back({"reescrita no lugar, nao reconhecida", [&] {
                         escrever(pastaNfe(1) / "Arquivos_Importar" / "a.xml", reescritaDe("a.xml"));
                         escrever(espera("a.xml", 0), completos["1"][0]);
                         escrever(espera("a.xml", 1), completos["1"][1]);
                       }});
    }
    for (const Caso& c : casos) {
      const std::string caso = std::string(windows1252 ? "Windows-1252, " : "UTF-8, ") + c.nome;
      preparar();
      fs::create_directories(processados());
      c.deixar();
      conferirImportadosUmaVez(caso);
    }
  }
}

// What fails around the documents is no fault of theirs: a full disk under
// their rewrite as UTF-8 (Windows-1252 documents), a missing output folder,
// a secret of the files' stamp missing from the installation, a table of
// the group that cannot be read. The company ends failed with its error
// line, every source stays where it was, none is set aside, and the next
// run, with the fault removed, imports them all. A document that is itself
// malformed still goes aside in the failing run.
TEST_F(PublicacaoImportacaoNfeDb, FalhaQueNaoEDoDocumentoNaoSeparaDocumentosValidos) {
  const fs::path segredos = plat::secrets::path(), historicos = grupo() / "HIST.QD";
  const std::string segredosCompletos = vorn_test::readText(segredos),
                    tabelaHistoricos = vorn_test::readText(historicos);
  const auto reescrever = [](const fs::path& p, const std::string& texto) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << texto;
  };
  struct Caso {
    const char* nome;
    std::function<void()> antes;     // with the documents in place
    std::function<void()> corrigir;  // before the next run
    uint64_t escritaQueFalha;        // from it on (the first: a's rewrite), every write fails with ENOSPC; 0: none
    std::string erro;
  };
  const std::vector<Caso> casos = {
      {"disco cheio", [] {}, [] {}, 1, "N\u00e3o foi poss\u00edvel gravar o arquivo"},
      {"sem pasta de saida", [&] { fs::remove(saida()); }, [&] { fs::create_directories(saida()); }, 0,
       "Pasta de importa\u00e7\u00e3o n\u00e3o encontrada: Q:\\SIS\\DADOSGERAIS\\EFQW\\Arquivos_Importar\\"},
      {"sem segredo do selo", [&] { reescrever(segredos, std::string("integridade_prefixo=") + kPrefixo + "\n"); },
       [&] { reescrever(segredos, segredosCompletos); }, 0, "integridade_sufixo"},
      {"tabela ilegivel", [&] { reescrever(historicos, tabelaHistoricos.substr(0, 7)); },
       [&] { reescrever(historicos, tabelaHistoricos); }, 0, "HIST"},
  };
  for (const Caso& c : casos) {
    preparar();
    for (const auto& [nome, xml] : documentos) {
      std::string texto = xml;
      texto.replace(texto.find("<xNome>EMITENTE</xNome>"), 23, "<xNome>EMITENTE A\xC7\xC3O</xNome>");
      arquivo(1, nome, texto);
    }
    arquivo(1, "0_malformado.xml", "<nfeProc><NFe>");
    c.antes();
    const std::size_t errosAntes = logs(10001).size();
    int run = 0;
    {
      std::optional<plat::io::FaultScope> disco;
      if (c.escritaQueFalha > 0)
        disco.emplace(plat::io::Op::Write, c.escritaQueFalha, ENOSPC, plat::io::FaultScope::kFromThenOn);
      run = executar({"1"});
      if (disco) {
        EXPECT_TRUE(disco->fired()) << c.nome;
      }
    }
    EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005"})) << c.nome;
    // The malformed document's line, then the company's.
    const std::vector<std::string> erros = logs(10001);
    ASSERT_EQ(erros.size(), errosAntes + 2) << c.nome;
    EXPECT_NE(erros[errosAntes].find("0_malformado.xml\" n\u00e3o pode ser convertido"), std::string::npos)
        << erros[errosAntes];
    EXPECT_EQ(erros.back().rfind(" Problemas na execu\u00e7\u00e3o da etapa 1 de 1", 0), 0u) << erros.back();
    EXPECT_NE(erros.back().find(c.erro), std::string::npos) << erros.back();
    EXPECT_EQ(erros.back().find("n\u00e3o pode ser convertido"), std::string::npos) << erros.back();
    EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Nao_Processados"), (std::vector<std::string>{"0_malformado.xml"}))
        << c.nome;
    EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Importar"), (std::vector<std::string>{"a.xml", "b.xml", "c.xml"}))
        << c.nome;
    EXPECT_TRUE(publicados().empty()) << c.nome;

    c.corrigir();
    EXPECT_EQ(vorn_test::statusExecucao(executar({"1"})), (std::vector<std::string>{"1/10004"})) << c.nome;
    EXPECT_EQ(publicados().size(), 5u) << c.nome;
    EXPECT_EQ(nomes(processados()), (std::vector<std::string>{"a.xml", "b.xml", "c.xml"})) << c.nome;
    EXPECT_TRUE(nomes(pastaNfe(1) / "Arquivos_Importar").empty()) << c.nome;
    EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Nao_Processados"), (std::vector<std::string>{"0_malformado.xml"}))
        << c.nome;
  }
}

// The hidden temporary file of a rewrite as UTF-8 that a killed run left is
// removed by the next run; one of a writer that still runs is not.
TEST_F(PublicacaoImportacaoNfeDb, TemporarioDeConversaoAbandonadoRemovidoNaExecucaoSeguinte) {
  preparar();
  pid_t morto = 0;
  for (pid_t p = 4194303; p > 1000 && morto == 0; --p)
    if (::kill(p, 0) != 0 && errno == ESRCH) morto = p;
  ASSERT_NE(morto, 0);
  const fs::path pasta = pastaNfe(1) / "Arquivos_Importar";
  const std::string abandonado = ".a.xml.tmp" + std::to_string(morto) + "-0";
  const std::string vivo = ".b.xml.tmp1-0";  // init's: it always runs
  for (const std::string& n : {abandonado, vivo}) std::ofstream(pasta / n, std::ios::binary) << "<?xml";
  EXPECT_EQ(vorn_test::statusExecucao(executar({"1"})), (std::vector<std::string>{"1/10004"}));
  EXPECT_FALSE(fs::exists(pasta / abandonado));
  EXPECT_TRUE(fs::exists(pasta / vivo));
  EXPECT_EQ(nomes(processados()), (std::vector<std::string>{"a.xml", "b.xml", "c.xml"}));
}

// A company table that cannot be written (the disk full when the entry's
// new supplier and product are stored) is no fault of the document: the
// company ends failed, the document stays in the import folder, and the
// next run, with room again, imports it.
TEST_F(ExecucaoImportacaoNfeDb, TabelaDaEmpresaQueNaoGravaNaoSeparaODocumento) {
  vinculos({{.cfop = 5102, .historico = 1}});
  empresaDoGrupo(1, "99888777000166", true, [](QWDataSource& ds) { ds.SV("ProdutosEntradas", 1); });
  arquivo(1, "e.xml", notaDeTerceiro("1"));
  const std::size_t errosAntes = logs(10001).size();
  int run = 0;
  {
    plat::io::FaultScope disco(plat::io::Op::Write, 1, ENOSPC, plat::io::FaultScope::kFromThenOn);
    run = executar({"1"});
    EXPECT_TRUE(disco.fired());
  }
  EXPECT_EQ(vorn_test::statusExecucao(run), (std::vector<std::string>{"1/10005"}));
  const std::vector<std::string> erros = logs(10001);
  ASSERT_EQ(erros.size(), errosAntes + 1);
  EXPECT_EQ(erros.back().rfind(" Problemas na execu\u00e7\u00e3o da etapa 1 de 1", 0), 0u) << erros.back();
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Importar"), (std::vector<std::string>{"e.xml"}));
  EXPECT_FALSE(fs::exists(pastaNfe(1) / "Arquivos_Nao_Processados"));
  EXPECT_TRUE(gerados().empty());

  EXPECT_EQ(vorn_test::statusExecucao(executar({"1"})), (std::vector<std::string>{"1/10004"}));
  EXPECT_EQ(nomes(pastaNfe(1) / "Arquivos_Processados"), (std::vector<std::string>{"e.xml"}));
  EXPECT_EQ(gerados().size(), 1u);
}

// A document abandoned half-way (its supplier's product has no link) leaves
// nothing behind for the next one: the diesel bought in Paraná of the first
// does not add its retained ICMS to the second's.
TEST_F(ExecucaoImportacaoNfeDb, NadaDeUmDocumentoPassaAoSeguinte) {
  empresaDoGrupo(1, "99888777000166", true);
  const std::string ide = "<mod>55</mod><serie>1</serie><nNF>5</nNF><tpNF>1</tpNF>"
                          "<dhEmi>2024-08-10T10:00:00-03:00</dhEmi>";
  std::string diesel =
      nota(item(1,
                "<cProd>D1</cProd><xProd>DIESEL</xProd><NCM>27101921</NCM><CFOP>5656</CFOP><uCom>L</uCom>"
                "<qCom>100.0000</qCom><vProd>600.00</vProd>",
                "<ICMS><ICMS61><orig>0</orig><CST>61</CST><vICMSMonoRet>5.00</vICMSMonoRet></ICMS61></ICMS>"),
           "<ICMSTot><vProd>600.00</vProd><vICMSMonoRet>5.00</vICMSMonoRet><vNF>600.00</vNF></ICMSTot>", ide);
  const std::string partes = "<emit><CNPJ>99888777000166</CNPJ><xNome>EMITENTE</xNome><enderEmit><UF>SP</UF>"
                             "</enderEmit></emit><dest><CNPJ>11222333000181</CNPJ><xNome>DESTINO</xNome>"
                             "<enderDest><UF>PR</UF></enderDest></dest>";
  diesel.replace(diesel.find(partes), partes.size(),
                 "<emit><CNPJ>55444333000122</CNPJ><xNome>POSTO</xNome><enderEmit><UF>PR</UF></enderEmit></emit>"
                 "<dest><CNPJ>99888777000166</CNPJ><xNome>EMPRESA</xNome><enderDest><UF>SP</UF></enderDest></dest>");
  arquivo(1, "a.xml", diesel);
  arquivo(1, "b.xml",
          nota(item(1,
                    "<cProd>P1</cProd><xProd>ARROZ</xProd><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
                    "<vProd>10.00</vProd>",
                    "<ICMS><ICMS00><CST>00</CST><vBC>10.00</vBC><pICMS>18.00</pICMS><vICMS>1.80</vICMS></ICMS00>"
                    "</ICMS>"),
               "<ICMSTot><vBC>10.00</vBC><vICMS>1.80</vICMS><vProd>10.00</vProd><vICMSMonoRet>5.00</vICMSMonoRet>"
               "<vNF>10.00</vNF></ICMSTot>",
               ide));

  EXPECT_EQ(vorn_test::statusExecucao(executar({"1"})), (std::vector<std::string>{"1/10004"}));
  ASSERT_EQ(nomes(pastaNfe(1) / "Arquivos_Nao_Processados"), (std::vector<std::string>{"a.xml"}));
  ASSERT_EQ(gerados().size(), 1u);
  const auto c100 = registros(vorn_test::readText(dadosGerais() / "EFQW" / "Arquivos_Importar" / gerados()[0]), "C100");
  ASSERT_EQ(c100.size(), 1u);
  EXPECT_EQ(c100[0][20], "10,00");
  EXPECT_EQ(c100[0][21], "1,80");
}

// The items' own freight of a document split by CFOP in one company does
// not keep the next company's unsplit document from sharing out its
// freight: the difference of rate of its imported goods counts it.
TEST_F(ExecucaoImportacaoNfeDb, RateioDoDocumentoNaoVemDoAnterior) {
  vinculos_teste::gravarVinculos(grupo(), {{.cfop = 5102, .historico = 1},
                                           {.cfop = 5405, .historico = 1},
                                           {.cfop = 6102, .historico = 2, .cfopEntrada = 2102}});
  gravar(tarefa.DMInterligacoesEfqw.TBHistoricos, grupo(), [](QWDataSource& ds) {
    ds.SV("Descricao", "IMPORTADOS");
    ds.SV("IcmsDifAlEnt", 1);
  });
  empresaDoGrupo(1, "99888777000101", true, [](QWDataSource& ds) { ds.SV("DesmembrarPorCfop", 1); });
  empresaDoGrupo(2, "99888777000102", true, [](QWDataSource& ds) { ds.SV("ProdutosEntradas", 1); });
  std::string itens;
  for (const char* cfop : {"5102", "5405"})
    itens += item(itens.empty() ? 1 : 2,
                  std::string("<cProd>P1</cProd><xProd>ARROZ</xProd><NCM>10063011</NCM><CFOP>") + cfop +
                      "</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vProd>10.00</vProd><vFrete>1.00</vFrete>",
                  "<ICMS><ICMS00><CST>00</CST></ICMS00></ICMS>");
  std::string dividida = nota(itens, "<ICMSTot><vProd>20.00</vProd><vFrete>2.00</vFrete><vNF>22.00</vNF></ICMSTot>");
  for (std::size_t p; (p = dividida.find("99888777000166")) != std::string::npos;)
    dividida.replace(p, 14, "99888777000101");
  arquivo(1, "a.xml", dividida);
  std::string importada =
      nota(item(1,
                "<cProd>I1</cProd><xProd>MOTOR</xProd><NCM>84089090</NCM><CFOP>6102</CFOP><uCom>UN</uCom>"
                "<qCom>1.0000</qCom><vProd>1000.00</vProd>",
                "<ICMS><ICMS00><orig>1</orig><CST>00</CST><vBC>1000.00</vBC><pICMS>4.00</pICMS><vICMS>40.00</vICMS>"
                "</ICMS00></ICMS>"),
           "<ICMSTot><vBC>1000.00</vBC><vICMS>40.00</vICMS><vProd>1000.00</vProd><vFrete>100.00</vFrete>"
           "<vNF>1100.00</vNF></ICMSTot>");
  const std::string partes = "<emit><CNPJ>99888777000166</CNPJ><xNome>EMITENTE</xNome><enderEmit><UF>SP</UF>"
                             "</enderEmit></emit><dest><CNPJ>11222333000181</CNPJ><xNome>DESTINO</xNome>"
                             "<enderDest><UF>PR</UF></enderDest></dest>";
  importada.replace(importada.find(partes), partes.size(),
                    "<emit><CNPJ>55444333000122</CNPJ><xNome>FORNECEDOR</xNome><enderEmit><UF>PR</UF></enderEmit>"
                    "</emit><dest><CNPJ>99888777000102</CNPJ><xNome>EMPRESA</xNome><enderDest><UF>SP</UF>"
                    "</enderDest></dest>");
  arquivo(2, "b.xml", importada);

  EXPECT_EQ(vorn_test::statusExecucao(executar({"1", "2"})), (std::vector<std::string>{"1/10004", "2/10004"}));
  ASSERT_EQ(nomes(pastaNfe(2) / "Arquivos_Processados"), (std::vector<std::string>{"b.xml"}));
  ASSERT_EQ(gerados().size(), 3u);
  const auto c100 = registros(vorn_test::readText(dadosGerais() / "EFQW" / "Arquivos_Importar" / gerados()[2]), "C100");
  ASSERT_EQ(c100.size(), 1u);
  EXPECT_EQ(c100[0][1], "0");
  EXPECT_EQ(c100[0][45], "1204,55");
}

// What the links chose for one document is not kept for the next one: a
// document whose CFOP has no link books its ICMS as credited, whatever the
// link of the document before said.
TEST_F(ExecucaoImportacaoNfeDb, VinculoDoDocumentoNaoVemDoAnterior) {
  vinculos({{.cfop = 5102, .historico = 1, .destinoIcms = 1}});
  empresaDoGrupo(1, "99888777000166", true);
  for (const auto& [nome, cfop] : {std::pair{"a.xml", "5102"}, {"b.xml", "5405"}})
    arquivo(1, nome,
            nota(item(1,
                      std::string("<cProd>P1</cProd><xProd>ARROZ</xProd><CFOP>") + cfop +
                          "</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vProd>10.00</vProd>",
                      "<ICMS><ICMS00><CST>00</CST><vBC>10.00</vBC><pICMS>18.00</pICMS><vICMS>1.80</vICMS></ICMS00>"
                      "</ICMS>"),
                 "<ICMSTot><vBC>10.00</vBC><vICMS>1.80</vICMS><vProd>10.00</vProd><vNF>10.00</vNF></ICMSTot>"));

  EXPECT_EQ(vorn_test::statusExecucao(executar({"1"})), (std::vector<std::string>{"1/10004"}));
  ASSERT_EQ(gerados().size(), 2u);
  const auto c100 = registros(vorn_test::readText(dadosGerais() / "EFQW" / "Arquivos_Importar" / gerados()[1]), "C100");
  ASSERT_EQ(c100.size(), 1u);
  EXPECT_EQ(c100[0][20], "10,00");
  EXPECT_EQ(c100[0][21], "1,80");
}
