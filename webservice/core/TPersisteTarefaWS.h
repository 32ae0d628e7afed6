#pragma once
// WebServiceVorn's task factory: of every task kind it knows only its two
// send tasks; any other kind gets the plain task base. The program's command
// channel does not go through here (it builds the task from the command's
// first line); this is its counterpart of the server's schedule loading.

#include <memory>

#include "server/core/tarefas/TPersisteTarefa.h"

class TPersisteTarefaWS : public TPersisteTarefa {
 public:
  using TPersisteTarefa::TPersisteTarefa;

  // 10007: TTarefaESocialController; 10008: TTarefaReinfController; any
  // other kind: a plain TTarefaController. Owned by the caller.
  std::unique_ptr<TTarefaController> criarTarefaController(TipoTarefa tipo) override;
};
