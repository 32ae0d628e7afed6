/*
 * Each method runs one parameterised statement on the inherited query. Rows go in as not started
 * and no id is handed back, so later calls find them again by task, run and, where it matters,
 * company. The insert therefore has to come before the lookups and status changes of the same run.
 */
#include "server/persistence/TPersisteHistoricoTarefa.h"

#include "platform/base/Cp1252.h"

namespace {

// The INI text of a task's form fields: "[CAMPOS]" and one line per field,
// CR LF ended; empty for a task without fields. The column holds text, so
// the Windows-1252 bytes of the INI form are stored as their characters.
std::string textoDosCampos(const TListaGenerica<TCampoFormulario>* campos) {
  // The null test has to come first, since a task may carry no list at all.
  if (campos == nullptr || campos->count() == 0) return {};
  return plat::cp1252::toUtf8(camposParaColuna(*campos));
}

}  // namespace

void TPersisteHistoricoTarefa::inserirHistoricoTarefa(const THistoricoTarefa& historico) {
  // The status is a literal, so seven values fill eight columns: $7 goes to id_cad_tarefa, not to
  // id_status.
  query->execSQL(
      "INSERT INTO tb_tarefa_execucao (id_tarefa, descricao, campos, base, cod_empresa, id_agendamento_execucao, "
      "id_status, id_cad_tarefa) VALUES ($1, $2, $3, $4, $5, $6, 10001, $7)",
      {historico.getIdTarefa(), historico.getDescricao(), textoDosCampos(historico.getCampos()), historico.getBase(),
       historico.getCodigoEmpresa(), historico.getIdHistoricoAgendamento(), historico.getTipoTarefa()});
}

int TPersisteHistoricoTarefa::getIdHistoricoTarefa(int idHistoricoAgendamento, int idTarefa) {
  const auto fechar = query->fecharAoSair();
  // A per-company task matches several rows here in no set order; getIdHistoricoTarefaEmpresa
  // tells them apart.
  const auto& r = query->open(
      "SELECT id_tarefa_execucao FROM tb_tarefa_execucao WHERE id_tarefa = $1 AND id_agendamento_execucao = $2",
      {idTarefa, idHistoricoAgendamento});
  return r.empty() ? 0 : r[0]["id_tarefa_execucao"].asInt();
}

int TPersisteHistoricoTarefa::getIdHistoricoTarefaEmpresa(const THistoricoTarefa& historico) {
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open(
      "SELECT id_tarefa_execucao FROM tb_tarefa_execucao WHERE id_tarefa = $1 AND id_agendamento_execucao = $2 "
      "AND cod_empresa = $3",
      {historico.getIdTarefa(), historico.getIdHistoricoAgendamento(), historico.getCodigoEmpresa()});
  return r.empty() ? 0 : r[0]["id_tarefa_execucao"].asInt();
}

void TPersisteHistoricoTarefa::atualizarStatus(const THistoricoTarefa& historico) {
  query->execSQL("UPDATE tb_tarefa_execucao SET id_status = $1 WHERE id_tarefa = $2 AND cod_empresa = $3 "
                 "AND id_agendamento_execucao = $4",
                 {static_cast<int>(historico.getStatus()), historico.getIdTarefa(), historico.getCodigoEmpresa(),
                  historico.getIdHistoricoAgendamento()});
}

void TPersisteHistoricoTarefa::cancelarTarefasPendentes(int idHistoricoAgendamento) {
  // The status test spares rows that already ended: a run at 10004, 10002, 10001 becomes 10004,
  // 10003, 10003.
  query->execSQL("UPDATE tb_tarefa_execucao SET id_status = 10003 WHERE id_agendamento_execucao = $1 "
                 "AND id_status IN (10001, 10002)",
                 {idHistoricoAgendamento});
}
