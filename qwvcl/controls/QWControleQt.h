#pragma once
// A data-aware control on its Qt widget W: the widget's focus events are the
// control's enter and exit, and each key goes to KeyDown and its character
// to KeyPress before the widget sees it.
#include <QFocusEvent>
#include <QKeyEvent>
#include <typeinfo>

#include "qwvcl/controls/QWVinculoControle.h"

template <class W>
class QWControleQt : public W, public QWVinculoControle {
 protected:
  // dono: the form the control belongs to; pai: its Qt parent (the form when
  // null), a panel or tab page of it.
  QWControleQt(QWFormulario* dono, QWidget* pai) : W(paiPadrao(dono, pai)), QWVinculoControle(dono) {}

  QWidget& widget() override { return *this; }
  const QWidget& widget() const override { return *this; }
  void focusInEvent(QFocusEvent* e) override {
    W::focusInEvent(e);
    aoGanharFoco(e->reason());
  }
  void focusOutEvent(QFocusEvent* e) override {
    W::focusOutEvent(e);
    aoPerderFoco(e->reason());
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (passarTecla(*e)) W::keyPressEvent(e);
  }
};
