#pragma once
// Data access of the task rows of a schedule run (tb_tarefa_execucao): one
// row per task and company (company 0 for the tasks that do not work per
// company), moved through the statuses 10001 not started, 10002 running,
// 10004 finished, 10005 failed, or 10003 cancelled.
//
// One object serves one operation on one thread; built over a caller's
// connection it takes part in the caller's transaction. Database errors reach
// the caller as plat::db::DatabaseError; no row matching is no error.

#include "server/model/THistoricoTarefa.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteHistoricoTarefa : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // One row in 10001 (the record's status is not used) with the task's
  // fields as the INI text of its form fields.
  void inserirHistoricoTarefa(const THistoricoTarefa& historico);
  // The row of the task in the run, or 0 (for tasks with one row per run).
  int getIdHistoricoTarefa(int idHistoricoAgendamento, int idTarefa);
  // The row of the record's task, company and run, or 0.
  int getIdHistoricoTarefaEmpresa(const THistoricoTarefa& historico);
  // Sets the record's status on the rows of its task, company and run.
  void atualizarStatus(const THistoricoTarefa& historico);
  // Sets 10003 on the run's rows still in 10001 or 10002.
  void cancelarTarefasPendentes(int idHistoricoAgendamento);
};
