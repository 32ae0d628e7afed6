/*
 * Connects the shared schedule-reading functions to this program by handing them its own objects,
 * so that a schedule's tasks come from TPersisteTarefaWS.
 */
#include "webservice/core/TPersisteAgendaWS.h"

#include "platform/db/Result.h"
#include "server/core/agenda/TPersisteAgendaDireruzi.h"
#include "server/core/tarefas/TTarefaController.h"
#include "webservice/core/TPersisteTarefaWS.h"

std::unique_ptr<TAgendaController> TPersisteAgendaWS::getAgendamentoById(int idAgendamento) {
  TPersisteAgendaWS persiste;
  plat::db::Result r;
  // The row r[0] is read only after this succeeds; otherwise no schedule object is built.
  if (!lerAgendamentoPorId(idAgendamento, r)) return nullptr;
  auto agenda = std::make_unique<TAgendaController>();
  persiste.preencherAgendamento(*agenda, r[0]);
  return agenda;
}

void TPersisteAgendaWS::carregarTarefas(TAgenda& agenda) {
  carregarTarefasPorVinculo(*query, agenda,
                            [](plat::db::Connection& conexao) { return std::make_unique<TPersisteTarefaWS>(conexao); });
}

mjson::JsonPtr TPersisteAgendaWS::getAgendamentos() { return listarAgendamentos(*query, *this); }
