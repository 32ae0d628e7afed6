/*
 * Prepares the company through the base controller before the CT-e download object is built.
 */
#include "sat/TTarefaWSSatCteController.h"

#include "sat/TDistribuicaoSatCte.h"

void TTarefaWSSatCteController::Executar() {
  TTarefaWSSatController::Executar();
  executarDistribuicao([this] { return std::make_unique<TDistribuicaoSatCte>(this, getPastaPrograma()); }, "CTE");
}
