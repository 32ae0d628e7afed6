// The WebServiceVorn binary as a real second process: copied under a test
// name into the test's folder (never under its own name: the server's tests
// end every process named WebServiceVorn as a leftover) with a conf.ini and
// secrets file that reach the test's database.

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/db/testing/TestDatabase.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/core/tarefas/Processos.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/tasks/government/TTarefaWSController.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kFechar = "FECHAR\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

// One installation of the program in a folder of the test's own.
class ProgramaWS {
 public:
  explicit ProgramaWS(const vorn_test::TempDir& pasta) : pasta_(pasta.path()) {
    pasta.copyProgram(VORN_WEBSERVICE, nome);
    fs::copy(fs::path(VORN_WEBSERVICE).parent_path() / "estruturas", pasta_ / "estruturas");
  }
  ~ProgramaWS() {
    for (auto& p : processos_)
      if (!p->ended()) p->kill();
  }

  void usarBanco(const std::string& nomeBanco) {
    const auto s = plat::testdb::clusterSettings();
    std::ofstream(pasta_ / "conf.ini", std::ios::binary)
        << "[VORN]\r\n[POSTGRES]\r\nServer=" << s.host << "\r\nPort=" << s.port << "\r\nUser=" << s.user
        << "\r\nDatabase=" << nomeBanco << "\r\n";
    const auto segredos = pasta_ / "secrets.conf";
    std::ofstream(segredos, std::ios::binary) << "postgres_password=" << s.password << "\n";
    fs::permissions(segredos, fs::perms::owner_read | fs::perms::owner_write);
  }

  plat::ChildProcess& iniciar() {
    plat::SpawnOptions opcoes;
    opcoes.argv = {(pasta_ / nome).string()};
    opcoes.workingDirectory = pasta_;
    opcoes.output = plat::ChildOutput::Capture;
    std::vector<std::string> ambiente;
    for (auto& v : plat::currentEnvironment())
      if (v.rfind("VORN_SECRETS_FILE=", 0) != 0) ambiente.push_back(v);
    plat::setEnvironmentValue(ambiente, "TZ", "America/Sao_Paulo");
    opcoes.environment = ambiente;
    processos_.push_back(std::make_unique<plat::ChildProcess>(plat::ChildProcess::spawn(opcoes)));
    return *processos_.back();
  }

  // Publishes a command the way the server does: written aside, renamed.
  void publicar(const std::string& bytes) {
    std::ofstream(pasta_ / "envio.ws.tmp", std::ios::binary) << bytes;
    fs::rename(pasta_ / "envio.ws.tmp", pasta_ / "envio.ws.txt");
  }
  std::string resposta() const { return vorn_test::readText(pasta_ / "retorno.ws.txt"); }
  bool existe(std::string_view arquivo) const { return fs::exists(pasta_ / arquivo); }
  const fs::path& pasta() const { return pasta_; }

  const std::string nome = vorn_test::uniqueName("WebServiceVornTeste");

 private:
  fs::path pasta_;
  std::vector<std::unique_ptr<plat::ChildProcess>> processos_;
};

class WebServiceVornDb : public BancoTeste {
 protected:
  WebServiceVornDb() {
    TContextoTarefa::atual().limpar();
    programa_.usarBanco(db_.name());
  }
  ~WebServiceVornDb() override {
    // A program the bridge started and a failed test left running.
    matarProcessosPorNome(programa_.nome);
    plat::reapDetached();
  }

  std::vector<std::string> respostasLogadas() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = 10999 ORDER BY id_log"))
      if (l[0].asString().rfind("WS_", 0) == 0) r.push_back(l[0].asString());
    return r;
  }

  vorn_test::TempDir pasta_{"ws-binario"};
  ProgramaWS programa_{pasta_};
};

struct CasoComando {
  const char* nome;
  std::string comando;
  std::string resposta;  // the final reply's bytes; empty: no reply file
  bool processandoAntes;
};

