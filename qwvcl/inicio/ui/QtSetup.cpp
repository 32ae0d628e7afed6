#include "qwvcl/inicio/ui/QtSetup.h"

#include <QFont>
#include <cstdlib>

#include "platform/base/Locale.h"
#include "platform/emf/FaceMap.h"
#include "qwvcl/controls/TGCQWT.h"
#include "qwvcl/inicio/ui/QtDialogs.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/report/ui/GanchosRelatorio.h"
#include "qwvcl/report/ui/SendMail.h"

namespace qwvcl::ui {

namespace {

bool unset(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0';
}

}  // namespace

void selectOffscreenWithoutDisplay() {
  if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
}

void installFontSubstitutions() {
  // The same table the report pages are measured and played with.
  for (const auto& s : plat::emf::faceSubstitutions()) {
    QFont::insertSubstitution(QString::fromLatin1(s.windowsFace), QString::fromLatin1(s.ourFace));
  }
}

void initialiseApplication() {
  plat::restoreNumericLocale();
  installFontSubstitutions();
  installDialogHandlers(DialogMode::Automatic);
  installReportHandlers();
  setFabricaFormularioEMail([] { return std::make_unique<TSendMail1>(); });
  // QWTable::AbreEdicao opens the structure editor, a window of its own.
  QWTable::setAbridorEdicao([](QWTable& tabela) { (new TGCQWT(nullptr, tabela))->show(); });
}

}  // namespace qwvcl::ui
