/*
 * Tells by the platform plugin's name whether Qt runs without visible windows.
 */
#include "qwvcl/util/ui/PlataformaQt.h"

#include <QGuiApplication>

namespace qwvcl::ui {

bool isWindowless() {
  const QString name = QGuiApplication::platformName();
  return name == QLatin1String("offscreen") || name == QLatin1String("minimal");
}

}  // namespace qwvcl::ui
