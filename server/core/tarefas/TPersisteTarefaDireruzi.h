#pragma once
// The server's task data access: every task it builds is the controller of
// the task's kind, made by the factory's table (TFabricaTarefas.h).

#include "server/core/tarefas/TPersisteTarefa.h"

class TPersisteTarefaDireruzi : public TPersisteTarefa {
 public:
  using TPersisteTarefa::TPersisteTarefa;

  // The registered controller of the kind, or a plain TTarefaController.
  std::unique_ptr<TTarefaController> criarTarefaController(TipoTarefa tipo) override;
};
