/*
 * Records a run of an agenda: one row for the run, then task rows that carry its generated id.
 * Tasks are written one row per company code, except for a few kinds that get a single row. The
 * remaining methods take that run id to ask whether the run may go on, to name its agenda and to
 * cancel tasks still pending. Both insert methods open a transaction on the same connection, so
 * the task rows can be written alone or as part of the run's insert.
 */
#include "server/persistence/TPersisteHistoricoAgendamento.h"

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "server/persistence/TPersisteHistoricoTarefa.h"
#include "server/persistence/TTransacaoOperacao.h"

namespace {

// Kinds with a single row per run, not one per company.
bool semEmpresas(TipoTarefa tipo) { return tipo == 10004 || tipo == 10005 || tipo == 10018 || tipo == 10026; }

// Text that is not an integer raises an exception instead of becoming 0, the code stored for tasks
// without companies. Thrown from the task loop, it also ends the insert before its commit.
int codigoEmpresa(const std::string& texto) {
  if (const auto valor = plat::toInt(texto)) return *valor;
  throw plat::Exception("'" + texto + "' não é um valor inteiro válido");
}

}  // namespace

int TPersisteHistoricoAgendamento::inserirHistoricoAgendamento(const TAgenda& agenda) {
  TTransacaoOperacao transacao(*query);
  // Read once so that date and time come from the same instant; two readings around midnight could
  // pair one day's date with the next day's time.
  const plat::TDateTime agora = plat::now();
  const auto r =
      query->open("INSERT INTO tb_agendamento_execucao (id_agendamento, tipo_periodicidade, descricao, data, hora, "
                  "numero_tentativas, tentadas, tipo_agendamento) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
                  "RETURNING id_agendamento_execucao",
                  {agenda.getId(), static_cast<int>(agenda.getTipoPeriodicidade()), agenda.getDescricao(),
                   plat::dateToStr(agora), plat::timeToStr(agora), agenda.getNumeroTentativas(), agenda.getTentadas(),
                   static_cast<int>(agenda.getTipoAgendamento())});
  // The task rows refer to this id, so the run row has to be inserted first.
  const int idHistorico = r[0]["id_agendamento_execucao"].asInt();
  inserirHistoricoTarefas(agenda, idHistorico);
  transacao.commit();
  return idHistorico;
}

void TPersisteHistoricoAgendamento::inserirHistoricoTarefas(const TAgenda& agenda, int idHistoricoAgendamento) {
  // Every row on this object's connection, so the rows join a transaction
  // the run row opened.
  TTransacaoOperacao transacao(*query);
  const auto& tarefas = agenda.getTarefas();
  for (int i = 0; i < tarefas.count(); ++i) {
    const TTarefa& tarefa = *tarefas.get(i);
    // One object serves all rows of the task; between companies just the code changes.
    THistoricoTarefa historico;
    historico.setIdHistoricoAgendamento(idHistoricoAgendamento);
    historico.setIdTarefa(tarefa.getId());
    historico.setDescricao(tarefa.getDescricao());
    historico.setBase(tarefa.getBase());
    // Passed by address: the fields belong to the agenda's task, which outlives this object.
    historico.setCampos(&tarefa.getCampos());
    historico.setTipoTarefa(tarefa.getTipoTarefa());
    TPersisteHistoricoTarefa persiste(transacao.conexao());
    if (semEmpresas(tarefa.getTipoTarefa())) {
      historico.setCodigoEmpresa(0);
      persiste.inserirHistoricoTarefa(historico);
      continue;
    }
    // Codes "1", "2" and "7" give three rows for the task; an empty list gives none.
    for (const std::string& codigo : tarefa.getListaCodigosEmpresas()) {
      historico.setCodigoEmpresa(codigoEmpresa(codigo));
      persiste.inserirHistoricoTarefa(historico);
    }
  }
  transacao.commit();
}

bool TPersisteHistoricoAgendamento::podeContinuarExecucao(int idHistoricoAgendamento) {
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open("SELECT parar_execucao FROM tb_agendamento_execucao WHERE id_agendamento_execucao = $1",
                              {idHistoricoAgendamento});
  // A run without a row may continue; it stops once the row's parar_execucao is true.
  return r.empty() || !r[0]["parar_execucao"].asBool();
}

std::string TPersisteHistoricoAgendamento::getDescricaoAgendamento(int idHistoricoAgendamento) {
  const auto fechar = query->fecharAoSair();
  // The description comes from the agenda as it stands now, not from the copy stored with the run.
  // Agenda 12 named "Backup" gives "Agendamento: 12 - Backup"; without a match both parts stay
  // empty and the fixed text remains.
  const auto& r = query->open("SELECT a.id_agendamento, a.descricao FROM tb_agendamentos a "
                              "JOIN tb_agendamento_execucao e ON e.id_agendamento = a.id_agendamento "
                              "WHERE e.id_agendamento_execucao = $1",
                              {idHistoricoAgendamento});
  const std::string id = r.empty() ? std::string() : r[0]["id_agendamento"].asString();
  const std::string descricao = r.empty() ? std::string() : r[0]["descricao"].asString();
  return "Agendamento: " + id + " - " + descricao;
}

void TPersisteHistoricoAgendamento::cancelarTarefasPendentes(int idHistoricoAgendamento) {
  // Moves tasks in status 10001 or 10002 to 10003 and leaves other statuses as they are, so
  // repeating the call changes nothing more.
  query->execSQL("UPDATE tb_tarefa_execucao SET id_status = 10003 WHERE id_agendamento_execucao = $1 "
                 "AND id_status IN (10001, 10002)",
                 {idHistoricoAgendamento});
}
