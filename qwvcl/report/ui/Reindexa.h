#pragma once
// The window the record engine's index rebuild shows: the table's title, the
// data file, a gauge and the three times. It is passive: the rebuild drives
// every control and repaints it, without a modal loop, and it offers no
// interruption. Main thread only.

#include <QDialog>
#include <memory>

#include "qwvcl/util/EstimativaTempo.h"

class QLabel;
class QProgressBar;
class QWProcessaTempo;

class TReindexa1 : public QDialog {
 public:
  explicit TReindexa1(QWidget* owner = nullptr,
                      EstimativaTempo::Relogio relogio = EstimativaTempo::relogioMonotonico());
  ~TReindexa1() override;

  QLabel* Label1;  // the table's title
  QLabel* Label8;  // a second line: the data file
  QProgressBar* Gauge;
  QLabel* Label2;  // elapsed
  QLabel* Label3;  // estimated total
  QLabel* Label4;  // estimated remaining
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;

  // Bound to Gauge and to Label2, Label3 and Label4.
  QWProcessaTempo& ProcessaTempo() { return *tempo_; }

 private:
  std::unique_ptr<QWProcessaTempo> tempo_;
};

// The window of the rebuild under way, nullptr when none is shown.
extern TReindexa1* Reindexa1;
