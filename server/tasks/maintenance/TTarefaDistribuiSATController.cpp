/*
 * Makes sure one program is running and starts it when it is not. Executar looks for the process
 * and, on a miss, hands over to iniciarProgramaDistribuicao, which starts it and then alternates
 * looking and sleeping. A start counts as done when the process is seen, not when abrirPrograma
 * returns true.
 */
#include "server/tasks/maintenance/TTarefaDistribuiSATController.h"

#include <chrono>

#include "platform/base/Clock.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramLauncher.h"
#include "server/core/tarefas/Processos.h"
#include "server/persistence/TDMMensagens.h"

namespace {

constexpr std::chrono::milliseconds kIntervaloSondagem{200};
constexpr int kSondagensPorTentativa = 300;
constexpr int kMaximoTentativas = 5;

void logDebug(const std::string& texto) { DMMensagens->inserirLogDebug(texto); }

}  // namespace

bool TTarefaDistribuiSATController::programaEmExecucao() const {
  // A start that ended at once leaves a zombie of ours until it is reaped.
  plat::reapDetached();
  // A negative result is read as no such process.
  return retornarPIDdoProcesso(nomePrograma + ".exe") >= 0;
}

void TTarefaDistribuiSATController::Executar() {
  if (!programaEmExecucao()) iniciarProgramaDistribuicao();
}

bool TTarefaDistribuiSATController::abrirPrograma() {
  const auto pasta = getPastaProgramaServidor();
  try {
    plat::SpawnOptions opcoes;
    opcoes.argv = {(pasta / nomePrograma).string()};
    opcoes.workingDirectory = pasta;
    opcoes.output = plat::ChildOutput::Discard;
    plat::ProgramLauncher::start(opcoes).detach();
    return true;
  } catch (const plat::SpawnError& e) {
    logDebug("Erro tentando abrir o ServicoSat:" + std::to_string(e.code()));
    return false;
  }
}

void TTarefaDistribuiSATController::iniciarProgramaDistribuicao() {
  int sondagens = 0;
  int tentativas = 0;
  // A failed start makes the next miss start a new attempt at once.
  if (!abrirPrograma()) sondagens = kSondagensPorTentativa;
  for (;;) {
    if (programaEmExecucao()) return;
    getRelogio().sleep(kIntervaloSondagem);
    ++sondagens;
    // With 300 as the limit, the 301st miss gets here, so about 60 s (301 x 200 ms) lie between
    // two starts.
    if (sondagens > kSondagensPorTentativa) {
      sondagens = 0;
      ++tentativas;
      logDebug("Tentando abrir o ServicoSat");
      // The result is not used: after a failed restart a full round of polls still passes before
      // the next one.
      abrirPrograma();
    }
    if (tentativas > kMaximoTentativas) {
      logDebug("Erro no ServicoSat. Máximo de tentativas.");
      return;
    }
  }
}
