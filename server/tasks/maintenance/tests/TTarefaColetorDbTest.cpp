#include "server/tasks/maintenance/TTarefaColetorController.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/Secrets.h"
#include "platform/http/testing/TlsTestServer.h"
#include "platform/http/tests/InternetTeste.h"
#include "server/tasks/maintenance/tests/ProgramasTeste.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaminho = "/app_cont/public/api/arquivo";

class TTarefaColetorDb : public ProgramasTeste, protected AmbienteInternet {
 protected:
  TTarefaColetorDb() {
    // The path has to be set before the two puts, so that they write to this test's folder.
    plat::secrets::setPath(raiz / "segredos.conf");
    plat::secrets::put("coletor_usuario", "usuario-teste");
    plat::secrets::put("coletor_codigo_cadastro", "Cadastro9");
    // The server is a member, so it is constructed before this body runs and its port is already
    // known.
    configurar("https://127.0.0.1:" + std::to_string(servico.port()) + "/");
    instalarPrograma("EFQW", "args\ncopiar\n");
    gravar(raiz / "C" / "SIS" / "EFQW" / "G1" / "coletorMobile.json", "{\"a\":1}\r\n}");
  }

  void configurar(const std::string& endereco) {
    gravar(pastaServidor / "conf.ini",
           "[VORN]\r\nPort=8080\r\n[COLETOR]\r\nEndereco=" + endereco + "\r\nEmail=escritorio@exemplo.test\r\n");
  }
  std::unique_ptr<TTarefaColetorController> tarefa(const std::string& base = "G1") {
    auto t = std::make_unique<TTarefaColetorController>();
    t->setId(12);
    t->setTipoTarefa(10012);
    t->setDescricao("Coletor");
    t->setBase(base);
    t->getListaCodigosEmpresas() = {"1", "23", "4"};
    t->getCampoFormularioPorNome("comboSistemas").getValores() = {"EFQW-Escrita Fiscal"};
    return t;
  }
  // Runs a task and answers the statuses of its run.
  std::vector<std::string> executar(const std::string& base = "G1") {
    auto t = tarefa(base);
    const int run = iniciarExecucao(*t);
    t->Executar();
    return status(run);
  }
  std::string recebido(const char* extensao) const { return ler(programa("EFQW").string() + extensao); }

  plat::http::test::TlsServer servico{servidor()};
  // One program run serves the whole list, so its companies end with the same status: 10004 when
  // finished, 10005 when failed.
  const std::vector<std::string> terminadas{"1/10004", "23/10004", "4/10004"};
  const std::vector<std::string> falharam{"1/10005", "23/10005", "4/10005"};
};

