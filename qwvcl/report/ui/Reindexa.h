#pragma once
// The window the record engine's index rebuild shows: the table's title, the
// data file, a gauge and the three times. It is passive: the rebuild drives
// every control and repaints it, without a modal loop, and it offers no
// interruption. Main thread only.

#include "qwvcl/util/ui/JanelaProgresso.h"

class TReindexa1 : public TJanelaProgresso {
 public:
  explicit TReindexa1(QWidget* owner = nullptr,
                      EstimativaTempo::Relogio relogio = EstimativaTempo::relogioMonotonico());
  ~TReindexa1() override;

  // Label1: the table's title; Label2 to Label7: the times, ProcessaTempo()
  // bound to Gauge and to Label2, Label3 and Label4.
  QLabel* Label8;  // a second line: the data file
  QProgressBar* Gauge;
};

// The window of the rebuild under way, nullptr when none is shown.
extern TReindexa1* Reindexa1;
