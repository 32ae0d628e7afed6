/*
 * Forwards the data access's creation hook to the factory; the caller owns the result.
 */
#include "server/core/tarefas/TPersisteTarefaDireruzi.h"

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/tarefas/TTarefaController.h"

std::unique_ptr<TTarefaController> TPersisteTarefaDireruzi::criarTarefaController(TipoTarefa tipo) {
  return criarControllerPorTipo(tipo);
}
