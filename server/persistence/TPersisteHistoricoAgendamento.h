#pragma once
// Data access of the runs of schedules (tb_agendamento_execucao): the start
// of a run together with its task rows, whether a run may go on (its stop
// flag), its description for messages, and the cancelling of its pending task
// rows.
//
// One object serves one operation on one thread. Database errors reach the
// caller as plat::db::DatabaseError.

#include <string>

#include "server/model/TAgenda.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteHistoricoAgendamento : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // The run row (the schedule's id, periodicity, description, attempts and
  // kind, today's date, the current time) and its task rows, all in 10001,
  // in one transaction: when any row fails (a company code that is not a
  // whole number, a database error) nothing of the run is left and the
  // error reaches the caller. Answers the new run id.
  int inserirHistoricoAgendamento(const TAgenda& agenda);
  // The run's task rows: one per task and company of its list in list order,
  // or one with company 0 for the kinds 10004, 10005, 10018 and 10026; a
  // per-company task with no companies gets none. Raises plat::Exception at
  // a company code that is not a whole number.
  void inserirHistoricoTarefas(const TAgenda& agenda, int idHistoricoAgendamento);
  // True unless the run's stop flag is true (a run without a row may go on).
  bool podeContinuarExecucao(int idHistoricoAgendamento);
  // The same answer: true when the run may go on.
  bool getPararExecucao(int idHistoricoAgendamento) { return podeContinuarExecucao(idHistoricoAgendamento); }
  // "Agendamento: <id> - <the schedule's current description>"; for a run
  // without a row, "Agendamento:  - ".
  std::string getDescricaoAgendamento(int idHistoricoAgendamento);
  // Sets 10003 on the run's task rows still in 10001 or 10002.
  void cancelarTarefasPendentes(int idHistoricoAgendamento);
};
