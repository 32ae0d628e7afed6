#include "qwvcl/controls/QWLabel.h"

QWLabel::QWLabel(QWFormulario* dono, QWidget* pai) : QLabel(paiPadrao(dono, pai)), QWVinculoControle(dono) {
  setTextFormat(Qt::PlainText);
  SetCorFonte(cores::clNavy);
}

void QWLabel::SetCampo(const std::string& nome) {
  validarCampo(nome, "QWLabel", [](const QWDefineCampos&) { return true; });
  QWDSCampo = nome;
  ajustarTitulos();
}

void QWLabel::SetElemento(int elemento) {
  validarElemento(elemento, "QWLabel");
  QWDSElemento = elemento;
}
