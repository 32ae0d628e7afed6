#pragma once
// WebServiceVorn's schedule loading: schedules with their tasks, each task
// built by the program's own factory (TPersisteTarefaWS), in the order of
// the schedule's task links. Nothing in the program calls it yet; it is the
// counterpart of the server's TPersisteAgendaDireruzi.
//
// One object serves one thread; database errors reach the caller.

#include <memory>

#include "server/model/TAgendaController.h"
#include "server/persistence/TPersisteAgenda.h"

class TPersisteAgendaWS : public TPersisteAgenda {
 public:
  using TPersisteAgenda::TPersisteAgenda;

  // Every schedule with its tasks, as a new JSON array (by id).
  mjson::JsonPtr getAgendamentos() override;
  // Appends the schedule's tasks in the order of id_relacionamento of their
  // links; the schedule's list owns them.
  void carregarTarefas(TAgenda& agenda) override;

  // The schedule of that id with its tasks, owned by the caller; null when
  // the id does not match exactly one row, after posting the user error
  // "ID da tarefa não encontrado:<id>" titled "Agendamento". A member, not a
  // free function: the server's library, which this program links, already
  // exports the global getAgendamentoById(int).
  static std::unique_ptr<TAgendaController> getAgendamentoById(int idAgendamento);
};
