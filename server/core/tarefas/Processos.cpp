#include "server/core/tarefas/Processos.h"

#include <signal.h>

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

void fecharJanelaPorTitulo(std::string_view) {}

void fecharJanela(std::string_view) {}

HJanela buscarJanelaDoProcesso(const plat::ChildProcess& processo) { return buscarJanelaPorIdProcesso(processo.pid()); }

HJanela buscarJanelaPorIdProcesso(int) { return 0; }
