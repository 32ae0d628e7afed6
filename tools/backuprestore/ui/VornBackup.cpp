// VornBackup: dumps the server's database into a file the administrator chooses.

#include <QApplication>

#include "platform/signals/StopSignals.h"
#include "platform/signals/ui/StopSignalNotifier.h"
#include "qwvcl/util/ui/QtSetup.h"
#include "tools/backuprestore/ui/TfrmBackup.h"

int main(int argc, char** argv) {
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
