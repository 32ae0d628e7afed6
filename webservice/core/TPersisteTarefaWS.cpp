/*
 * Maps a task kind to a new controller object: the two kinds named here get this program's own
 * classes, the rest go to the base factory.
 */
#include "webservice/core/TPersisteTarefaWS.h"

#include "webservice/core/TTarefaESocialController.h"
#include "webservice/core/TTarefaReinfController.h"

namespace {

constexpr TipoTarefa kEnvioESocial = 10007;
constexpr TipoTarefa kEnvioReinf = 10008;

}  // namespace

std::unique_ptr<TTarefaController> TPersisteTarefaWS::criarTarefaController(TipoTarefa tipo) {
  if (tipo == kEnvioESocial) return std::make_unique<TTarefaESocialController>();
  if (tipo == kEnvioReinf) return std::make_unique<TTarefaReinfController>();
  return TPersisteTarefa::criarTarefaController(tipo);
}
