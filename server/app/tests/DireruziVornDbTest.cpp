// The server program as a whole against a database of the test cluster: the
// start-up up to online, the heartbeat, the version file and the orderly close
// on TERM.

#include <signal.h>
#include <sys/wait.h>

#include <charconv>
#include <chrono>
#include <fstream>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/DateTime.h"
#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/http/HttpServer.h"
#include "platform/http/testing/HttpTestClient.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/app/tests/ProgramaTeste.h"

using namespace std::chrono_literals;

namespace {

std::string ler(const std::filesystem::path& arquivo) { return vorn_test::readText(arquivo); }

TEST(DireruziVornDb, GoesOnlineWritesItsFilesAndClosesOrderlyOnTerm) {
  namespace fs = std::filesystem;
  vorn_test::TempDir tmp("vorn-servidor");
  plat::testdb::TestDatabase banco;
  // The systems folder, as the desktop programs store it, on a drive of the
  // test's own; the version file goes to the payroll program's folder.
  const auto drive = tmp.path() / "c";
  fs::create_directories(drive / "QWSFTW" / "DPQW" / "SISTEMA");
  {
    plat::db::Connection c(banco.settings());
    c.exec("DELETE FROM tb_configuracao_tarefas");
    c.exec("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\QWSFTW\\')");
  }
  teste::ProgramaTeste programa(tmp.path() / "DIRERUZI");
  programa.usarBanco(banco.name());
  {
    // The drive mapping goes into [VORN], the file's first section.
    std::string conf = ler(programa.pasta / "conf.ini");
    conf.insert(conf.find("\r\n") + 2, "Unidades=C=" + drive.string() + "\r\n");
    std::ofstream(programa.pasta / "conf.ini", std::ios::binary) << conf;
  }
  // The monitor restarted the server.
  std::ofstream(programa.pasta / "DireruziVorn_reaberto.txt");
  std::ofstream(programa.pasta / "DireruziVorn_motivo_reinicio.txt", std::ios::binary) << "  Janela parada  \r\nx\r\n";
  const plat::TDateTime antes = plat::now();
  programa.iniciar();

  std::string resposta;
  const bool online = programa.aguardar(
      [&] {
        if (programa.processo->ended()) return true;
        try {
          plat::http::test::Client cliente(programa.portaHttp);
          resposta = cliente.get("/datasnap/rest/TLogMetodos/handShake").body;
          return true;
        } catch (...) {
          return false;
        }
      },
      120s);
  ASSERT_TRUE(online && !programa.processo->ended()) << programa.saida();
  EXPECT_EQ(resposta, R"({"result":[{"resultado":"OK"}]})");

  // The first heartbeat is written at once, as days since 30/12/1899.
  const auto pulso = programa.pasta / "UIExecucao_intermediario.txt";
  ASSERT_TRUE(programa.aguardar([&] { return fs::exists(pulso); }, 30s)) << programa.saida();
  const std::string linha = ler(pulso);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(linha, m, std::regex(R"((\d+),(\d+)\r\n)"))) << linha;
  const std::string numero = m[1].str() + "." + m[2].str();
  double valor = 0;
  std::from_chars(numero.data(), numero.data() + numero.size(), valor);
  // Written by this run: between its start and now, however long the
  // start took (a second either way for the text's rounding).
  EXPECT_GE(valor, antes - 1.0 / 86400);
  EXPECT_LE(valor, plat::now() + 1.0 / 86400);
  EXPECT_EQ(ler(programa.pasta / "dataHoraInicio").rfind("Online desde ", 0), 0u);

  // The version file: 2.82 as 282, little-endian.
  const auto versao = drive / "QWSFTW" / "DPQW" / "SISTEMA" / "VERSAO_VORN";
  ASSERT_TRUE(programa.aguardar([&] { return fs::exists(programa.pasta / "AVISODPQW01.QD"); }, 30s))
      << programa.saida();
  EXPECT_EQ(ler(versao), std::string("\x1A\x01\x00\x00", 4));

