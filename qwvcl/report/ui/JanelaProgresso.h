#pragma once
// Pieces the report engine's progress windows share: plain-text labels (an
// ampersand is shown, never taken as an accelerator) and the three time lines.
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>

#include "qwvcl/util/ui/QWProcessaTempo.h"

namespace janelaprogresso {

inline QLabel* rotulo(QWidget* pai, int x, int y, const char* texto = "") {
  auto* l = new QLabel(QString::fromUtf8(texto), pai);
  l->setTextFormat(Qt::PlainText);
  l->move(x, y);
  l->adjustSize();
  return l;
}

// Bold; a title line is navy as well.
inline void negrito(QLabel* l, bool azulMarinho) {
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  if (azulMarinho) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    l->setPalette(p);
  }
}

struct Tempos {
  QLabel *rotuloDecorrido, *decorrido, *rotuloTotal, *total, *rotuloRestante, *restante;
};

// "Tempo Decorrido:", "Tempo Total Estimado:" and "Tempo Restante Estimado:"
// one under the other from (x, y), each with its value label beside it.
inline Tempos tempos(QWidget* pai, int x, int y, int passo) {
  Tempos t{};
  t.rotuloDecorrido = rotulo(pai, x, y, "Tempo Decorrido:");
  t.rotuloTotal = rotulo(pai, x, y + passo, "Tempo Total Estimado:");
  t.rotuloRestante = rotulo(pai, x, y + 2 * passo, "Tempo Restante Estimado:");
  const int valores = x + t.rotuloRestante->width() + 8;
  t.decorrido = rotulo(pai, valores, y);
  t.total = rotulo(pai, valores, y + passo);
  t.restante = rotulo(pai, valores, y + 2 * passo);
  for (QLabel* l : {t.decorrido, t.total, t.restante}) l->resize(90, l->height());
  return t;
}

// The estimator driven by the gauge, showing on the three value labels.
inline void ligar(QWProcessaTempo& tempo, QProgressBar* gauge, const Tempos& t) {
  tempo.setGauge(gauge);
  tempo.setLabelDecorrido(t.decorrido);
  tempo.setLabelTotal(t.total);
  tempo.setLabelRestante(t.restante);
}

}  // namespace janelaprogresso
