#include "webservice/core/TPersisteAgendaWS.h"

#include "platform/db/Result.h"
#include "server/core/agenda/TPersisteAgendaDireruzi.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/persistence/TDMMensagens.h"
#include "webservice/core/TPersisteTarefaWS.h"

std::unique_ptr<TAgendaController> TPersisteAgendaWS::getAgendamentoById(int idAgendamento) {
  TPersisteAgendaWS persiste;
  plat::db::Result r;
  {
    auto consulta = getNewQueryWithConnectionParameters();
    const auto fechar = consulta->fecharAoSair();
    r = consulta->open(getSqlAgendamentoById(idAgendamento), {idAgendamento});
  }
  if (r.size() != 1) {
    if (DMMensagens != nullptr)
      DMMensagens->inserirMsgErro("ID da tarefa não encontrado:" + std::to_string(idAgendamento), "Agendamento", "");
    return nullptr;
  }
  auto agenda = std::make_unique<TAgendaController>();
  persiste.preencherAgendamento(*agenda, r[0]);
  return agenda;
}

void TPersisteAgendaWS::carregarTarefas(TAgenda& agenda) {
  plat::db::Result r;
  {
    const auto fechar = query->fecharAoSair();
    r = query->open(
        "SELECT t.id_tarefa, t.descricao, t.id_cad_tarefa, t.campos, t.base FROM tb_tarefas t "
        "JOIN tb_tarefas_agendamentos ta ON ta.id_tarefa = t.id_tarefa WHERE ta.id_agendamento = $1 "
        "ORDER BY ta.id_relacionamento",
        {agenda.getId()});
  }
  if (r.empty()) return;
  // The tasks are read on this object's connection, given back at the end.
  const auto fechar = query->fecharAoSair();
  TPersisteTarefaWS tarefas(query->conexao());
  for (const auto& linha : r) {
    auto tarefa = tarefas.inicializarNovaTarefaPorTipo(linha["id_cad_tarefa"].asInt());
    tarefas.preencherTarefa(linha, *tarefa);
    agenda.getTarefas().add(std::move(tarefa));
  }
}

mjson::JsonPtr TPersisteAgendaWS::getAgendamentos() {
  plat::db::Result r;
  {
    const auto fechar = query->fecharAoSair();
    r = query->open(
        "SELECT id_agendamento, tipo_periodicidade, hora, data, descricao, numero_tentativas, tipo_agendamento "
        "FROM tb_agendamentos ORDER BY id_agendamento");
  }
  auto array = mjson::novoArray();
  for (const auto& linha : r) {
    TAgenda agenda;
    preencherAgendamento(agenda, linha);
    mjson::arrayAdd(*array, agenda.toJSON());
  }
  return array;
}
