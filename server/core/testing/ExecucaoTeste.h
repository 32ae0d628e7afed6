#pragma once
// A task's run as the scheduler records it, for tests of task controllers
// over a test database ("pg_qw"): the run of one schedule holding the task
// (its company rows all 10001), and the rows' statuses afterwards.
#include <memory>
#include <string>
#include <vector>

#include "server/core/tarefas/TTarefaController.h"
#include "server/model/TAgenda.h"
#include "server/persistence/TPersisteHistoricoAgendamento.h"
#include "server/persistence/TQuery.h"

namespace vorn_test {

// Records the run of schedule `idAgendamento` (which must exist) holding a
// copy of the task, and hands the task the run's and the schedule's ids.
inline int registrarExecucao(TTarefaController& tarefa, int idAgendamento, const std::string& descricaoAgenda) {
  TAgenda agenda;
  agenda.setId(idAgendamento);
  agenda.setDescricao(descricaoAgenda);
  auto copia = std::make_unique<TTarefa>();
  copia->setId(tarefa.getId());
  copia->setTipoTarefa(tarefa.getTipoTarefa());
  copia->setDescricao(tarefa.getDescricao());
  copia->setBase(tarefa.getBase());
  copia->getListaCodigosEmpresas() = tarefa.getListaCodigosEmpresas();
  agenda.getTarefas().add(std::move(copia));
  const int run = TPersisteHistoricoAgendamento().inserirHistoricoAgendamento(agenda);
  tarefa.setIdHistoricoAgendamento(run);
  tarefa.setIdAgendamento(idAgendamento);
  return run;
}

// "company/status" of the run's rows, in list order.
inline std::vector<std::string> statusExecucao(int run) {
  std::vector<std::string> r;
  TQuery q;
  for (const auto& l :
       q.open("SELECT cod_empresa, id_status FROM tb_tarefa_execucao WHERE id_agendamento_execucao = $1 "
              "ORDER BY id_tarefa_execucao",
              {run}))
    r.push_back(l[0].asString() + "/" + l[1].asString());
  return r;
}

}  // namespace vorn_test
