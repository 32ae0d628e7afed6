#pragma once
// Data access of schedules (tb_agendamentos) and of their task links
// (tb_tarefas_agendamentos, whose increasing id is the run order of a
// schedule's tasks): storing, changing and deleting schedules, the day's
// schedules for the scheduler, the runs an unexpected stop interrupted, and
// the recoverable error a client reports for a run.
//
// The six virtual operations do nothing here: the server's class
// (TPersisteAgendaDireruzi) gives schedules their tasks, lists them for the
// client, joins tasks to the internal schedules and admits run-now requests.
// So a schedule read through a plain TPersisteAgenda comes without tasks.
//
// An operation that writes more than one statement runs in one transaction
// (joining the caller's when the object is built over the caller's
// connection); the scheduler is told to reload only after the commit.
// One object serves one thread; database errors reach the caller as
// plat::db::DatabaseError.

#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/db/Params.h"
#include "server/model/ModeloJson.h"
#include "server/model/TAgenda.h"
#include "server/model/TListaGenerica.h"
#include "server/persistence/TDataAccessObject.h"

namespace plat::db {
class Row;
}

class TPersisteAgenda : public TDataAccessObject {
 public:
  TPersisteAgenda() = default;
  explicit TPersisteAgenda(plat::db::Connection& conexao) : TDataAccessObject(conexao) {}
  ~TPersisteAgenda() override = default;

  // Null here: a JSON array of every schedule with its tasks in the server.
  virtual mjson::JsonPtr getAgendamentos();
  // Nothing here: joins the task to the internal FGTS-Digital schedule.
  virtual void vincularTarefaAgendamentoFgtsDigital(int idTarefa);
  // Nothing here: joins the task to the continuous schedule.
  virtual void vincularTarefaAgendamentoContinuo(int idTarefa);
  // Null here: the run-now admission's message.
  virtual mjson::JsonPtr verificarAPossibilidadeDeExecutarEsteAgendamentoAgora(const mjson::Json& agendamento);
  // Null here: starts a run the user confirmed.
  virtual mjson::JsonPtr executarAgendamentoAgora(const mjson::Json& resposta);
  // Nothing here: appends the schedule's tasks in run order.
  virtual void carregarTarefas(TAgenda& agenda);

  // A row of tb_agendamentos into the schedule, then carregarTarefas.
  void preencherAgendamento(TAgenda& agenda, const plat::db::Row& linha);
  // The same with the columns dataatual and horaatual (texts).
  void preencherAgendamentoDoDia(TAgenda& agenda, const plat::db::Row& linha);

  // Validates and stores a new schedule with its links, then asks the
  // scheduler to reload. Raises "O agendamento deve possuir no mínimo uma
  // tarefa vinculada." without tasks and "O campo descrição é requerido." for
  // a description of one blank; nothing is written then.
  void inserirAgendamento(const mjson::Json& json);
  // Rewrites the schedule's row and its links in one transaction, then asks
  // for a reload. A running schedule (idAgendamentoTemporario above 0) is
  // refused with "Não é possível alterar um agendamento em execução.".
  void alterarAgendamento(const mjson::Json& json);
  // Deletes the schedule's links and row (its recorded runs stay), then asks
  // for a reload.
  void excluirAgendamento(const mjson::Json& json);

  // Inserts the row and the links; stores and answers the new id.
  int gravarAgendamento(TAgenda& agenda);
  // The same under `id` (a reserved one; stored in the schedule), in one
  // transaction; false, and nothing written, when that id is already there.
  bool gravarAgendamentoComId(int id, TAgenda& agenda);
  // Rewrites the row of the schedule's id, then asks for a reload.
  void atualizarAgendamento(const TAgenda& agenda);
  // One link per task, in list order (the run order).
  void inserirTarefasDoAgendamento(const TAgenda& agenda);
  void excluirTarefasDoAgendamento(const TAgenda& agenda);
  void excluirRegistroAgendamento(int idAgendamento);
  // Deletes every schedule that no task link refers to.
  void excluirAgendamentosSemTarefas();
  void excluirAgendamentoSemTarefas() { excluirAgendamentosSemTarefas(); }
  // The same for continuous schedules (kind 10004) only.
  void excluirAgendamentosContinuosSemTarefas();

  // Appends today's schedules whose time has not passed, by the database's
  // clock: yearly ones of today's month and day, monthly ones of today's day,
  // weekly ones of today's weekday, then daily ones (with the server's date
  // and time as dataAtual/horaAtual). Continuous schedules never. Clears the
  // scheduler's reload request. The list owns what it receives; on an error
  // the schedules already appended stay.
  void getAgendamentosDoDia(TListaGenerica<TAgenda>& lista);
  // The same for the given day, with the schedules whose time is not earlier
  // than `horaMinima` (a time of day); the scheduler's clock, not the
  // database's.
  void getAgendamentosDoDia(TListaGenerica<TAgenda>& lista, plat::TDateTime dia, plat::TDateTime horaMinima);
  // The first continuous schedule (kind 10004) that has a task; 0 when none.
  int getIdAgendamentoContinuo();
  // The schedule of the first link of a task of kind 10022; 0 when none.
  int getIdAgendamentoFgtsDigital();

  // True when a run of a non-continuous schedule has task rows still in
  // 10001 or 10002. Fills getNomeAgendamentosPendetes with the runs'
  // descriptions (one per run and task; runs of the LGPD and EConsignado
  // tasks left out).
  bool existemAgendamentosInterrompidos();
  // When there are interrupted runs: posts the error message listing them and
  // cancels them.
  void verificarAgendamentosInterrompidos();
  // Cancels the interrupted runs (their rows still in 10001/10002 become
  // 10003). With exactly one pending row of a task other than the LGPD one
  // (10003), its schedule becomes getIdAgendamentoFinalizadoInesperadamente.
  void cancelarExecucoesInterrompidas();

  // The client reports a recoverable error of a run ("idHistoricoAgendamento"
  // required): the run is asked to stop and its pending rows cancelled; for a
  // daily schedule's run the same JSON is stored as a user message.
  void inserirErroRecuperavel(const mjson::Json& json);

  const std::vector<std::string>& getNomeAgendamentosPendetes() const { return nomeAgendamentosPendetes; }
  int getIdAgendamentoFinalizadoInesperadamente() const { return idAgendamentoFinalizadoInesperadamente; }
  void setIdAgendamentoFinalizadoInesperadamente(int id) { idAgendamentoFinalizadoInesperadamente = id; }

 protected:
  void carregarAgendamentosDoDia(TListaGenerica<TAgenda>& lista, const std::string& dia, const std::string& hora,
                                 const plat::db::Params& parametros);
  static void validarAgendamento(const TAgenda& agenda);
  void atualizarRegistroAgendamento(const TAgenda& agenda);
  void pararExecucao(int idHistoricoAgendamento);

  std::vector<std::string> nomeAgendamentosPendetes;
  int idAgendamentoFinalizadoInesperadamente = 0;
};
