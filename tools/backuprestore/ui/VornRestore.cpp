// VornRestore [vorn <dump file>]: replaces the server's database by a dump.
// With "vorn" (any case) it runs unattended, as the server's restore screen
// starts it; it then also runs without a display.

#include <QApplication>
#include <string>
#include <vector>

#include "qwvcl/util/ui/QtSetup.h"
#include "tools/backuprestore/ui/SinaisEncerramento.h"
#include "tools/backuprestore/ui/TfrmPrincipal.h"

int main(int argc, char** argv) {
  const int sinais = bloquearSinaisEncerramento();
  qwvcl::ui::selectOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  qwvcl::ui::initialiseApplication();
  std::vector<std::string> argumentos(argv + 1, argv + argc);
  TfrmPrincipal frmPrincipal(std::move(argumentos));
  fecharAoReceberSinal(sinais, &frmPrincipal);
  frmPrincipal.show();
  return app.exec();
}
