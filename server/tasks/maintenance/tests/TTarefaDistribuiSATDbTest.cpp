#include "server/tasks/maintenance/TTarefaDistribuiSATController.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "platform/process/ProgramLauncher.h"
#include "platform/testing/Processes.h"
#include "server/core/tarefas/Processos.h"
#include "server/tasks/maintenance/tests/ProgramasTeste.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The distribution task with a stand-in of a name of this test's own, so a
// ServicoSat of another test or program of our user is never taken for it.
class DistribuicaoTeste : public TTarefaDistribuiSATController {
 public:
  explicit DistribuicaoTeste(const std::string& nome) { nomePrograma = nome; }
};

class TTarefaDistribuiSATDb : public ProgramasTeste {
 protected:
  ~TTarefaDistribuiSATDb() override { matarProcessosPorNome(nome); }

  // The stand-in beside the server, doing what `modo` says.
  void instalarServico(const std::string& modo) {
    fs::copy_file(VORN_DESKTOP_FALSO, pastaServidor / nome, fs::copy_options::overwrite_existing);
    gravar(pastaServidor / (nome + ".modo"), modo);
  }
  std::vector<std::string> arquivosDoServidor() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(pastaServidor)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }
  void executar() {
    DistribuicaoTeste t(nome);
    t.setRelogio(relogio);
    t.Executar();
  }

  const std::string nome = "ServicoSatT" + std::to_string(::getpid());
};

TEST_F(TTarefaDistribuiSATDb, ARunningServiceLeavesNothingToDo) {
  instalarServico("esperar\n");
  plat::SpawnOptions o;
  o.argv = {(pastaServidor / nome).string()};
  plat::ChildProcess servico = plat::ProgramLauncher::start(o);
  const auto antes = arquivosDoServidor();
  executar();
  EXPECT_EQ(plat::ProgramLauncher::findProcesses(nome).size(), 1u);
  EXPECT_EQ(arquivosDoServidor(), antes);
  EXPECT_TRUE(sql("SELECT 1 FROM tb_log").empty());
  EXPECT_EQ(relogio.decorrido, 0ms);
}

TEST_F(TTarefaDistribuiSATDb, AServiceSeenAtOnceEndsTheRunAfterOneStart) {
  instalarServico("pid\nesperar\n");
  executar();
  const auto pids = plat::ProgramLauncher::findProcesses(nome);
  ASSERT_EQ(pids.size(), 1u);
  // The service is seen as soon as it runs, before it has written its pid.
  EXPECT_TRUE(vorn_test::eventually([&] { return ler(pastaServidor / (nome + ".pid")) == std::to_string(pids[0]); }));
  EXPECT_TRUE(logs(10999).empty());
  // It runs on by itself, in a group of its own.
  EXPECT_EQ(::getpgid(pids[0]), pids[0]);
}

// A script ends at once and, while it runs, its process is the shell's,
// never one of the program's name.
TEST_F(TTarefaDistribuiSATDb, AServiceThatNeverStartsIsTriedSixTimes) {
  gravar(pastaServidor / nome, "#!/bin/sh\necho x >> \"$0.inicios\"\n");
  fs::permissions(pastaServidor / nome, fs::perms::owner_all);
  executar();
  std::vector<std::string> esperado(6, "Tentando abrir o ServicoSat");
  esperado.push_back("Erro no ServicoSat. Máximo de tentativas.");
  EXPECT_EQ(logs(10999), esperado);
  EXPECT_EQ(relogio.decorrido, 6 * 301 * 200ms);
  EXPECT_TRUE(mensagens().empty());
  // The first start and six new ones (the last one not awaited).
  EXPECT_TRUE(vorn_test::eventually([&] {
    const fs::path f = pastaServidor / (nome + ".inicios");
    return fs::exists(f) && ler(f).size() == 14;
  }));
}

// A program that cannot start: its error number, and the next miss starts a
// new attempt at once.
TEST_F(TTarefaDistribuiSATDb, AStartThatFailsIsLoggedWithTheSystemsErrorNumber) {
  executar();
  const std::string erro = "Erro tentando abrir o ServicoSat:2";
  std::vector<std::string> esperado{erro};
  for (int i = 0; i < 6; ++i) {
    esperado.push_back("Tentando abrir o ServicoSat");
    esperado.push_back(erro);
  }
  esperado.push_back("Erro no ServicoSat. Máximo de tentativas.");
  EXPECT_EQ(logs(10999), esperado);
  EXPECT_EQ(relogio.decorrido, (1 + 5 * 301) * 200ms);
}

}  // namespace
