#pragma once
// The server's schedule data access: schedules come with their tasks, each
// the controller of its kind (TPersisteTarefaDireruzi); the client gets the
// list of every schedule; tasks are joined to the internal FGTS-Digital and
// continuous schedules, which are created when missing; and the user's
// request to run a schedule now is checked, confirmed and started (through
// the installed TIniciadorExecucao).
//
// The kind of a schedule that decides whether it may be run by hand is
// always read from the database, never taken from the client's JSON.

#include <functional>
#include <memory>
#include <string>

#include "server/model/TAgendaController.h"
#include "server/persistence/TPersisteAgenda.h"

namespace plat::db {
class Connection;
class Result;
}  // namespace plat::db
class TPersisteTarefa;

class TPersisteAgendaDireruzi : public TPersisteAgenda {
 public:
  using TPersisteAgenda::TPersisteAgenda;

  // Every schedule, with its tasks, as a JSON array.
  mjson::JsonPtr getAgendamentos() override;
  // Joins the task to the FGTS-Digital schedule (the one other tasks of kind
  // 10022 are linked to, or a new one), in one transaction.
  void vincularTarefaAgendamentoFgtsDigital(int idTarefa) override;
  // Joins the task to the continuous schedule that has tasks, or a new one.
  void vincularTarefaAgendamentoContinuo(int idTarefa) override;
  // The admission message of a run-now request: refused for internal
  // schedules (or an id without a row) and running ones; a question when it
  // already ran today or may run now.
  mjson::JsonPtr verificarAPossibilidadeDeExecutarEsteAgendamentoAgora(const mjson::Json& agendamento) override;
  // Starts the run when the user said yes (6) and the schedule may be run by
  // hand; the message that says what happened.
  mjson::JsonPtr executarAgendamentoAgora(const mjson::Json& resposta) override;
  // Appends the schedule's tasks in link order, each as its kind's controller
  // filled from its row.
  void carregarTarefas(TAgenda& agenda) override;

  // Runs the schedule again (after an interrupted run).
  void executarAgendamento(int idAgendamento);
  // Starts a non-continuous run of the schedule and returns at once. Raises
  // plat::Exception when no starter is installed.
  void iniciarExecucao(int idAgendamento);

 private:
  // tipo_agendamento of the schedule; 0 when it has no row.
  int tipoAgendamentoGravado(int idAgendamento);
};

// The statement that selects every column of the schedule of id $1.
std::string getSqlAgendamentoById(int idAgendamento);

// The controller of a run of the schedule (a TAgendamentoContinuo for a
// continuous one), with its tasks, owned by the caller; null (after posting
// the error message "ID da tarefa não encontrado:<id>") when the id has no
// row.
std::unique_ptr<TAgendaController> getAgendamentoById(int idAgendamento);

// The schedule loading the server shares with WebServiceVorn's
// (TPersisteAgendaWS), which builds the tasks with its own factory.
using CriadorPersisteTarefa = std::function<std::unique_ptr<TPersisteTarefa>(plat::db::Connection&)>;
// Appends the schedule's tasks in the order of their links, each built by the
// factory of the task data access `criar` makes over `query`'s connection,
// and filled from its row.
void carregarTarefasPorVinculo(TQuery& query, TAgenda& agenda, const CriadorPersisteTarefa& criar);
// Every schedule, filled by `persiste` (tasks included), as a JSON array by id.
mjson::JsonPtr listarAgendamentos(TQuery& query, TPersisteAgenda& persiste);
// The row of the schedule of that id, read on a connection of its own. False,
// after posting "ID da tarefa não encontrado:<id>" titled "Agendamento", when
// the id does not match exactly one row.
bool lerAgendamentoPorId(int idAgendamento, plat::db::Result& linhas);
