/*
 * Runs an NFCom row, building its download only after the base prepared the company.
 */
#include "sat/TTarefaWSSatNfcomController.h"

#include "sat/TDistribuicaoSatNfcom.h"

void TTarefaWSSatNfcomController::Executar() {
  TTarefaWSSatController::Executar();
  executarDistribuicao([this] { return std::make_unique<TDistribuicaoSatNfcom>(this, getPastaPrograma()); }, "NFCOM");
}
