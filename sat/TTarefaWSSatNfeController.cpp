/*
 * Runs the NF-e download once the base controller has prepared the row's company.
 */
#include "sat/TTarefaWSSatNfeController.h"

#include "sat/TDistribuicaoSatNfe.h"

void TTarefaWSSatNfeController::Executar() {
  TTarefaWSSatController::Executar();
  executarDistribuicao([this] { return std::make_unique<TDistribuicaoSatNfe>(this, getPastaPrograma()); }, "NFE");
}
