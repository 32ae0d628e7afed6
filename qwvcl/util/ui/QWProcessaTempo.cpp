/*
 * Turns a gauge's position into time texts: processar hands the bar's maximum and value to the
 * estimator and writes the times it answers to the labels. Gauge and labels are optional: a null
 * label is skipped, and without a gauge both figures are 0.
 */
#include "qwvcl/util/ui/QWProcessaTempo.h"

#include <QLabel>
#include <QProgressBar>

namespace {

void mostra(QLabel* label, const QString& texto, bool visivel) {
  if (!label) return;
  label->setText(texto);
  label->setVisible(visivel);
  label->repaint();
}

// A time without a value keeps the label's previous text. repaint draws at once, since a long work
// may keep the event loop from doing so.
void escreve(QLabel* label, const EstimativaTempo& estimativa, std::optional<std::int64_t> ms) {
  if (!label || !ms) return;
  label->setText(QString::fromStdString(estimativa.formatar(*ms)));
  label->adjustSize();
  label->repaint();
}

}  // namespace

QWProcessaTempo::QWProcessaTempo(EstimativaTempo::Relogio relogio, EstimativaTempo::Ritmo ritmo)
    : estimativa_(std::move(relogio), ritmo) {}

void QWProcessaTempo::setGauge(QProgressBar* gauge) { gauge_ = gauge; }
void QWProcessaTempo::setLabelDecorrido(QLabel* label) { decorrido_ = label; }
void QWProcessaTempo::setLabelTotal(QLabel* label) { total_ = label; }
void QWProcessaTempo::setLabelRestante(QLabel* label) { restante_ = label; }

bool QWProcessaTempo::processar(int modo) {
  if (modo == 0) {
    estimativa_.iniciar();
    for (QLabel* l : {decorrido_, total_, restante_}) mostra(l, QString(), true);
  } else if (modo == 1) {
    const int maximo = gauge_ ? gauge_->maximum() : 0;
    const int progresso = gauge_ ? gauge_->value() : 0;
    // When the estimator answers nothing, the labels stay untouched and the result is false.
    if (auto t = estimativa_.atualizar(maximo, progresso)) {
      escreve(decorrido_, estimativa_, t->decorridoMs);
      escreve(total_, estimativa_, t->totalMs);
      escreve(restante_, estimativa_, t->restanteMs);
      return t->novaEstimativa;
    }
  } else {
    for (QLabel* l : {decorrido_, total_, restante_}) mostra(l, QString(), false);
  }
  return false;
}
