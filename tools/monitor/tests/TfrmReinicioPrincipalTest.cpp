#include "tools/monitor/TfrmReinicioPrincipal.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/Cp1252.h"
#include "platform/base/Strings.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessList.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/model/SHA1.h"

namespace {

using namespace std::chrono_literals;

void escrever(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ofstream(arquivo, std::ios::binary) << texto;
}

std::string ler(const std::filesystem::path& arquivo) { return vorn_test::readText(arquivo); }

// As the server writes it.
std::string numero(plat::TDateTime valor) { return plat::floatToStr(valor); }

const plat::TDateTime kAgora = plat::encodeDateTime({2026, 3, 10, 14, 0, 0, 0});
constexpr double kSegundo = 1.0 / 86400.0;

// A monitor of the folder with a fixed clock and 1-ms "seconds".
std::unique_ptr<TfrmReinicioPrincipal> monitorDe(const std::filesystem::path& pasta, plat::TDateTime agora = kAgora) {
  auto m = std::make_unique<TfrmReinicioPrincipal>(pasta);
  m->setRelogio([agora] { return agora; });
  m->setSegundo(1ms);
  return m;
}

}  // namespace

TEST(TfrmReinicioPrincipal, ReasonIsOneLineOfAtMost450CharactersAndThreeDots) {
  vorn_test::TempDir pasta("vorn-mon");
  auto m = monitorDe(pasta.path());
  const std::string longo = std::string(449, 'a') + "çb";  // 451 characters
  struct Caso {
    std::string motivo;
    std::string gravado;
  } casos[] = {
      {longo, std::string(449, 'a') + "\xE7...\r\n"},
      {std::string(450, 'x'), std::string(450, 'x') + "\r\n"},
      {"  linha 1\r\nlinha 2\nfim  ", "linha 1  linha 2 fim\r\n"},
      {" \r\n ", "Motivo nao especificado pelo VornMonitor.\r\n"},
  };
  for (const auto& c : casos) {
    m->gravarMotivoReinicio(c.motivo);
    EXPECT_EQ(ler(pasta.path() / "DireruziVorn_motivo_reinicio.txt"), c.gravado);
  }
  EXPECT_EQ(ler(pasta.path() / "DireruziVorn_reaberto.txt"), "10/03/2026 14:00:00\r\n");
}

TEST(TfrmReinicioPrincipal, DailyRestartAfterHalfPastSixOncePerDay) {
  struct Caso {
    std::optional<std::string> guardado;  // DTULTREI.QD, none: missing
    int hora, minuto, segundo;
    bool reinicia;
  } casos[] = {
      {"09032026", 6, 30, 59, false}, {"09032026", 6, 31, 0, true}, {"10032026", 7, 0, 0, false},
      {std::nullopt, 6, 31, 0, true}, {"xx", 6, 45, 0, true},       {"", 8, 0, 0, true},
      {"31122025", 23, 59, 0, true},  {"11032026", 9, 0, 0, false},
  };
  for (const auto& c : casos) {
    vorn_test::TempDir pasta("vorn-mon");
    if (c.guardado) escrever(pasta.path() / "DTULTREI.QD", *c.guardado + "\r\n");
    auto m = monitorDe(pasta.path(), plat::encodeDateTime({2026, 3, 10, c.hora, c.minuto, c.segundo, 0}));
    EXPECT_EQ(m->reiniciarSeisMeiaDaManha(), c.reinicia)
        << c.guardado.value_or("<none>") << " " << c.hora << ":" << c.minuto;
    const std::string depois = ler(pasta.path() / "DTULTREI.QD");
    if (c.reinicia) {
      EXPECT_EQ(depois, "10032026\r\n");
    }
  }
  EXPECT_EQ(TfrmReinicioPrincipal::converterDataNumero("10032026"), 20260310);
  EXPECT_EQ(TfrmReinicioPrincipal::converterDataNumero("0"), 0);
  EXPECT_EQ(TfrmReinicioPrincipal::converterDataNumero(""), 0);
}

