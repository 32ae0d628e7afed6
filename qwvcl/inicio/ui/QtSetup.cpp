/*
 * Prepares a process for Qt in two steps, one on each side of the creation of the QApplication.
 * The platform is chosen before it, because Qt reads QT_QPA_PLATFORM while creating that object;
 * fonts, translation, dialogs and the hooks through which engine code opens windows are set up
 * after it.
 */
#include "qwvcl/inicio/ui/QtSetup.h"

#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdlib>

#include "platform/base/Locale.h"
#include "platform/base/UiHooks.h"
#include "platform/emf/FaceMap.h"
#include "qwvcl/controls/TGCQWT.h"
#include "qwvcl/inicio/ui/DialogosArquivo.h"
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
  // One variable with a value is enough to leave the choice alone: with DISPLAY=:0 nothing is set,
  // and QT_QPA_PLATFORM=minimal is kept.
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

bool installQtTranslation() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  // Owned by the application, so it lives as long as the texts it gives.
  auto* traducao = new QTranslator(app);
  const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!traducao->load(QStringLiteral("qtbase_pt_BR"), pasta)) {
    // Deleted here, or the unused translator would stay until the application is destroyed.
    delete traducao;
    plat::ui::log(plat::ui::LogLevel::Warning,
                  "Tradu\u00e7\u00e3o do Qt para o portugu\u00eas n\u00e3o encontrada em " + pasta.toStdString() +
                      ": os textos do pr\u00f3prio Qt ficam em ingl\u00eas.");
    return false;
  }
  QCoreApplication::installTranslator(traducao);
  return true;
}

void initialiseApplication() {
  // Comes first, so the steps below already run with a decimal point in numbers.
  plat::restoreNumericLocale();
  installFontSubstitutions();
  // The answer is not used: a missing translation leaves English texts but does not stop the
  // start-up.
  installQtTranslation();
  installFileDialogAdjustments();
  installDialogHandlers(DialogMode::Automatic);
  installReportHandlers();
  setFabricaFormularioEMail([] { return std::make_unique<TSendMail1>(); });
  // QWTable::AbreEdicao opens the structure editor, a window of its own.
  QWTable::setAbridorEdicao([](QWTable& tabela) { (new TGCQWT(nullptr, tabela))->show(); });
}

}  // namespace qwvcl::ui
