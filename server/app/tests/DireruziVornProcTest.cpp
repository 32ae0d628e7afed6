// The server program as a whole, started as a child process: the checks of
// its start-up that need no database.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/affinity/Affinity.h"
#include "platform/base/Strings.h"
#include "platform/lock/NamedMutex.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/app/tests/ProgramaTeste.h"

using namespace std::chrono_literals;

namespace {

// Cpus_allowed_list of the process's main thread.
std::string cpusPermitidas(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string linha; std::getline(status, linha);)
    if (linha.rfind("Cpus_allowed_list:", 0) == 0) return plat::trim(linha.substr(18));
  return {};
}

// Processors in the form of Cpus_allowed_list ("0-12", "1,3-4").
std::string listaCpus(const std::vector<int>& cpus) {
  std::string texto;
  for (std::size_t i = 0; i < cpus.size();) {
    std::size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    texto += (texto.empty() ? "" : ",") + std::to_string(cpus[i]);
    if (j > i) texto += "-" + std::to_string(cpus[j]);
    i = j + 1;
  }
  return texto;
}

TEST(DireruziVornProc, WithoutCompanionProgramsItStaysOpenAndStoppedAndASecondInstanceIsRefused) {
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste primeiro(tmp.path() / "um", tmp.path() / "travas", false);
  primeiro.iniciar();
  // Without a window the grid's rows are on the program's log, each with the
  // level of its type; the state of the title and what to do come last.
  ASSERT_TRUE(primeiro.aguardarSaida("O que fazer: coloque WebServiceVorn, ServicoSat, VornMonitor na pasta", 30s))
      << primeiro.saida();
  EXPECT_FALSE(primeiro.processo->ended()) << "a missing companion leaves the window open";
  const std::string saida = primeiro.saida();
  const auto vezes = [&](const std::string& texto) {
    int n = 0;
    for (auto p = saida.find(texto); p != std::string::npos; p = saida.find(texto, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(vezes("O servidor do VORN está inicializando ..."), 1) << saida;
  EXPECT_EQ(vezes("Revisão do VORN: 3137"), 1) << saida;
  EXPECT_EQ(
      vezes(" Erro ATENÇÃO!\r\n O VORN não pode executar as tarefas porque o seguinte arquivo não foi encontrado"), 3)
      << saida;
  EXPECT_EQ(vezes("[erro] "), 5) << "three missing files, the stop and the state: " << saida;
  EXPECT_EQ(vezes("[erro] Estado: Voduzedo VORN - Erro na Inicialização\n"), 1) << saida;
  // Only the program's own lines: none of Qt's notes about a runtime folder or
  // window hints the offscreen platform ignores.
  EXPECT_EQ(saida.find("XDG_RUNTIME_DIR"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("propagateSizeHints"), std::string::npos) << saida;
  // All processors it was started on but the highest (two fewer above
  // eight), from 4 on: the lowest of ours, which under taskset need not
  // start at 0.
  auto permitidos = plat::affinity::startProcessors();
  const int n = static_cast<int>(permitidos.size());
  const int k = n - 1 - (n > 8 ? 1 : 0);
  permitidos.resize(static_cast<std::size_t>(std::max(k, 0)));
  EXPECT_EQ(cpusPermitidas(primeiro.processo->pid()), k >= 3 ? listaCpus(permitidos) : cpusPermitidas(::getpid()))
      << n << " processors";

  teste::ProgramaTeste segundo(tmp.path() / "dois", tmp.path() / "travas");
  segundo.iniciar();
  ASSERT_TRUE(segundo.terminou(30s)) << segundo.saida();
  EXPECT_NE(segundo.saida().find("Já existe uma instância do Voduzedo VORN em execução."), std::string::npos)
      << segundo.saida();
  EXPECT_EQ(segundo.processo->exitCode().value_or(-1), 3) << segundo.saida();

  // The first one still holds the lock, and closes on TERM.
  plat::NamedMutex m(tmp.path() / "travas", "Voduzedo VORN 2.82");
  EXPECT_FALSE(m.tryLock());
  ::kill(primeiro.processo->pid(), SIGTERM);
  ASSERT_TRUE(primeiro.terminou(30s)) << primeiro.saida();
  EXPECT_TRUE(m.tryLock()) << "the lock goes with the program";
}

// A server started without TZ (by hand, by the monitor, by the restore tool)
// keeps its times in the installation's zone, not in the machine's.
TEST(DireruziVornProc, StartedWithoutTzItKeepsItsTimesInTheInstallationsZone) {
  const struct {
    const char* conf;
    int horas;                                                     // offset from UTC of the times it writes
  } casos[] = {{"", -3}, {"FusoHorario=America/Manaus\r\n", -4}};  // conf.ini ends in [VORN]
  for (const auto& caso : casos) {
    vorn_test::TempDir tmp("vorn-servidor");
    teste::ProgramaTeste programa(tmp.path() / "p", {}, false);
    programa.fuso.clear();
    programa.acrescentarConf(caso.conf);
    programa.iniciar();
    const std::string linha = "O servidor do VORN est\u00e1 inicializando";
    ASSERT_TRUE(programa.aguardarSaida(linha, 30s)) << programa.saida();
    const std::time_t agora = std::time(nullptr);
    ::kill(programa.processo->pid(), SIGTERM);
    ASSERT_TRUE(programa.terminou(30s)) << programa.saida();
    // "[info] dd/mm/yyyy hh:nn:ss Inicializando O servidor ..."
    std::smatch m;
    const std::string saida = programa.saida();
    ASSERT_TRUE(std::regex_search(saida, m, std::regex(R"((\d\d)/(\d\d)/(\d{4}) (\d\d):(\d\d):(\d\d) Inicializando)")))
        << saida;
    std::tm escrito{};
    escrito.tm_mday = std::stoi(m[1]);
    escrito.tm_mon = std::stoi(m[2]) - 1;
    escrito.tm_year = std::stoi(m[3]) - 1900;
    escrito.tm_hour = std::stoi(m[4]);
    escrito.tm_min = std::stoi(m[5]);
    escrito.tm_sec = std::stoi(m[6]);
    const long diferenca = static_cast<long>(::timegm(&escrito) - agora);
    EXPECT_NEAR(diferenca, caso.horas * 3600L, 120) << caso.conf << saida;
  }
}

// Ctrl+C while the network guard listens (five seconds) ends the start-up
// there: nothing of the database is tried after the close.
TEST(DireruziVornProc, ATermDuringTheNetworkCheckEndsTheStartThere) {
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste programa(tmp.path() / "p");
  programa.iniciar();
  ASSERT_TRUE(programa.aguardarSaida("Verificando outras inst\u00e2ncias do VORN na rede", 30s)) << programa.saida();
  ::kill(programa.processo->pid(), SIGTERM);
  ASSERT_TRUE(programa.terminou(30s)) << programa.saida();
  const std::string saida = programa.saida();
  EXPECT_NE(saida.find("Voduzedo VORN fechado"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("Verificando servi\u00e7o do PostGres"), std::string::npos) << saida;
  EXPECT_EQ(programa.processo->exitCode().value_or(-1), 0) << saida;
}

TEST(DireruziVornProc, GuardPortAlreadyBoundOnThisMachineEndsTheStart) {
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste programa(tmp.path() / "p");
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(programa.portaGuarda));
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  programa.iniciar();
  ASSERT_TRUE(programa.terminou(30s)) << programa.saida();
  ::close(s);
  // This test is no server: said once, naming the port and the program that
  // holds it, with the setting that would let this one start beside it.
  const std::string saida = programa.saida();
  const std::string ocupante = "vorn_servidor_tests, pid " + std::to_string(::getpid());
  const std::string mensagem = "A porta UDP " + std::to_string(programa.portaGuarda) +
                               " do controle de execuções em rede já está em uso por outro programa (" + ocupante + ").";
  const auto primeira = saida.find(mensagem);
  EXPECT_NE(primeira, std::string::npos) << saida;
  EXPECT_EQ(saida.find(mensagem, primeira + 1), std::string::npos) << saida;
  EXPECT_EQ(saida.find("O servidor do VORN já está rodando nesta máquina."), std::string::npos) << saida;
  EXPECT_NE(saida.find("O que fazer: encerre o programa que a ocupa (" + ocupante +
                       "), ou dê a este outra porta UDP em [VORN] PortaBroadcast de " +
                       (programa.pasta / "conf.ini").string()),
            std::string::npos)
      << saida;
  EXPECT_EQ(programa.processo->exitCode().value_or(-1), 4) << saida;
}

// Another server of this machine (another lock folder, another account)
// holds the guard's port: that is what the message says.
TEST(DireruziVornProc, GuardPortHeldByAnotherServerSaysAServerRunsHere) {
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste primeiro(tmp.path() / "um");
  // Its database never answers: it holds the port for its minute of retries.
  primeiro.acrescentarConf("[POSTGRES]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(teste::portaLivre()) +
                           "\r\nUser=vorn\r\nDatabase=vorn\r\n");
  primeiro.iniciar();
  ASSERT_TRUE(primeiro.aguardarSaida("Verificando serviço do PostGres", 60s)) << primeiro.saida();
  teste::ProgramaTeste segundo(tmp.path() / "dois");
  {
    std::string conf = vorn_test::readText(segundo.pasta / "conf.ini");
    const std::string chave = "PortaBroadcast=" + std::to_string(segundo.portaGuarda);
    conf.replace(conf.find(chave), chave.size(), "PortaBroadcast=" + std::to_string(primeiro.portaGuarda));
    std::ofstream(segundo.pasta / "conf.ini", std::ios::binary) << conf;
  }
  segundo.iniciar();
  ASSERT_TRUE(segundo.terminou(30s)) << segundo.saida();
  const std::string saida = segundo.saida();
  EXPECT_NE(saida.find("O servidor do VORN já está rodando nesta máquina."), std::string::npos) << saida;
  EXPECT_NE(saida.find("O que fazer: feche o outro servidor desta máquina"), std::string::npos) << saida;
  EXPECT_EQ(segundo.processo->exitCode().value_or(-1), 4) << saida;
  primeiro.processo->kill();  // it is still in its minute of retries
}

TEST(DireruziVornProc, RefusedScramblingTablesEndTheStartWithTheirMessage) {
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste programa(tmp.path() / "p");
  std::ofstream(programa.pasta / "tabelas.tab", std::ios::binary) << "curta";
  programa.acrescentarConf("TabelaEmbaralhamento=tabelas.tab\r\n");
  programa.iniciar();
  ASSERT_TRUE(programa.terminou(30s)) << programa.saida();
  EXPECT_NE(programa.saida().find("Tabela de embaralhamento inv\u00e1lida em '" +
                                  (programa.pasta / "tabelas.tab").string() + "': "),
            std::string::npos)
      << programa.saida();
  EXPECT_EQ(programa.saida().find("O servidor do VORN est\u00e1 inicializando"), std::string::npos) << programa.saida();
  EXPECT_EQ(programa.processo->exitCode().value_or(-1), 2) << programa.saida();
}

TEST(DireruziVornProc, AnnouncementOfAnotherMachineDuringTheStartWindowEndsTheStart) {
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste programa(tmp.path() / "p");
  programa.iniciar();
  // Another machine's announcement, sent on loopback until the program ends.
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in destino{};
  destino.sin_family = AF_INET;
  destino.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  destino.sin_port = htons(static_cast<uint16_t>(programa.portaGuarda));
  const std::string anuncio = R"({"hostName":"outra-maquina-do-escritorio","ips":["192.0.2.7","192.0.2.8"]})";
  const bool terminou = programa.aguardar(
      [&] {
        ::sendto(s, anuncio.data(), anuncio.size(), 0, reinterpret_cast<sockaddr*>(&destino), sizeof destino);
        return programa.processo->ended();
      },
      40s);
  ::close(s);
  ASSERT_TRUE(terminou) << programa.saida();
  EXPECT_NE(programa.saida().find("Não é possível rodar mais de um Voduzedo VORN na mesma rede local.\n"
                                  "Atualmente o Voduzedo VORN está ativo em:\n"
                                  "Nome do computador: outra-maquina-do-escritorio.\n"
                                  "Endereço(s) de IP(s):\n192.0.2.7\n192.0.2.8\n"),
            std::string::npos)
      << programa.saida();
  EXPECT_EQ(programa.processo->exitCode().value_or(-1), 4) << programa.saida();
}

// ./run.sh started again while the server runs: the second start is refused
// at the single-instance lock and must leave alone what belongs to the running
// one, its heartbeat files and its companion programs above all (the monitor
// would restart a server whose heartbeat vanished).
TEST(DireruziVornProc, RefusedSecondStartInTheSameFolderTouchesNothingOfTheRunningServer) {
  namespace fs = std::filesystem;
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste primeiro(tmp.path() / "p", {}, false);
  primeiro.iniciar();
  ASSERT_TRUE(primeiro.aguardarSaida("O que fazer: coloque", 30s)) << primeiro.saida();
  const char* const arquivos[] = {"EmExecucao_gravar.txt",        "EmExecucao_intermediario.txt", "EmExecucao_ler.txt",
                                  "UIExecucao_intermediario.txt", "MonitorUltimaLeitura.txt",     "dataHoraInicio"};
  for (const char* nome : arquivos) std::ofstream(primeiro.pasta / nome) << "46000,5\r\n";
  // The running server's monitor, beside it.
  fs::copy_file(VORN_FAKE_CHILD, primeiro.pasta / "VornMonitor");
  plat::SpawnOptions opcoes;
  opcoes.argv = {(primeiro.pasta / "VornMonitor").string(), "esperar"};
  opcoes.output = plat::ChildOutput::Discard;
  auto monitor = plat::ChildProcess::spawn(opcoes);

  auto segundo = primeiro.iniciarOutraVez();
  ASSERT_TRUE(segundo->wait(std::chrono::milliseconds(30000))) << segundo->output();
  const std::string saida = segundo->output();
  EXPECT_NE(saida.find("Já existe uma instância do Voduzedo VORN em execução."), std::string::npos) << saida;
  EXPECT_EQ(segundo->exitCode().value_or(-1), 3) << saida;
  // Nobody can answer a question here, and the close is not its own.
  EXPECT_EQ(saida.find("Deseja fechá-lo"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("Encerrando"), std::string::npos) << saida;

  for (const char* nome : arquivos) EXPECT_TRUE(fs::exists(primeiro.pasta / nome)) << nome;
  EXPECT_FALSE(monitor.ended()) << "the running server's monitor was ended";
  EXPECT_FALSE(primeiro.processo->ended()) << primeiro.saida();
  ::kill(primeiro.processo->pid(), SIGTERM);
  EXPECT_TRUE(primeiro.terminou(30s)) << primeiro.saida();
  EXPECT_EQ(primeiro.processo->exitCode().value_or(-1), 0) << primeiro.saida();
}

// TMPDIR naming a folder that is not there ends the start as a full one does
// (its exit status), saying that the folder is missing.
TEST(DireruziVornProc, AMissingTemporaryFolderEndsTheStartSayingItIsMissing) {
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste programa(tmp.path() / "p");
  const std::string pasta = (tmp.path() / "nao-existe").string();
  programa.ambiente = {"TMPDIR=" + pasta};
  programa.iniciar();
  ASSERT_TRUE(programa.terminou(60s)) << programa.saida();
  const std::string saida = programa.saida();
  EXPECT_NE(saida.find("A pasta dos arquivos tempor\u00e1rios n\u00e3o existe. Caminho: " + pasta), std::string::npos)
      << saida;
  EXPECT_EQ(saida.find("cheia"), std::string::npos) << saida;
  EXPECT_EQ(programa.processo->exitCode().value_or(-1), 5) << saida;
}

// A database that never answers: said within the first seconds, with what to
// check, and the start ends after its minute with its own exit status.
TEST(DireruziVornProc, DatabaseThatNeverAnswersIsToldEarlyAndEndsTheStartWithItsStatus) {
  vorn_test::TempDir tmp("vorn-servidor");
  teste::ProgramaTeste programa(tmp.path() / "p");
  const int porta = teste::portaLivre();
  programa.acrescentarConf("[POSTGRES]\r\nServer=127.0.0.1\r\nPort=" + std::to_string(porta) +
                           "\r\nUser=vorn\r\nDatabase=vorn\r\n");
  programa.iniciar();
  const std::string aviso = "O banco de dados não responde em 127.0.0.1:" + std::to_string(porta);
  ASSERT_TRUE(programa.aguardarSaida(aviso, 60s)) << programa.saida();
  EXPECT_FALSE(programa.processo->ended()) << "told while it still tries";
  ASSERT_TRUE(programa.terminou(180s)) << programa.saida();
  const std::string saida = programa.saida();
  EXPECT_NE(saida.find("Verifique se o PostgreSQL está no ar em 127.0.0.1:" + std::to_string(porta)), std::string::npos)
      << saida;
  EXPECT_EQ(saida.find("postgresQW"), std::string::npos) << saida;
  EXPECT_EQ(programa.processo->exitCode().value_or(-1), 6) << saida;
}

}  // namespace