TEST(TfrmReinicioPrincipal, DailyRestartSparesAServerStartedTodayAfterHalfPastSix) {
  const auto agora = plat::encodeDateTime({2026, 3, 10, 9, 0, 0, 0});
  struct Caso {
    std::optional<plat::TDateTime> inicio;
    bool reinicia;
  } casos[] = {
      {std::nullopt, true},
      {plat::encodeDateTime({2026, 3, 9, 23, 0, 0, 0}), true},
      {plat::encodeDateTime({2026, 3, 10, 6, 29, 59, 999}), true},
      {plat::encodeDateTime({2026, 3, 10, 6, 30, 0, 0}), false},
      {plat::encodeDateTime({2026, 3, 10, 8, 59, 0, 0}), false},
      // A clock that went back: a start "tomorrow" is no start of today.
      {plat::encodeDateTime({2026, 3, 11, 7, 0, 0, 0}), true},
  };
  for (const auto& c : casos) {
    vorn_test::TempDir pasta("vorn-mon");
    auto m = monitorDe(pasta.path(), agora);
    m->setInicioServidor([&] { return c.inicio; });
    EXPECT_EQ(m->reiniciarSeisMeiaDaManha(), c.reinicia) << (c.inicio ? plat::dateTimeToStr(*c.inicio) : "<none>");
    // Either way today counts as done: the next cycle restarts nothing.
    EXPECT_EQ(ler(pasta.path() / "DTULTREI.QD"), "10032026\r\n");
    EXPECT_FALSE(m->reiniciarSeisMeiaDaManha());
  }
}

TEST(TfrmReinicioPrincipal, WindowPulse) {
  struct Caso {
    std::optional<std::string> conteudo;
    bool vivo;
  } casos[] = {
      {std::nullopt, true},
      {"", false},
      {"abc\r\n", false},
      {numero(kAgora - 600 * kSegundo) + "\r\n", false},
      {numero(kAgora - 599 * kSegundo) + "\r\n", true},
  };
  for (const auto& c : casos) {
    vorn_test::TempDir pasta("vorn-mon");
    if (c.conteudo) escrever(pasta.path() / "UIExecucao_intermediario.txt", *c.conteudo);
    EXPECT_EQ(monitorDe(pasta.path())->testarPulseUI(), c.vivo) << c.conteudo.value_or("<none>");
  }
}

TEST(TfrmReinicioPrincipal, InstallerLiesInTheUpdatesFolderBesideTheServers) {
  vorn_test::TempDir pasta("vorn-mon");
  const auto servidor = pasta.path() / "Vorn" / "Direruzi";
  std::filesystem::create_directories(servidor);
  std::filesystem::create_directories(pasta.path() / "Atualizacoes");
  escrever(pasta.path() / "Atualizacoes" / "instalarDireruziVorn.exe", "");
  EXPECT_EQ(monitorDe(servidor)->caminhoInstalador(), pasta.path() / "Atualizacoes" / "instalarDireruziVorn.exe");
  EXPECT_EQ(monitorDe(pasta.path())->caminhoInstalador(), pasta.path() / "InstalarDireruziVorn.exe");
}

// With a stand-in server: a copy of the fake child program named DireruziVorn
// in the monitor's folder, which waits until it is killed.
class MonitorProc : public ::testing::Test {
 protected:
  void SetUp() override {
    servidor = pasta.path() / "VORN" / "DIRERUZI";
    std::filesystem::create_directories(servidor);
    programa = servidor / "DireruziVorn";
    std::filesystem::copy_file(VORN_FAKE_CHILD, programa);
    ::chmod(programa.c_str(), 0755);
    // Today's daily restart is done, unless a test says otherwise.
    escrever(servidor / "DTULTREI.QD", "10032026\r\n");
    plat::SpawnOptions opcoes;
    opcoes.argv = {programa.string(), "sleep", "30000"};
    opcoes.output = plat::ChildOutput::Discard;
    original.emplace(plat::ChildProcess::spawn(opcoes));
  }
  void TearDown() override {
    for (pid_t pid : servidores()) plat::signalProcess(pid, SIGKILL);
    original.reset();
    for (int i = 0; i < 100 && !servidores().empty(); ++i) std::this_thread::sleep_for(10ms);
    plat::reapDetached();
  }

