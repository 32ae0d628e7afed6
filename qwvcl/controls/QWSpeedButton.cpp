#include "qwvcl/controls/QWSpeedButton.h"

QWSpeedButton::QWSpeedButton(QWidget* pai) : QToolButton(pai) {
  setFixedHeight(21);
  setEnabled(false);
}
