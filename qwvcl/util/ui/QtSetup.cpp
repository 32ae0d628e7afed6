/*
 * Prepares the process for Qt: platform choice, font substitutions, and dialog and report
 * handlers. selectOffscreenWithoutDisplay acts only through the environment, so it must run before
 * the QApplication is built, which is when Qt reads QT_QPA_PLATFORM.
 */
#include "qwvcl/util/ui/QtSetup.h"

#include <QFont>
#include <QGuiApplication>
#include <cstdlib>

#include "platform/base/Locale.h"
#include "qwvcl/report/ui/GanchosRelatorio.h"
#include "qwvcl/util/ui/QtDialogs.h"

namespace qwvcl::ui {

namespace {

// A variable that exists but is empty counts as unset.
bool unset(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0';
}

}  // namespace

void selectOffscreenWithoutDisplay() {
  if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
    // The 1 lets setenv overwrite: QT_QPA_PLATFORM may exist with an empty value, which 0 would
    // keep.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
}

bool isWindowless() {
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

void installFontSubstitutions() {
  // fontconfig already maps Arial, Courier New and Times New Roman; saying so
  // here too keeps the result independent of the machine's configuration.
  static const char* const kSubstitutions[][2] = {
      {"MS Sans Serif", "Liberation Sans"},   {"Microsoft Sans Serif", "Liberation Sans"},
      {"MS Shell Dlg", "Liberation Sans"},    {"MS Shell Dlg 2", "Liberation Sans"},
      {"Tahoma", "Liberation Sans"},          {"Small Fonts", "Liberation Sans"},
      {"Arial", "Liberation Sans"},           {"MS Serif", "Liberation Serif"},
      {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
      {"Courier", "Liberation Mono"},         {"Batang", "Liberation Serif"},
  };
  for (const auto& s : kSubstitutions) {
    // A substitute serves only where the requested family is missing; an installed Tahoma is still
    // used.
    QFont::insertSubstitution(QString::fromLatin1(s[0]), QString::fromLatin1(s[1]));
  }
}

void initialiseApplication() {
  plat::restoreNumericLocale();
  installFontSubstitutions();
  installDialogHandlers(DialogMode::Automatic);
  installReportHandlers();
}

}  // namespace qwvcl::ui
