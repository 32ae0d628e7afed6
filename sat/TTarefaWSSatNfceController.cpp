/*
 * Readies the company in the base class first, then runs the NFC-e download.
 */
#include "sat/TTarefaWSSatNfceController.h"

#include "sat/TDistribuicaoSatNfce.h"

void TTarefaWSSatNfceController::Executar() {
  TTarefaWSSatController::Executar();
  executarDistribuicao([this] { return std::make_unique<TDistribuicaoSatNfce>(this, getPastaPrograma()); }, "NFCE");
}