TEST(TTarefaColetor, TheDataFileIsSentAsUtf8LinesInBase64) {
  vorn_test::TempDir tmp("coletor");
  struct Caso {
    std::string bytes, base64;
  } casos[] = {
      {"{\"a\":1}\r\n}", "eyJhIjoxfQ0KfQ0K"},
      {"{\"a\":1}\n}\n", "eyJhIjoxfQ0KfQ0K"},
      {"\xE9", "w6kNCg=="},                  // Windows-1252
      {"\xEF\xBB\xBF\xC3\xA9", "w6kNCg=="},  // UTF-8 with its mark
      {"", ""},
  };
  // Each line is sent with CR LF at its end, whatever end it had: a lone LF is replaced and a last
  // line without one gets it. An empty file has no line and gives an empty text.
  for (const auto& c : casos) {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(tmp.path() / "d.json", std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(TTarefaColetorController::codificarArquivoBase64(tmp.path() / "d.json"), c.base64);
  }
  // Longer than a line of a line-breaking encoder.
  std::ofstream(tmp.path() / "d.json", std::ios::binary | std::ios::trunc) << std::string(200, 'x');
  // The 200 letters and their CR LF are 202 bytes, which make 272 characters of base64.
  EXPECT_EQ(TTarefaColetorController::codificarArquivoBase64(tmp.path() / "d.json").find('\n'), std::string::npos);
}

TEST_F(TTarefaColetorDb, TheProgramRunsForTheWholeListAndTheDataArePosted) {
  servico.answer("POST", kCaminho, 200, "{\"Resposta\":\"OK\",\"id\":5}");
  auto t = tarefa();
  EXPECT_EQ(t->getSiglaSistemaSelecionado(), "EFQW");
  EXPECT_EQ(t->getCaminhoExecutavel(), "C:\\SIS\\EFQW\\SISTEMA\\EFQW.EXE");
  const fs::path parametros = pastaServidor / "parametrosColetor.ini";
  EXPECT_EQ(t->getLinhaComando(),
            "\"C:\\SIS\\EFQW\\SISTEMA\\EFQW.EXE\" _VORN# COLETOR \"" + parametros.string() + "\"");
  const int run = iniciarExecucao(*t);
  // The companies share one parameter file, which carries a single idTarefa: the lowest id among
  // the run's lines.
  const int linha =
      inteiro("SELECT min(id_tarefa_execucao) FROM tb_tarefa_execucao WHERE id_agendamento_execucao = $1", {run});
  t->Executar();
  EXPECT_EQ(status(run), terminadas);
  EXPECT_EQ(recebido(".args"), "_VORN#|COLETOR|" + parametros.string());
  EXPECT_EQ(recebido(".recebido"),
            "[TAREFA]\r\nTipoTarefa=10012\r\nNomeTipo=Comunica\xE7\xE3o com Coletor\r\nDescricao=Coletor\r\n"
            "[PARAMETROS]\r\nBase=G1\r\nEmpresa=0\r\nidAgendamento=" +
                std::to_string(run) + "\r\nidTarefa=" + std::to_string(linha) +
                "\r\nportaDireruzi=8080\r\nnomeArquivo=coletorMobile.json\r\nlistaEmpresas=1,23,4\r\n");
  const auto pedidos = servico.requests();
  ASSERT_EQ(pedidos.size(), 1u);
  // The registration code is the stored secret with the system's initials appended, Cadastro9 and
  // EFQW. The three companies share this one request.
  EXPECT_EQ(pedidos[0].body,
            "USER=usuario-teste&CODIGO_CADASTRO=Cadastro9EFQW&EMAIL=escritorio%40exemplo.test&app=coletor"
            "&JSON=eyJhIjoxfQ0KfQ0K");
  EXPECT_EQ(mensagens(), std::vector<std::string>{"10003|Sucesso no envio dos dados da base G1."});
  // The form never reaches the log.
  for (const auto& l : sql("SELECT mensagem FROM tb_log"))
    EXPECT_EQ(l[0].asString().find("usuario-teste"), std::string::npos);
}

TEST_F(TTarefaColetorDb, AnAnswerWithoutTheExactPairIsAnError) {
  // The blank after the colon is enough for the answer not to count as OK, yet the companies still
  // finish.
  servico.answer("POST", kCaminho, 200, "{\"Resposta\": \"OK\"}");
  EXPECT_EQ(executar(), terminadas);
  EXPECT_EQ(mensagens(),
            std::vector<std::string>{"10002|Erro no envio dos dados da base G1. Retorno: {\"Resposta\": \"OK\"}"});
}

TEST_F(TTarefaColetorDb, AFailedPostFailsTheCompanies) {
  // No answer was set up for the path, so the server replies 404.
  EXPECT_EQ(executar(), falharam);
  EXPECT_EQ(mensagens(), std::vector<std::string>{"10002|Erro no envio dos dados da base G1. Retorno: Erro recebendo "
                                                  "dados do servidor. TInternet::postSiteContent() \r\nHTTP/1.1 "
                                                  "404 Not Found"});
}

TEST_F(TTarefaColetorDb, AProgramThatFailsPostsNothing) {
  // The server would accept a post, so the empty request list below shows that none was tried.
  servico.answer("POST", kCaminho, 200, "{\"Resposta\":\"OK\"}");
  instalarPrograma("EFQW", "sair 3\n");
  EXPECT_EQ(executar(), falharam);
  EXPECT_TRUE(servico.requests().empty());
  const auto m = mensagens();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(m[0].ends_with("Código de Saída: 3 Código do Erro: 0")) << m[0];
}

TEST_F(TTarefaColetorDb, AGroupThatIsNotAPlainNameRunsNothing) {
  EXPECT_EQ(executar("../x"), falharam);
  EXPECT_FALSE(fs::exists(programa("EFQW").string() + ".args"));
  EXPECT_FALSE(fs::exists(pastaServidor / "parametrosColetor.ini"));
  EXPECT_TRUE(servico.requests().empty());
  EXPECT_EQ(mensagens(), std::vector<std::string>{"10002|Grupo inválido: ../x"});
}

TEST_F(TTarefaColetorDb, AMissingProgramFailsTheCompanies) {
  fs::remove(programa("EFQW"));
  EXPECT_EQ(executar(), falharam);
  EXPECT_EQ(logs(10001), std::vector<std::string>{"Não foi possível encontrar o sistema 'EFQW' no caminho indicado nas "
                                                  "configurações.\nCaminho selecionado: 'C:\\SIS\\'"});
  EXPECT_TRUE(servico.requests().empty());
}

TEST_F(TTarefaColetorDb, WithoutDataOrAnEndpointNothingIsPosted) {
  servico.answer("POST", kCaminho, 200, "{\"Resposta\":\"OK\"}");
  fs::remove(raiz / "C" / "SIS" / "EFQW" / "G1" / "coletorMobile.json");
  EXPECT_EQ(executar(), terminadas);
  EXPECT_EQ(mensagens(),
            std::vector<std::string>{"10002|Arquivo coletorMobile.json não encontrado no diretório da base: G1"});
  // The data file is back, so the missing endpoint is now the only reason not to post.
  gravar(raiz / "C" / "SIS" / "EFQW" / "G1" / "coletorMobile.json", "{}");
  configurar("");
  EXPECT_EQ(executar(), terminadas);
  EXPECT_TRUE(servico.requests().empty());
  const auto l = logs(10002);
  // Exactly one, from the second run: the first had an endpoint and stopped at the missing file.
  EXPECT_EQ(
      std::count(l.begin(), l.end(), "Endereço do coletor não configurado: os dados da base G1 não foram enviados."),
      1);
}

}  // namespace
