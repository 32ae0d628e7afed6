/*
 * Gives the label its starting look: navy, with any markup shown literally.
 */
#include "qwvcl/controls/QWLabel.h"

QWLabel::QWLabel(QWFormulario* dono, QWidget* pai) : QWControleQt(dono, pai) {
  setTextFormat(Qt::PlainText);
  SetCorFonte(cores::clNavy);
}
