// VornRestore [vorn <dump file>]: replaces the server's database by a dump.
// With "vorn" (any case) it runs unattended, as the server's restore screen
// starts it; it then also runs without a display.

#include <strings.h>
#include <QApplication>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/Program.h"
#include "platform/ini/FusoHorario.h"
#include "platform/signals/StopSignals.h"
#include "platform/signals/ui/StopSignalNotifier.h"
#include "qwvcl/inicio/ui/QtSetup.h"
#include "tools/backuprestore/ui/TfrmPrincipal.h"

namespace {

constexpr const char* kUso =
    "Uso: VornRestore vorn <arquivo da cópia>\n"
    "Substitui o banco de dados do servidor (conf.ini ao lado do programa) pela cópia, sem perguntas, como\n"
    "a tela de restauração do servidor o inicia. Roda também sem tela. Feche o servidor antes: a restauração\n"
    "espera até 60 s que as conexões dele com o banco se fechem e desiste se não se fecharem. Ao terminar,\n"
    "inicia o servidor de novo (a saída dele vai para DireruziVorn.log), salvo quando ele não parou.\n"
    "Sai com 0 só quando a cópia foi restaurada; com 1 em qualquer falha; com 2 sem os dois argumentos.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUso;
    return 0;
  }
  // The window has no way to choose a file: without one there is nothing to
  // restore, and a restore of an empty name only fails.
  if (argc < 3 || strcasecmp(argv[1], "vorn") != 0 || argv[2][0] == '\0') {
    std::cerr << "VornRestore: informe o arquivo da cópia a restaurar.\n" << kUso;
    return 2;
  }
  // Before any thread and any time read: the installation's zone, whoever started us.
  plat::applyTimeZoneSetting(plat::programFolder() / "conf.ini");
  plat::StopSignals sinais;
  qwvcl::ui::selectOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  qwvcl::ui::initialiseApplication();
  std::vector<std::string> argumentos(argv + 1, argv + argc);
  TfrmPrincipal frmPrincipal(std::move(argumentos));
  // A signal closes the window as the user's close would; the window refuses
  // while a restore runs, so a shutdown never leaves the database half moved.
  plat::ui::StopSignalNotifier aviso(sinais, [&](int) { frmPrincipal.close(); });
  frmPrincipal.show();
  const int codigo = app.exec();
  // A restore that did not happen is a failure for whoever started us (a
  // script, the server's restore screen), whatever the window showed.
  return codigo != 0 ? codigo : frmPrincipal.codigoSaida();
}