  // The restart was recorded and its files consumed.
  EXPECT_FALSE(fs::exists(programa.pasta / "DireruziVorn_reaberto.txt"));
  EXPECT_FALSE(fs::exists(programa.pasta / "DireruziVorn_motivo_reinicio.txt"));
  EXPECT_TRUE(fs::exists(programa.pasta / "DireruziVorn_iniciado_automaticamente"));

  // The start-up lines and the version are in the database.
  {
    plat::db::Connection c(banco.settings());
    auto r = c.exec("SELECT count(*) FROM tb_log WHERE tipo_log = 10002 AND mensagem IN "
                    "('O servidor do VORN está inicializando ...', 'Revisão do VORN: 3137', 'Voduzedo Online')");
    EXPECT_EQ(r[0][0].asInt(), 3);
    EXPECT_EQ(c.exec("SELECT count(*) FROM tb_log WHERE mensagem = "
                     "'Voduzedo VORN foi reiniciado automaticamente. Motivo: Janela parada'")[0][0]
                  .asInt(),
              1);
    EXPECT_TRUE(programa.aguardar(
        [&] { return c.exec("SELECT count(*) FROM tb_controle_versao WHERE versao = '2.82'")[0][0].asInt() == 1; },
        30s));
  }

  ::kill(programa.processo->pid(), SIGTERM);
  ASSERT_TRUE(programa.terminou(60s)) << programa.saida();
  for (const char* nome : {"UIExecucao_intermediario.txt", "UIExecucao_gravar.txt", "dataHoraInicio"})
    EXPECT_FALSE(fs::exists(programa.pasta / nome)) << nome;
  EXPECT_EQ(programa.processo->signal(), 0) << "ended by its own close, not by the signal";
  EXPECT_EQ(programa.processo->exitCode().value_or(-1), 0) << programa.saida();
}

TEST(DireruziVornDb, OnlyTheCompanionsBesideTheServerAreEndedAtTheStartAndTheClose) {
  namespace fs = std::filesystem;
  vorn_test::TempDir tmp("vorn-servidor");
  plat::testdb::TestDatabase banco;
  teste::ProgramaTeste programa(tmp.path() / "DIRERUZI");
  programa.usarBanco(banco.name());
  auto iniciar = [](const fs::path& exe) {
    plat::SpawnOptions opcoes;
    opcoes.argv = {exe.string(), "sleep", "120000"};
    opcoes.output = plat::ChildOutput::Discard;
    return plat::ChildProcess::spawn(opcoes);
  };
  // Another installation's companions, under the same names and user.
  fs::create_directories(tmp.path() / "outra");
  std::vector<plat::ChildProcess> outros;
  for (const char* nome : {"WebServiceVorn", "ServicoSat", "VornMonitor"}) {
    fs::copy_file(VORN_FAKE_CHILD, tmp.path() / "outra" / nome);
    outros.push_back(iniciar(tmp.path() / "outra" / nome));
  }
  // A leftover of an earlier run of this server.
  auto sobra = iniciar(programa.pasta / "ServicoSat");

  programa.iniciar();
  ASSERT_TRUE(programa.aguardarSaida("Voduzedo Online", 120s)) << programa.saida();
  EXPECT_TRUE(sobra.wait(30s)) << "the leftover beside the server is ended at the start";
  for (auto& outro : outros) EXPECT_FALSE(outro.wait(0ms)) << plat::processExecutable(outro.pid());

  ::kill(programa.processo->pid(), SIGTERM);
  ASSERT_TRUE(programa.terminou(60s)) << programa.saida();
  for (auto& outro : outros) EXPECT_FALSE(outro.wait(0ms)) << plat::processExecutable(outro.pid());
  // The close says what it did, step by step.
  const std::string saida = programa.saida();
  const auto sinal = saida.find("Sinal de término recebido");
  const auto http = saida.find("Encerrando: sessões encerradas e servidor HTTP parado");
  const auto fim = saida.find("Encerrando: Voduzedo VORN fechado");
  EXPECT_NE(sinal, std::string::npos) << saida;
  EXPECT_TRUE(sinal < http && http < fim && fim != std::string::npos) << saida;
}

