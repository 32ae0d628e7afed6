// VornBackup: dumps the server's database into a file the administrator chooses.

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/base/Program.h"
#include "platform/ini/FusoHorario.h"
#include "platform/signals/StopSignals.h"
#include "platform/signals/ui/StopSignalNotifier.h"
#include "qwvcl/inicio/ui/QtSetup.h"
#include "tools/backuprestore/ui/TfrmBackup.h"

namespace {

bool semValor(const char* nome) {
  const char* v = std::getenv(nome);
  return v == nullptr || *v == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "Uso: VornBackup\n"
                 "Abre a janela da cópia do banco de dados do servidor (conf.ini ao lado do programa), em que se\n"
                 "escolhe o arquivo da cópia. Precisa de uma tela; sem ela, a cópia se faz pelo servidor.\n";
    return 0;
  }
  // The whole program is its window: on the offscreen platform it would wait
  // for a click nobody can give.
  const char* plataforma = std::getenv("QT_QPA_PLATFORM");
  if (semValor("DISPLAY") && semValor("WAYLAND_DISPLAY") &&
      (semValor("QT_QPA_PLATFORM") || std::strcmp(plataforma, "offscreen") == 0 ||
       std::strcmp(plataforma, "minimal") == 0)) {
    std::cerr << "VornBackup: sem tela (DISPLAY ou WAYLAND_DISPLAY) não há onde escolher o arquivo da cópia.\n";
    return 2;
  }
  // Before any thread and any time read: the installation's zone, whoever started us.
  plat::applyTimeZoneSetting(plat::programFolder() / "conf.ini");
  plat::StopSignals sinais;
  qwvcl::ui::selectOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  qwvcl::ui::initialiseApplication();
  TfrmBackup frmBackup;
  // A signal closes the window as the user's close would.
  plat::ui::StopSignalNotifier aviso(sinais, [&](int) { frmBackup.close(); });
  frmBackup.show();
  return app.exec();
}
