// VornBackup: dumps the server's database into a file the administrator chooses.

#include <QApplication>

#include "qwvcl/util/ui/QtSetup.h"
#include "tools/backuprestore/ui/SinaisEncerramento.h"
#include "tools/backuprestore/ui/TfrmBackup.h"

int main(int argc, char** argv) {
  const int sinais = bloquearSinaisEncerramento();
  qwvcl::ui::selectOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  qwvcl::ui::initialiseApplication();
  TfrmBackup frmBackup;
  fecharAoReceberSinal(sinais, &frmBackup);
  frmBackup.show();
  return app.exec();
}
