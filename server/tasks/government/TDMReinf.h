#pragma once
// The data module of the fiscal-books program's EFD-Reinf tables: the event
// log LOGREINF of a company folder and the control panel PNLREINF of a work
// group, both from the structure files read at the program's start
// (EstruturasGoverno.h). Definitions only; one module per thread, as
// TDMESocial.
#include "qwvcl/recordengine/QWTable.h"

class TDMReinf {
 public:
  // Throws when the structure files were not loaded.
  TDMReinf();
  ~TDMReinf();
  TDMReinf(const TDMReinf&) = delete;
  TDMReinf& operator=(const TDMReinf&) = delete;

  QWTable TBLogReinf{"TBLogReinf", "DMReinf"};
  QWTable TBPainelReinf{"TBPainelReinf", "DMReinf"};
};