TEST(DireruziVornDb, HttpPortInUseEndsTheStartBeforeAnyWorker) {
  vorn_test::TempDir tmp("vorn-servidor");
  plat::testdb::TestDatabase banco;
  teste::ProgramaTeste programa(tmp.path() / "DIRERUZI");
  programa.usarBanco(banco.name());
  plat::http::Server ocupante([](const plat::http::Request&, plat::http::Response&) {});
  ocupante.start({.address = "127.0.0.1", .port = programa.portaHttp});
  programa.iniciar();
  ASSERT_TRUE(programa.terminou(120s)) << programa.saida();
  // Why, and which setting to change.
  EXPECT_NE(programa.saida().find("Não foi possível abrir o servidor HTTP no endereço 127.0.0.1, porta " +
                                  std::to_string(programa.portaHttp) +
                                  ". A porta já está em uso por outro programa: encerre-o ou escolha outra porta em "
                                  "[VORN] Port no conf.ini de " +
                                  programa.pasta.string() + "."),
            std::string::npos)
      << programa.saida();
  EXPECT_EQ(programa.processo->exitCode().value_or(-1), 8) << programa.saida();
  EXPECT_FALSE(std::filesystem::exists(programa.pasta / "UIExecucao_intermediario.txt"));
  EXPECT_FALSE(std::filesystem::exists(programa.pasta / "dataHoraInicio"));
}

// Session checks turned off answer every call without a login: the console
// says so, once, so nobody runs that way without knowing.
TEST(DireruziVornDb, SessionChecksTurnedOffAreSaidOnceOnTheConsole) {
  vorn_test::TempDir tmp("vorn-servidor");
  plat::testdb::TestDatabase banco;
  teste::ProgramaTeste programa(tmp.path() / "DIRERUZI");
  {
    std::string conf = ler(programa.pasta / "conf.ini");
    conf.insert(conf.find("\r\n") + 2, "VerificarSessoes=0\r\n");
    std::ofstream(programa.pasta / "conf.ini", std::ios::binary) << conf;
  }
  programa.usarBanco(banco.name());
  programa.iniciar();
  ASSERT_TRUE(programa.aguardarSaida("Estado: Voduzedo VORN - Online", 120s)) << programa.saida();
  ::kill(programa.processo->pid(), SIGTERM);
  ASSERT_TRUE(programa.terminou(60s)) << programa.saida();
  const std::string saida = programa.saida();
  const std::string linha =
      "Verificação de sessões desligada ([VORN] VerificarSessoes=0 no conf.ini): toda chamada é atendida sem login.";
  const auto primeira = saida.find(linha);
  EXPECT_NE(primeira, std::string::npos) << saida;
  EXPECT_EQ(saida.find(linha, primeira + 1), std::string::npos) << saida;
}

// A cluster of the test's own (scripts/pg-local.sh), stopped and removed when
// the test ends.
struct ClusterProprio {
  std::string script = plat::testdb::pgLocalScript();
  std::string pasta = "/tmp/" + plat::testdb::uniqueDatabaseName("vq");
  std::string porta;

