#include "qwvcl/controls/QWFormulario.h"

#include <algorithm>

#include "qwvcl/controls/QWVinculoControle.h"
#include "qwvcl/recordengine/QWDataSource.h"

QWFormulario::QWFormulario(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f) {}

QWFormulario::~QWFormulario() {
  // The controls are Qt children, deleted after this part of the form is
  // gone: they must not reach back into it.
  for (QWVinculoControle* c : controles_) c->dono_ = nullptr;
}

void QWFormulario::ligar(QWDataSource& ds) {
  ds.SetFormularioDono(this);
  if (CadastroPadrao()) ds.SetClasseDono("TCadPad1");
}

void QWFormulario::desregistrar(QWVinculoControle* c) {
  controles_.erase(std::remove(controles_.begin(), controles_.end(), c), controles_.end());
}

std::vector<QWControle*> QWFormulario::Components() const {
  std::vector<QWControle*> v;
  v.reserve(controles_.size());
  for (QWVinculoControle* c : controles_) {
    c->descendente = c->ehDescendente();
    v.push_back(c);
  }
  return v;
}

QWControle* QWFormulario::ActiveControl() const {
  // The window's focus child, also while another window (a message box) is
  // active.
  const QWidget* f = window()->focusWidget();
  if (!f) return nullptr;
  for (QWVinculoControle* c : controles_)
    if (f == &c->widget() || c->widget().isAncestorOf(f)) return c;
  return nullptr;
}
