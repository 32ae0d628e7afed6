#pragma once
// The task controller of a due row of the NFC-e kind: the company prepared by the
// base controller, then its download (TDistribuicaoSatNfce) for the kind "NFCE".
#include "sat/TTarefaWSSatController.h"

class TTarefaWSSatNfceController : public TTarefaWSSatController {
 public:
  // Errors of the preparation and of the download pass out, the download
  // object freed first.
  void Executar() override;
};
