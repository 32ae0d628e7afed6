#pragma once
// The task controller of a due row of the NFCom kind: the company prepared by the
// base controller, then its download (TDistribuicaoSatNfcom) for the kind "NFCOM".
#include "sat/TTarefaWSSatController.h"

class TTarefaWSSatNfcomController : public TTarefaWSSatController {
 public:
  // Errors of the preparation and of the download pass out, the download
  // object freed first.
  void Executar() override;
};