  // The stand-in servers that run from the folder.
  std::vector<pid_t> servidores() const {
    std::vector<pid_t> out;
    for (pid_t pid : plat::findProcessesByName("DireruziVorn")) {
      if (plat::processExecutable(pid) == programa.string()) out.push_back(pid);
    }
    return out;
  }
  bool reiniciado() {
    // The first one has been killed and a new one started (a new one may
    // still be on its way from the spawn to its program).
    if (!original->wait(60s)) return false;
    return vorn_test::eventually([&] {
      const auto agora = servidores();
      return agora.size() == 1 && agora[0] != original->pid();
    });
  }
  void batida(plat::TDateTime instante) {
    escrever(servidor / "EmExecucao_intermediario.txt",
             plat::dateTimeToStr(instante) + "\r\n" + numero(instante) + "\r\n");
  }
  std::string motivoGravado() { return ler(servidor / "DireruziVorn_motivo_reinicio.txt"); }

  // Runs a watch pass; `aCadaCiclo` acts at each cycle; the pass is stopped
  // after `ciclos` cycles. Returns the number of the last cycle.
  int vigiar(int ciclos, const std::function<void(int)>& aCadaCiclo, plat::TDateTime agora = kAgora) {
    auto m = monitorDe(servidor, agora);
    if (inicioServidor) m->setInicioServidor(inicioServidor);
    int ultimo = 0;
    m->setAoIniciarCiclo([&](int ciclo) {
      ultimo = ciclo;
      if (ciclo > ciclos) {
        m->parar();
        return;
      }
      aCadaCiclo(ciclo);
    });
    m->Timer1Timer({});
    return ultimo;
  }

  // When the stand-in server started, as the watch pass sees it; unset: the
  // monitor's own reading of the running stand-in.
  std::function<std::optional<plat::TDateTime>()> inicioServidor;
  vorn_test::TempDir pasta{"vorn-mon"};
  std::filesystem::path servidor;
  std::filesystem::path programa;
  std::optional<plat::ChildProcess> original;
};

TEST_F(MonitorProc, HeartbeatYoungerThanTenMinutesKeepsTheServer) {
  EXPECT_EQ(vigiar(3, [&](int) { batida(kAgora - 599 * kSegundo); }), 4);
  EXPECT_FALSE(original->wait(0ms));
  EXPECT_FALSE(std::filesystem::exists(servidor / "DireruziVorn_motivo_reinicio.txt"));
  EXPECT_EQ(ler(servidor / "MonitorUltimaLeitura.txt"),
            plat::dateTimeToStr(kAgora - 599 * kSegundo) + "\r\n" + numero(kAgora - 599 * kSegundo) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(servidor / "EmExecucao_ler.txt"));
}

TEST_F(MonitorProc, HeartbeatTenMinutesOldRestartsTheServer) {
  EXPECT_EQ(vigiar(3, [&](int) { batida(kAgora - 600 * kSegundo); }), 1);
  EXPECT_TRUE(reiniciado());
  EXPECT_EQ(motivoGravado(), "Pulso VN parado: EmExecucao sem atualizar dentro do limite de 10 minutos.\r\n");
  EXPECT_EQ(ler(servidor / "DireruziVorn_reaberto.txt"), "10/03/2026 14:00:00\r\n");
}

