// VornMonitor [ATUALIZAR]: the server's watchdog, or its update step.
// Started by the server; ends on TERM, INT, HUP or QUIT at its next wait.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/Program.h"
#include "platform/signals/StopSignalWatcher.h"
#include "platform/signals/StopSignals.h"
#include "server/app/ConfiguracaoInicial.h"
#include "tools/monitor/TfrmReinicioPrincipal.h"

int main(int argc, char** argv) {
  plat::StopSignals sinais;
  try {
    // The installer of an update is a Windows program: it runs under the
    // configured prefix.
    carregarConfiguracaoInicial(plat::programFolder());
    TfrmReinicioPrincipal monitor;
    plat::StopSignalWatcher vigia(sinais, [&](int) { monitor.parar(); });
    monitor.Timer1Timer(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "VornMonitor: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
