#include "server/core/tarefas/Processos.h"

#include <signal.h>

#include <chrono>

#include "platform/desktop/TopWindows.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramLauncher.h"

void matarProcesso(int pid) { plat::signalProcess(pid, SIGKILL); }

int retornarPIDdoProcesso(std::string_view nomeExecutavel) {
  try {
    const auto pids = plat::ProgramLauncher::findProcesses(nomeExecutavel);
    return pids.empty() ? -1 : pids.front();
  } catch (...) {  // no memory for the list: as a failed snapshot, nothing found
    return -1;
  }
}

void matarProcessosPorNome(std::string_view nomeExecutavel) {
  try {
    plat::ProgramLauncher::killProcesses(nomeExecutavel);
  } catch (...) {  // a kill that fails is as good as a process already gone
  }
}

namespace {

// The close button's request is answered at once by a program that is
// well; one that asks its user first, or hangs, is not waited for longer
// (the callers end its process next, or go on).
constexpr std::chrono::seconds kEsperaFechamento{5};

void fecharPrimeira(std::string_view titulo, bool ignorarCaixa) {
  const auto janelas = plat::desktop::findByTitle(titulo, ignorarCaixa);
  if (!janelas.empty()) plat::desktop::close(janelas.front(), kEsperaFechamento);
}

}  // namespace

void fecharJanelaPorTitulo(std::string_view titulo) { fecharPrimeira(titulo, true); }

void fecharJanela(std::string_view titulo) { fecharPrimeira(titulo, false); }

HJanela buscarJanelaDoProcesso(const plat::ChildProcess& processo) { return buscarJanelaPorIdProcesso(processo.pid()); }

HJanela buscarJanelaPorIdProcesso(int pid) { return plat::desktop::findByProcess(pid); }