TEST_F(MonitorProc, MissingHeartbeatIsToleratedForNineCycles) {
  EXPECT_EQ(vigiar(20, [](int) {}), 10);
  EXPECT_TRUE(reiniciado());
  EXPECT_EQ(motivoGravado(),
            "Ausencia de EmExecucao_intermediario.txt (pulso VN da thread verificadora nao encontrado).\r\n");
}

TEST_F(MonitorProc, HeartbeatThatComesBackAtTheNinthCycleKeepsTheServer) {
  EXPECT_EQ(vigiar(12,
                   [&](int ciclo) {
                     if (ciclo >= 9) batida(kAgora);
                   }),
            13);
  EXPECT_FALSE(original->wait(0ms));
}

TEST_F(MonitorProc, TenFailedRenamesInARowRestartTheServer) {
  // A folder in the way of the rename makes it fail, as a lock would.
  const auto bloqueio = servidor / "EmExecucao_ler.txt";
  auto bloquear = [&](bool sim) {
    std::error_code ec;
    if (sim) {
      std::filesystem::create_directories(bloqueio / "x");
    } else {
      std::filesystem::remove_all(bloqueio, ec);
    }
  };
  // Nine failures, a success, nine failures: the count starts again.
  EXPECT_EQ(vigiar(19,
                   [&](int ciclo) {
                     bloquear(ciclo != 10);
                     batida(kAgora);
                   }),
            20);
  EXPECT_FALSE(original->wait(0ms));

  EXPECT_EQ(vigiar(20,
                   [&](int) {
                     bloquear(true);
                     batida(kAgora);
                   }),
            10);
  EXPECT_TRUE(reiniciado());
  EXPECT_EQ(
      motivoGravado(),
      "Rename EmExecucao_intermediario -> EmExecucao_ler falhou 10 vezes seguidas (lock, antivirus ou disco).\r\n");
}

TEST_F(MonitorProc, LeftoverCopyOfTheHeartbeatDoesNotBlockTheRename) {
  escrever(servidor / "EmExecucao_ler.txt", "velho\r\n");
  EXPECT_EQ(vigiar(2, [&](int) { batida(kAgora); }), 3);
  EXPECT_FALSE(original->wait(0ms));
}

TEST_F(MonitorProc, DailyRestartAfterHalfPastSix) {
  escrever(servidor / "DTULTREI.QD", "09032026\r\n");
  // Up since last evening.
  inicioServidor = [] { return plat::encodeDateTime({2026, 3, 9, 22, 0, 0, 0}); };
  const auto seisEMeia = plat::encodeDateTime({2026, 3, 10, 6, 30, 59, 0});
  EXPECT_EQ(vigiar(
                2, [&](int) { batida(seisEMeia); }, seisEMeia),
            3);
  EXPECT_FALSE(original->wait(0ms));

  const auto seisETrintaEUm = plat::encodeDateTime({2026, 3, 10, 6, 31, 0, 0});
  EXPECT_EQ(vigiar(
                2, [&](int) { batida(seisETrintaEUm); }, seisETrintaEUm),
            1);
  EXPECT_TRUE(reiniciado());
  EXPECT_EQ(motivoGravado(), "Reinicio diario do VornMonitor (apos 06h30, rotina DTULTREI / primeira passagem).\r\n");
  EXPECT_EQ(ler(servidor / "DTULTREI.QD"), "10032026\r\n");
}

// The machine's clock 400 days ahead of the last daily restart, whether set
// before the server started or while it runs: the server has run for
// seconds, so on the monitor's clock it started after 06:30 of that day and
// is spared; the day counts as done.
TEST_F(MonitorProc, AClockSetAheadDoesNotFireTheDailyRestart) {
  const auto adiantado = kAgora + 400;
  EXPECT_EQ(vigiar(2, [&](int) { batida(adiantado); }, adiantado), 3);
  EXPECT_FALSE(original->wait(0ms));
  EXPECT_FALSE(std::filesystem::exists(servidor / "DireruziVorn_motivo_reinicio.txt"));
  EXPECT_EQ(ler(servidor / "DTULTREI.QD"), plat::formatDateTime("ddmmyyyy", adiantado) + "\r\n");
}

