/*
 * Leaves the choice of controller to criarControllerPorTipo, passing the task type on unchanged.
 */
#include "server/core/TPersisteTarefaDireruzi.h"

#include "server/core/TFabricaTarefas.h"
#include "server/core/TTarefaController.h"

std::unique_ptr<TTarefaController> TPersisteTarefaDireruzi::criarTarefaController(TipoTarefa tipo) {
  return criarControllerPorTipo(tipo);
}
