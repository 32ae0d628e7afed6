#pragma once
// Shows the elapsed, estimated total and estimated remaining times of a long
// operation on three labels, from the progress of a gauge. Does not own the
// labels or the gauge; they must outlive it (or be unbound). Main thread.

#include "qwvcl/util/EstimativaTempo.h"

class QLabel;
class QProgressBar;

class QWProcessaTempo {
 public:
  explicit QWProcessaTempo(EstimativaTempo::Relogio relogio = EstimativaTempo::relogioMonotonico(),
                           EstimativaTempo::Ritmo ritmo = EstimativaTempo::Ritmo::CadaMeioSegundo);

  void setGauge(QProgressBar* gauge);
  void setLabelDecorrido(QLabel* label);
  void setLabelTotal(QLabel* label);
  void setLabelRestante(QLabel* label);

  // 0: restart the times, labels shown and emptied; 1: refresh the labels
  // as often as the rhythm allows (the first refresh after a restart
  // always); any other value: labels emptied and hidden. Answers true when
  // mode 1 made a new estimate.
  bool processar(int modo);

 private:
  EstimativaTempo estimativa_;
  QProgressBar* gauge_ = nullptr;
  QLabel* decorrido_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* restante_ = nullptr;
};