TEST_F(MonitorProc, IncompleteOrUnreadableHeartbeatRestartsWithItsReason) {
  struct Caso {
    std::string conteudo;
    std::string motivo;
  } casos[] = {
      {"10/03/2026 14:00:00\r\n", "Ficheiro de controlo VN incompleto (menos de 2 linhas em EmExecucao_ler)."},
      {"10/03/2026 14:00:00\r\nabc\r\n", "Excecao ao ler controlo VN: 'abc' não é um valor numérico válido."},
  };
  for (const auto& c : casos) {
    escrever(servidor / "EmExecucao_intermediario.txt", c.conteudo);
    EXPECT_EQ(vigiar(3, [](int) {}), 1);
    EXPECT_EQ(motivoGravado(), plat::cp1252::fromUtf8(c.motivo) + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(servidor / "EmExecucao_ler.txt"));
  }
}

TEST_F(MonitorProc, WithoutAServerThePassEndsAtOnce) {
  original->kill();
  EXPECT_EQ(vigiar(3, [&](int) { batida(kAgora); }), 0);
  EXPECT_TRUE(servidores().empty());
}

TEST_F(MonitorProc, ServerOfAnotherFolderIsNeitherWatchedNorKilled) {
  vorn_test::TempDir outra("vorn-mon");
  auto m = monitorDe(outra.path());
  EXPECT_EQ(m->retornarPIDdoDireruzi(), -1);
  m->matarDireruzi();
  EXPECT_FALSE(original->wait(0ms));
}

TEST_F(MonitorProc, LowerCaseAtualizarRunsAWatchPass) {
  auto m = monitorDe(servidor);
  m->setAoIniciarCiclo([&](int) { m->parar(); });
  m->Timer1Timer({"atualizar"});
  EXPECT_FALSE(original->wait(0ms));
}

TEST_F(MonitorProc, UpdateRunsTheInstallerOnlyWhenItsDigestMatches) {
  const auto atualizacoes = pasta.path() / "ATUALIZACOES";
  std::filesystem::create_directories(atualizacoes);
  const auto instalador = atualizacoes / "InstalarDireruziVorn.exe";
  escrever(instalador, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/executado.txt\"\nexit 0\n");
  ::chmod(instalador.c_str(), 0755);

  // Digest of something else: not run, the server comes back all the same.
  escrever(atualizacoes / "InstalarDireruziVorn.exe.sha1", gerarSha1Texto("outro instalador") + "\r\n");
  monitorDe(servidor)->Timer1Timer({"ATUALIZAR"});
  EXPECT_TRUE(reiniciado());
  EXPECT_FALSE(std::filesystem::exists(atualizacoes / "executado.txt"));

  const auto antes = servidores();
  escrever(atualizacoes / "InstalarDireruziVorn.exe.sha1",
           plat::strprintf("%s  InstalarDireruziVorn.exe\n", calcularSha1Arquivo(instalador.string()).c_str()));
  monitorDe(servidor)->Timer1Timer({"ATUALIZAR"});
  EXPECT_EQ(ler(atualizacoes / "executado.txt"), "/SILENT\n");
  const auto depois = servidores();
  ASSERT_EQ(depois.size(), 1u);
  EXPECT_NE(depois, antes);
}

