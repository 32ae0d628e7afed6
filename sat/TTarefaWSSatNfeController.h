#pragma once
// The task controller of a due row of the NF-e kind: the company prepared by the
// base controller, then its download (TDistribuicaoSatNfe) for the kind "NFE",
// also for a row whose kind text is
// "nfe", empty or unknown (the main object runs every such row here).
#include "sat/TTarefaWSSatController.h"

class TTarefaWSSatNfeController : public TTarefaWSSatController {
 public:
  // Errors of the preparation and of the download pass out, the download
  // object freed first.
  void Executar() override;
};
