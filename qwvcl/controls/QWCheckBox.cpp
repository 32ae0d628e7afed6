#include "qwvcl/controls/QWCheckBox.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "qwvcl/recordengine/QWDataSource.h"

QWCheckBox::QWCheckBox(QWFormulario* dono, QWidget* pai)
    : QCheckBox(paiPadrao(dono, pai)), QWVinculoControle(dono) {
  SetCorFonte(cores::clNavy);
  SetTabStop(false);
  setEnabled(false);
  connect(this, &QCheckBox::toggled, this, [this] { protegido([this] { Click(); }); });
}

void QWCheckBox::SetCampo(const std::string& nome) {
  validarCampo(nome, "QWCheckBox", [](const QWDefineCampos& c) {
    return !c.getOpcoes().empty() && c.getOpcoes()[0] == "Check";
  });
  QWDSCampo = nome;
  ajustarTitulos();
}

void QWCheckBox::SetElemento(int elemento) {
  validarElemento(elemento, "QWCheckBox");
  QWDSElemento = elemento;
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
  if (tecla == 27 && dsEditando()) DoEnter();
}

void QWCheckBox::Click() {
  const bool doUsuario = mudar(
      [this] { return std::string(QWDS->GV(QWDSCampo, QWDSElemento).inteiro() != 0 ? "1" : "0"); },
      [this] { setChecked(QWDS->GV(QWDSCampo, QWDSElemento).inteiro() != 0); });
  if (doUsuario && OnClick) OnClick(this);
}

void QWCheckBox::focusInEvent(QFocusEvent* e) {
  QCheckBox::focusInEvent(e);
  aoGanharFoco(e->reason());
}

void QWCheckBox::focusOutEvent(QFocusEvent* e) {
  QCheckBox::focusOutEvent(e);
  aoPerderFoco(e->reason());
}

void QWCheckBox::keyPressEvent(QKeyEvent* e) {
  if (e->text().size() == 1 && e->text()[0].unicode() < 128) {
    char c = static_cast<char>(e->text()[0].unicode());
    protegido([&] { KeyPress(c); });
  }
  QCheckBox::keyPressEvent(e);
}
