// VornRestore [vorn <dump file>]: replaces the server's database by a dump.
// With "vorn" (any case) it runs unattended, as the server's restore screen
// starts it; it then also runs without a display.

#include <QApplication>
#include <string>
#include <vector>

#include "platform/signals/StopSignals.h"
#include "platform/signals/ui/StopSignalNotifier.h"
#include "qwvcl/util/ui/QtSetup.h"
#include "tools/backuprestore/ui/TfrmPrincipal.h"

int main(int argc, char** argv) {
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
  return app.exec();
}
