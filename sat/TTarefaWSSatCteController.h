#pragma once
// The task controller of a due row of the CT-e kind: the company prepared by the
// base controller, then its download (TDistribuicaoSatCte) for the kind "CTE".
#include "sat/TTarefaWSSatController.h"

class TTarefaWSSatCteController : public TTarefaWSSatController {
 public:
  // Errors of the preparation and of the download pass out, the download
  // object freed first.
  void Executar() override;
};