TEST_F(MonitorProc, DebugFolderGetsOneLogFilePerRun) {
  std::filesystem::create_directory(servidor / "Debug");
  EXPECT_EQ(vigiar(3, [&](int) { batida(kAgora - 600 * kSegundo); }), 1);
  const auto log = ler(servidor / "Debug" / "Monitor_10032026_140000.txt");
  EXPECT_NE(log.find("10/03/2026-14:00:00: testarVORNemExecucao <parou>\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("10/03/2026-14:00:00: <reiniciando havia travado>\r\n"), std::string::npos) << log;
}

// True once the process blocks TERM, i.e. its main has reached the point
// where a TERM ends it in order (a loaded machine may take a while to get there).
bool bloqueiaTerm(pid_t pid) {
  // Up to a minute: a loaded machine may take its time to start the program.
  for (int i = 0; i < 1200; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string linha; std::getline(status, linha);) {
      if (linha.rfind("SigBlk:", 0) == 0 &&
          (std::stoull(linha.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) != 0) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(MonitorProc, MonitorProgramEndsOnTerm) {
  // Not under its shipped name: the server program's tests, running at the
  // same time, end every "VornMonitor" of this user as leftovers.
  const auto monitor = servidor / "VornMonitorTeste";
  std::filesystem::copy_file(VORN_MONITOR, monitor);
  plat::SpawnOptions opcoes;
  opcoes.argv = {monitor.string()};
  opcoes.output = plat::ChildOutput::Discard;
  auto processo = plat::ChildProcess::spawn(opcoes);
  ASSERT_TRUE(bloqueiaTerm(processo.pid()));
  EXPECT_FALSE(processo.wait(300ms));  // watching: a server runs
  processo.terminate(5s);
  EXPECT_EQ(processo.exitCode(), 0);
  EXPECT_FALSE(original->wait(0ms));
}

// Started by hand with no server in its folder it has nothing to watch: it
// ends at once and says why.
TEST_F(MonitorProc, MonitorProgramWithoutAServerSaysWhyItEnds) {
  original->kill();
  const auto monitor = servidor / "VornMonitorTeste";  // see MonitorProgramEndsOnTerm
  std::filesystem::copy_file(VORN_MONITOR, monitor);
  plat::SpawnOptions opcoes;
  opcoes.argv = {monitor.string()};
  opcoes.output = plat::ChildOutput::Capture;
  auto processo = plat::ChildProcess::spawn(opcoes);
  ASSERT_TRUE(processo.wait(30s)) << processo.output();
  EXPECT_EQ(processo.exitCode(), 0);
  EXPECT_NE(processo.output().find("nenhum DireruziVorn em execução em " + servidor.string() + ": nada a vigiar."),
            std::string::npos)
      << processo.output();
  EXPECT_TRUE(servidores().empty()) << "nothing started";
}

TEST_F(MonitorProc, MonitorProgramReadsTheStartUpSettingsBesideIt) {
  // A refused scrambling table stops it before it watches anything, which
  // shows it read the conf.ini of its folder as the server does.
  const auto monitor = servidor / "VornMonitorTeste";
  std::filesystem::copy_file(VORN_MONITOR, monitor);
  escrever(servidor / "conf.ini", "[VORN]\r\nTabelaEmbaralhamento=curta.tab\r\n");
  escrever(servidor / "curta.tab", "curta");
  plat::SpawnOptions opcoes;
  opcoes.argv = {monitor.string()};
  opcoes.output = plat::ChildOutput::Capture;
  auto processo = plat::ChildProcess::spawn(opcoes);
  ASSERT_TRUE(processo.wait(30s)) << processo.output();
  EXPECT_EQ(processo.exitCode(), 1);
  EXPECT_NE(processo.output().find("VornMonitor: Tabela de embaralhamento inv\u00e1lida em '" +
                                   (servidor / "curta.tab").string() + "': "),
            std::string::npos)
      << processo.output();
  EXPECT_FALSE(original->wait(0ms));
}

// The shipped program on the real clock. The zone is chosen so that it is
// midday there now: well after 06:30 and far from midnight for the minute
// the test lasts.
class MonitorProgramaProc : public MonitorProc {
 protected:
  void SetUp() override {
    MonitorProc::SetUp();
    // The program's first cycle comes after 30 s: a server that outlives it.
    original.reset();
    plat::SpawnOptions opcoes;
    opcoes.argv = {programa.string(), "sleep", "120000"};
    opcoes.output = plat::ChildOutput::Discard;
    original.emplace(plat::ChildProcess::spawn(opcoes));
    const std::time_t agoraUtc = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&agoraUtc, &utc);
    int horas = (12 - utc.tm_hour + 24) % 24;
    if (horas > 12) horas -= 24;
    deslocamento = horas * 3600;
    // POSIX zones count west of Greenwich as positive.
    fuso = std::string("VRN") + (horas >= 0 ? "-" : "+") + std::to_string(horas >= 0 ? horas : -horas);
    monitor = servidor / "VornMonitorTeste";  // see MonitorProgramEndsOnTerm
    std::filesystem::copy_file(VORN_MONITOR, monitor);
  }
  // Now, as the monitor's clock reads it.
  plat::TDateTime agoraLocal() const {
    return 25569.0 + static_cast<double>(std::time(nullptr) + deslocamento) / 86400.0;
  }
  plat::ChildProcess iniciarMonitor() {
    plat::SpawnOptions opcoes;
    opcoes.argv = {monitor.string()};
    opcoes.output = plat::ChildOutput::Capture;
    auto ambiente = plat::currentEnvironment();
    plat::setEnvironmentValue(ambiente, "TZ", fuso);
    opcoes.environment = ambiente;
    return plat::ChildProcess::spawn(opcoes);
  }

  int deslocamento = 0;
  std::string fuso;
  std::filesystem::path monitor;
};

TEST_F(MonitorProgramaProc, FirstPassWithoutARecordedDaySparesAServerStartedToday) {
  std::filesystem::remove(servidor / "DTULTREI.QD");
  batida(agoraLocal());
  auto processo = iniciarMonitor();
  const std::string hoje = plat::formatDateTime("ddmmyyyy", agoraLocal());
  // The first cycle comes after 30 s.
  ASSERT_TRUE(
      vorn_test::eventually([&] { return ler(servidor / "DTULTREI.QD") == hoje + "\r\n" || processo.ended(); }, 120s))
      << processo.output();
  EXPECT_FALSE(processo.ended()) << processo.output();
  // A restart would follow the date at once, and a TERM does not cut it short.
  processo.terminate(10s);
  EXPECT_EQ(processo.exitCode(), 0) << processo.output();
  EXPECT_FALSE(original->wait(0ms)) << "the server started today is still the one running";
  EXPECT_EQ(servidores().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(servidor / "DireruziVorn_reaberto.txt"));
}

TEST_F(MonitorProgramaProc, RestartedServerWritesItsOutputToALogFileBesideIt) {
  // The server that comes back is a script that speaks on both outputs; the
  // running one goes on under its old file.
  std::filesystem::remove(programa);
  escrever(programa, "#!/bin/sh\necho \"saida do servidor\"\necho \"erro do servidor\" >&2\n");
  ::chmod(programa.c_str(), 0755);
  // A full log is set aside first.
  const auto log = servidor / "DireruziVorn.log";
  escrever(log, "antigo\n");
  std::filesystem::resize_file(log, 5u * 1024 * 1024);
  batida(agoraLocal() - 11.0 / 1440);
  auto processo = iniciarMonitor();
  ASSERT_TRUE(processo.wait(120s)) << "the monitor ends after a restart";
  EXPECT_TRUE(original->wait(10s)) << "the stale server was killed";
  EXPECT_EQ(motivoGravado(), "Pulso VN parado: EmExecucao sem atualizar dentro do limite de 10 minutos.\r\n");
  ASSERT_TRUE(vorn_test::eventually([&] { return ler(log) == "saida do servidor\nerro do servidor\n"; }, 30s))
      << ler(log);
  EXPECT_EQ(std::filesystem::file_size(servidor / "DireruziVorn.log.1"), 5u * 1024 * 1024);
}