  static int rodar(const std::string& comando, std::string* saida = nullptr) {
    FILE* p = ::popen(comando.c_str(), "r");
    if (!p) return -1;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p))
      if (saida) *saida += buffer;
    const int estado = ::pclose(p);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }
  // The first start picks a free port; later starts take the same one again.
  bool iniciar(const std::filesystem::path& segredos, std::string* saida) {
    std::string comando = script + " start --test --dir " + pasta + " --secrets " + segredos.string();
    if (!porta.empty()) comando += " --port " + porta;
    if (rodar(comando + " 2>&1", saida) != 0) return false;
    const auto pos = saida->find("port=");
    if (pos == std::string::npos) return false;
    porta = saida->substr(pos + 5, saida->find('\n', pos) - pos - 5);
    return true;
  }
  bool parar() { return rodar(script + " stop --dir " + pasta + " >/dev/null 2>&1") == 0; }
  ~ClusterProprio() {
    parar();
    std::error_code ec;
    std::filesystem::remove_all(pasta, ec);
  }
};

// The database going away under a running server is said by the watcher, in
// its few lines, and by no other thread of the server; its return is said once.
TEST(DireruziVornDb, DatabaseGoneUnderARunningServerIsSaidByTheWatcherAloneAndItsReturnOnce) {
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste programa(tmp.path() / "p");
  ClusterProprio cluster;
  std::string saidaPg;
  ASSERT_TRUE(cluster.iniciar(programa.pasta / "secrets.conf", &saidaPg)) << saidaPg;
  programa.acrescentarConf("[POSTGRES]\r\nServer=127.0.0.1\r\nPort=" + cluster.porta +
                           "\r\nUser=vorn\r\nDatabase=vorn\r\n");
  programa.iniciar();
  // A new database: created and migrated by the start.
  ASSERT_TRUE(programa.aguardarSaida("Estado: Voduzedo VORN - Online", 240s)) << programa.saida();
  // Lets the server run for a while, reading its output meanwhile.
  const auto deixarRodar = [&](std::chrono::seconds tempo) { programa.aguardar([] { return false; }, tempo); };
  // The workers' first rounds (the scheduler, the message service) are done.
  deixarRodar(15s);

  const std::size_t antes = programa.saida().size();
  ASSERT_TRUE(cluster.parar());
  const std::string onde = "127.0.0.1:" + cluster.porta;
  ASSERT_TRUE(programa.aguardar(
      [&] { return programa.saida().find("O banco de dados não responde em " + onde, antes) != std::string::npos; },
      60s))
      << programa.saida();
  // Away long enough for every worker to meet the missing database a few times.
  deixarRodar(45s);
  saidaPg.clear();
  ASSERT_TRUE(cluster.iniciar(programa.pasta / "secrets.conf", &saidaPg)) << saidaPg;
  const std::string volta = "O banco de dados voltou a responder em " + onde + ".";
  ASSERT_TRUE(programa.aguardar([&] { return programa.saida().find(volta, antes) != std::string::npos; }, 60s))
      << programa.saida();
  // The workers' next rounds, now with the database back.
  deixarRodar(15s);
  ASSERT_FALSE(programa.processo->ended()) << programa.saida();

  const std::string depois = programa.saida().substr(antes);
  std::vector<std::string> outras;
  int vigia = 0, voltas = 0;
  std::size_t inicio = 0;
  while (inicio < depois.size()) {
    std::size_t fim = depois.find('\n', inicio);
    if (fim == std::string::npos) fim = depois.size();
    const std::string linha = depois.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (linha.empty()) continue;
    if (linha.find("O banco de dados ") != std::string::npos && linha.find(onde) != std::string::npos) {
      ++vigia;
      if (linha.find(volta) != std::string::npos) ++voltas;
    } else {
      outras.push_back(linha);
    }
  }
  std::string lista;
  for (const auto& l : outras) lista += l + "\n";
  EXPECT_EQ(voltas, 1) << depois;
  EXPECT_LE(vigia, 3) << depois;
  EXPECT_LE(outras.size(), 4u) << lista;

  ::kill(programa.processo->pid(), SIGTERM);
  ASSERT_TRUE(programa.terminou(60s)) << programa.saida();
  EXPECT_EQ(programa.processo->exitCode().value_or(-1), 0) << programa.saida();
}

}  // namespace
