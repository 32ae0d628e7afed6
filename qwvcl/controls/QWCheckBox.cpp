/*
 * Carries a field's value between record and box: DoEnter shows it, DoExit stores it while the
 * source is being edited.
 */
#include "qwvcl/controls/QWCheckBox.h"

#include "qwvcl/recordengine/QWDataSource.h"

QWCheckBox::QWCheckBox(QWFormulario* dono, QWidget* pai) : QWControleQt(dono, pai) {
  SetCorFonte(cores::clNavy);
  SetTabStop(false);
  setEnabled(false);
  // toggled also fires when the program sets the box, so Click has to sort out the user's changes.
  connect(this, &QCheckBox::toggled, this, [this] { protegido([this] { Click(); }); });
}

void QWCheckBox::DoEnter() {
  if (Saindo || !QWDS) return;
  setChecked(QWDS->GV(QWDSCampo, QWDSElemento).inteiro() != 0);
}

void QWCheckBox::DoExit() {
  sair([this] {
    if (dsEditando()) QWDS->SVI(GetItemTB(), QWDSElemento, isChecked());
  });
}

void QWCheckBox::KeyPress(char& tecla) {
  // 27 is Esc; DoEnter reads the field again.
  if (tecla == 27 && dsEditando()) DoEnter();
}

void QWCheckBox::Click() {
  const bool doUsuario =
      mudar([this] { return std::string(QWDS->GV(QWDSCampo, QWDSElemento).inteiro() != 0 ? "1" : "0"); },
            [this] { setChecked(QWDS->GV(QWDSCampo, QWDSElemento).inteiro() != 0); });
  if (doUsuario && OnClick) OnClick(this);
}
