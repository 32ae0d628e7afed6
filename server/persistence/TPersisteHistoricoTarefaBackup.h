#pragma once
// Data access of the backup archives a run wrote (tb_tarefa_backup), read by
// the restore screens.

#include <string>

#include "server/persistence/TDataAccessObject.h"

class TPersisteHistoricoTarefaBackup : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // One row: the backup task's row in its run, the archive's full path, the
  // current date and time of day, the system whose data it holds.
  void inserirHistoricoBackup(int idTarefaExecucao, const std::string& caminhoArquivo, int idSistema);
};