// Each command ends the program: its final reply stays for the server (the
// close command removes it too), the command file is consumed.
TEST_F(WebServiceVornDb, CommandsThatEndTheProgram) {
  const std::string linhas7 = "DPQW\r\n1\r\n1\r\n1\r\n5\r\n1\r\n0\r\n";
  const CasoComando casos[] = {
      {"empresa 1000", "DPQW\r\n1\r\n1\r\n1\r\n1000\r\n1\r\n0\r\n0\r\n",
       "WS_ERRO_WSC\xF3" "digo da empresa \xE9 inv\xE1lido.\r\n", true},
      {"sete linhas", linhas7,
       "WS_ERRO_WSComando WS inv\xE1lido (esperadas 8 linhas, recebidas 7).\r\n", false},
      {"vazio", "", "WS_ERRO_WSComando WS inv\xE1lido (esperadas 8 linhas, recebidas 0).\r\n", false},
      {"minusculas", "dpqw\r\n1\r\n1\r\n1\r\n5\r\n1\r\n0\r\n0\r\n",
       "WS_ERRO_WSErro na chamada do WS, sistema inv\xE1lido.\r\n", true},
      {"envio 10", "EFQW\r\n1\r\n1\r\n1\r\n5\r\n1\r\n10\r\n0\r\n",
       "WS_ERRO_WSC\xF3" "digo do Envio \xE9 inv\xE1lido.\r\n", true},
      {"envio -1", "EFQW\r\n1\r\n1\r\n1\r\n5\r\n1\r\n-1\r\n0\r\n",
       "WS_ERRO_WSC\xF3" "digo do Envio \xE9 inv\xE1lido.\r\n", true},
      {"envio x", "EFQW\n1\n1\n1\n5\n1\nx\n0\n", "WS_ERRO_WSC\xF3" "digo do Envio \xE9 inv\xE1lido.\r\n", true},
      {"fechar com brancos", "  fechar  ", "", false},
      {"fechar do servidor", kFechar, "", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    sql("DELETE FROM tb_log");
    programa_.publicar(caso.comando);
    auto& processo = programa_.iniciar();
    ASSERT_TRUE(processo.wait(60s)) << processo.output();
    EXPECT_EQ(processo.exitCode(), 0) << processo.output();
    EXPECT_EQ(programa_.resposta(), caso.resposta);
    EXPECT_FALSE(programa_.existe("envio.ws.txt"));
    EXPECT_FALSE(programa_.existe("envio.ws2.tmp"));
    const auto logadas = respostasLogadas();
    ASSERT_FALSE(logadas.empty());
    if (caso.resposta.empty()) {
      EXPECT_EQ(logadas, std::vector<std::string>{"WS_TERMINADO_WS"});
      EXPECT_FALSE(programa_.existe("retorno.ws.txt"));
    } else {
      EXPECT_EQ(logadas.size(), caso.processandoAntes ? 2u : 1u);
      if (caso.processandoAntes) {
        EXPECT_EQ(logadas.front(), "WS_PROCESSANDO_WS");
      }
    }
  }
}

// A command that passes its checks fails in the task (until the eSocial send
// cycle exists) and the program serves on; a second instance leaves it alone; the
// end signal closes it.
TEST_F(WebServiceVornDb, ServesOnAfterAFailedTaskKeepsOneInstanceAndEndsOnTerm) {
  auto& primeiro = programa_.iniciar();
  programa_.publicar("DPQW\r\n12\r\n34\r\n56\r\n999\r\n789\r\n1\r\n0\r\n");
  const std::string erroESocial =
      "WS_ERRO_WSErro em WebServiceVorn:Envio e-Social ainda n\xE3o dispon\xEDvel nesta vers\xE3o.\r\n";
  ASSERT_TRUE(vorn_test::eventually([&] { return programa_.resposta() == erroESocial; }, 60s))
      << primeiro.output() << programa_.resposta();
  // The user's message follows the reply and its debug line.
  EXPECT_TRUE(vorn_test::eventually([&] { return inteiro("SELECT count(*) FROM tb_mensagens") > 0; }, 60s));
  EXPECT_EQ(respostasLogadas(),
            (std::vector<std::string>{"WS_PROCESSANDO_WS", "WS_PROCESSANDO_WS",
                                      "WS_ERRO_WSErro em WebServiceVorn:Envio e-Social ainda não disponível nesta versão."}));
  const auto m = sql("SELECT titulo, mensagem FROM tb_mensagens ORDER BY id_mensagem");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["titulo"].asString(), "WS");
  EXPECT_EQ(m[0]["mensagem"].asString(), "Erro em WebServiceVorn:Envio e-Social ainda não disponível nesta versão.");

  auto& segundo = programa_.iniciar();
  ASSERT_TRUE(segundo.wait(60s));
  EXPECT_EQ(segundo.exitCode(), 0);
  EXPECT_NE(segundo.output().find("WebServiceVorn já está aberto."), std::string::npos) << segundo.output();
  EXPECT_EQ(programa_.resposta(), erroESocial);
  EXPECT_FALSE(primeiro.ended());

  // A task without a row has no work group: its company folder is reported
  // missing and the command ends normally.
  programa_.publicar("EFQW\r\n12\r\n34\r\n56\r\n5\r\n1\r\n0\r\n0\r\n");
  ASSERT_TRUE(vorn_test::eventually([&] { return programa_.resposta() == "WS_TERMINADO_WS\r\n"; }, 60s))
      << primeiro.output();
  ::kill(primeiro.pid(), SIGTERM);
  ASSERT_TRUE(primeiro.wait(60s));
  EXPECT_EQ(primeiro.exitCode(), 0) << primeiro.output();
}

