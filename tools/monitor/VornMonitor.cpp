// VornMonitor [ATUALIZAR]: the server's watchdog, or its update step.
// Started by the server; ends on TERM, INT, HUP or QUIT at its next wait.

#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/Program.h"
#include "platform/ini/FusoHorario.h"
#include "platform/signals/StopSignalWatcher.h"
#include "platform/signals/StopSignals.h"
#include "server/app/ConfiguracaoInicial.h"
#include "tools/monitor/TfrmReinicioPrincipal.h"

int main(int argc, char** argv) {
  constexpr const char* kUso =
      "Uso: VornMonitor [ATUALIZAR]\n"
      "Vigia o DireruziVorn da mesma pasta pelos arquivos de pulso e o reinicia quando para; o servidor o\n"
      "inicia. Com ATUALIZAR, aplica a atualização baixada e inicia o servidor de novo.\n";
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUso;
    return 0;
  }
  // A mistyped argument must not quietly start a second watchdog.
  for (int i = 1; i < argc; ++i) {
    if (i == 1 && std::strcmp(argv[i], "ATUALIZAR") == 0) continue;
    std::cerr << "VornMonitor: argumento desconhecido: " << argv[i] << "\n" << kUso;
    return 2;
  }
  // Before any thread and any time read: the installation's zone, whoever started us.
  plat::applyTimeZoneSetting(plat::programFolder() / "conf.ini");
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