TEST(WebServiceVornProc, WithoutConfIniTheStartEndsBeforeTheChannel) {
  vorn_test::TempDir pasta("ws-semconf");
  ProgramaWS programa(pasta);
  programa.publicar("DPQW\r\n1\r\n1\r\n1\r\n5\r\n1\r\n0\r\n0\r\n");
  auto& processo = programa.iniciar();
  ASSERT_TRUE(processo.wait(60s));
  EXPECT_EQ(processo.exitCode(), 0);
  EXPECT_NE(processo.output().find("Erro capturado no WS:Arquivos necessários para o funcionamento do Voduzedo estão "
                                   "faltando."),
            std::string::npos)
      << processo.output();
  EXPECT_TRUE(programa.existe("envio.ws.txt"));
  EXPECT_FALSE(programa.existe("envio.ws2.tmp"));
  EXPECT_FALSE(programa.existe("retorno.ws.txt"));
  // The guard follows the program's name.
  EXPECT_TRUE(programa.existe(programa.nome + ".unico.txt"));
}

// The server's bridge, under the test name, starts the program and drives it.
class PonteESocial : public TTarefaWSController {
 public:
  using TTarefaWSController::TTarefaWSController;
  std::string getLinhasInicializacao() override { return "789\n1\n0"; }
};

TEST_F(WebServiceVornDb, TheServersBridgeStartsTheProgramAndClosesIt) {
  TDMMensagens servico;
  PonteESocial ponte(pasta_.path(), programa_.nome);
  ponte.setId(34);
  ponte.setIdAgendamento(12);
  ponte.setIdHistoricoAgendamento(56);
  ponte.setDescricao("Envio eSocial");
  ponte.getSistema().setSigla("DPQW");
  ponte.executarWS(5);
  EXPECT_GT(retornarPIDdoProcesso(programa_.nome), 0);
  const auto m = sql("SELECT mensagem FROM tb_mensagens WHERE mensagem LIKE 'Erro no%' ORDER BY id_mensagem");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["mensagem"].asString(),
            "Erro no WebServiceVorn:Erro em WebServiceVorn:Envio e-Social ainda não disponível nesta versão.");

  ponte.enviarComandoFechar();
  EXPECT_TRUE(vorn_test::eventually([&] { return retornarPIDdoProcesso(programa_.nome) < 0; }, 60s));
  for (const char* nome : {"envio.ws.txt", "envio.ws2.tmp", "retorno.ws.txt"}) EXPECT_FALSE(programa_.existe(nome));
}

}  // namespace
