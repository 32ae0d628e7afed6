/*
 * Turns schedules between JSON, TAgenda objects and their two tables, and clears up runs that a
 * stop left pending. A write starts from JSON, becomes a TAgenda, and changes the row and its
 * links under one TTransacaoOperacao; the reload signal is raised after that block. The day's
 * reading goes the other way: four queries fill the list and the same signal is lowered at the
 * end. The interrupted-run methods share one FROM/WHERE fragment, so what is reported and what is
 * cancelled are chosen by the same condition.
 */
#include "server/persistence/TPersisteAgenda.h"

#include <memory>

#include "platform/base/Exception.h"
#include "platform/db/Result.h"
#include "server/model/TMensagem.h"
#include "server/persistence/GravacaoUmaVez.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TPersisteHistoricoAgendamento.h"
#include "server/persistence/TPersisteMensagem.h"
#include "server/persistence/TSinaisAgendamento.h"
#include "server/persistence/TTransacaoOperacao.h"

namespace {

// The columns every schedule read selects.
constexpr const char* kColunas =
    "id_agendamento, tipo_periodicidade, hora, data, descricao, numero_tentativas, tipo_agendamento";

// Pending task rows of runs of schedules that are not continuous.
constexpr const char* kExecucoesPendentes =
    "FROM tb_tarefa_execucao te JOIN tb_agendamento_execucao ae "
    "ON ae.id_agendamento_execucao = te.id_agendamento_execucao "
    "WHERE ae.tipo_periodicidade IS DISTINCT FROM 10005 AND te.id_status IN (10001, 10002)";

// The order of these values is the order of $1 to $6 in both the INSERT and the UPDATE of
// tb_agendamentos: descricao comes before data. Both callers append the id as $7, so a new column
// has to be placed here and in the two statements together.
plat::db::Params valoresAgendamento(const TAgenda& agenda) {
  return {static_cast<int>(agenda.getTipoPeriodicidade()),
          plat::timeToStr(agenda.getHora()),
          agenda.getDescricao(),
          plat::dateToStr(agenda.getData()),
          agenda.getNumeroTentativas(),
          static_cast<int>(agenda.getTipoAgendamento())};
}

}  // namespace

mjson::JsonPtr TPersisteAgenda::getAgendamentos() { return nullptr; }
void TPersisteAgenda::vincularTarefaAgendamentoFgtsDigital(int) {}
void TPersisteAgenda::vincularTarefaAgendamentoContinuo(int) {}
mjson::JsonPtr TPersisteAgenda::verificarAPossibilidadeDeExecutarEsteAgendamentoAgora(const mjson::Json&) {
  return nullptr;
}
mjson::JsonPtr TPersisteAgenda::executarAgendamentoAgora(const mjson::Json&) { return nullptr; }
void TPersisteAgenda::carregarTarefas(TAgenda&) {}

// The row must carry every column of kColunas. carregarTarefas is virtual and runs last, so an
// override finds the id already set in the schedule.
void TPersisteAgenda::preencherAgendamento(TAgenda& agenda, const plat::db::Row& linha) {
  agenda.setId(linha["id_agendamento"].asInt());
  agenda.setTipoPeriodicidade(static_cast<TipoPeriodicidade>(linha["tipo_periodicidade"].asInt()));
  agenda.setHora(linha["hora"].asDateTime());
  agenda.setData(linha["data"].asDateTime());
  agenda.setDescricao(linha["descricao"].asString());
  agenda.setNumeroTentativas(linha["numero_tentativas"].asInt());
  agenda.setTipoAgendamento(static_cast<TipoAgendamento>(linha["tipo_agendamento"].asInt()));
  carregarTarefas(agenda);
}

// Needs the aliases dataatual and horaatual, which only the daily query of
// carregarAgendamentosDoDia selects.
void TPersisteAgenda::preencherAgendamentoDoDia(TAgenda& agenda, const plat::db::Row& linha) {
  agenda.setDataAtual(linha["dataatual"].asString());
  agenda.setHoraAtual(linha["horaatual"].asString());
  preencherAgendamento(agenda, linha);
}

// Looks only at the object, so inserirAgendamento can refuse before an id is reserved or a
// statement is sent.
void TPersisteAgenda::validarAgendamento(const TAgenda& agenda) {
  if (agenda.getTarefas().count() == 0)
    throw plat::Exception("O agendamento deve possuir no mínimo uma tarefa vinculada.");
  if (agenda.getDescricao() == " ") throw plat::Exception("O campo descrição é requerido.");
}

void TPersisteAgenda::inserirAgendamento(const mjson::Json& json) {
  TAgenda agenda;
  agenda.fromJSON(json);
  validarAgendamento(agenda);
  // The id that came in the JSON is replaced by the one handed to the lambda. The lambda drops the
  // false of gravarAgendamentoComId, because an id already present counts as stored.
  gravarUmaVez(*query, "tb_agendamentos", "id_agendamento",
               [&](int64_t id) { gravarAgendamentoComId(static_cast<int>(id), agenda); });
  sinalizarRecarregarAgendamentos(true);
}

void TPersisteAgenda::alterarAgendamento(const mjson::Json& json) {
  TAgenda agenda;
  agenda.fromJSON(json);
  // Rewriting the links of a running schedule would change the tasks under
  // the run; say so instead of answering success for nothing done.
  if (agenda.getIdAgendamentoTemporario() > 0)
    throw plat::Exception("Não é possível alterar um agendamento em execução.");
  {
    // The links are removed and inserted again rather than compared, because their increasing id
    // is the run order. Changing tasks A, B to B, A gives B the lower new id, so B runs first. The
    // inner braces end the transaction before the reload signal is raised.
    TTransacaoOperacao transacao(*query);
    excluirTarefasDoAgendamento(agenda);
    atualizarRegistroAgendamento(agenda);
    inserirTarefasDoAgendamento(agenda);
    transacao.commit();
  }
  sinalizarRecarregarAgendamentos(true);
}

// Only the id read from the JSON decides what is deleted; the tasks listed there are not looked
// at.
void TPersisteAgenda::excluirAgendamento(const mjson::Json& json) {
  TAgenda agenda;
  agenda.fromJSON(json);
  {
    TTransacaoOperacao transacao(*query);
    excluirTarefasDoAgendamento(agenda);
    excluirRegistroAgendamento(agenda.getId());
    transacao.commit();
  }
  sinalizarRecarregarAgendamentos(true);
}

// Raises no reload signal, unlike inserirAgendamento; a caller that wants the scheduler to notice
// has to signal after its own commit.
int TPersisteAgenda::gravarAgendamento(TAgenda& agenda) {
  const int id = static_cast<int>(reservarIdSerial(*query, "tb_agendamentos", "id_agendamento"));
  gravarAgendamentoComId(id, agenda);
  return id;
}

// Zero affected rows means that ON CONFLICT skipped the insert. The method then leaves before the
// links, which would otherwise be added a second time to the schedule already stored under that
// id.
bool TPersisteAgenda::gravarAgendamentoComId(int id, TAgenda& agenda) {
  TTransacaoOperacao transacao(*query);
  agenda.setId(id);
  auto valores = valoresAgendamento(agenda);
  valores.emplace_back(id);
  // A row of that id waits for the try that wrote it: committed, it means
  // that try's links are there too.
  if (query->execSQL("INSERT INTO tb_agendamentos (tipo_periodicidade, hora, descricao, data, numero_tentativas, "
                     "tipo_agendamento, id_agendamento) VALUES ($1, $2, $3, $4, $5, $6, $7) "
                     "ON CONFLICT (id_agendamento) DO NOTHING",
                     valores) == 0)
    return false;
  inserirTarefasDoAgendamento(agenda);
  transacao.commit();
  return true;
}

// An id without a row updates nothing and raises no error. The links are left as they are.
void TPersisteAgenda::atualizarRegistroAgendamento(const TAgenda& agenda) {
  auto valores = valoresAgendamento(agenda);
  valores.emplace_back(agenda.getId());
  query->execSQL("UPDATE tb_agendamentos SET tipo_periodicidade = $1, hora = $2, descricao = $3, data = $4, "
                 "numero_tentativas = $5, tipo_agendamento = $6 WHERE id_agendamento = $7",
                 valores);
}

void TPersisteAgenda::atualizarAgendamento(const TAgenda& agenda) {
  atualizarRegistroAgendamento(agenda);
  // Inside a caller's transaction the caller signals after its commit.
  if (!query->inTransaction()) sinalizarRecarregarAgendamentos(true);
}

// Reads just the id of each task, so the tasks must already be stored. The inserts go one by one
// in list order so that the link ids rise in that order, and the transaction keeps a failure from
// leaving half the links.
void TPersisteAgenda::inserirTarefasDoAgendamento(const TAgenda& agenda) {
  TTransacaoOperacao transacao(*query);
  const auto& tarefas = agenda.getTarefas();
  for (int i = 0; i < tarefas.count(); ++i)
    query->execSQL("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2)",
                   {tarefas.get(i)->getId(), agenda.getId()});
  transacao.commit();
}

void TPersisteAgenda::excluirTarefasDoAgendamento(const TAgenda& agenda) {
  query->execSQL("DELETE FROM tb_tarefas_agendamentos WHERE id_agendamento = $1", {agenda.getId()});
}

void TPersisteAgenda::excluirRegistroAgendamento(int idAgendamento) {
  query->execSQL("DELETE FROM tb_agendamentos WHERE id_agendamento = $1", {idAgendamento});
}

void TPersisteAgenda::excluirAgendamentosSemTarefas() {
  query->execSQL("DELETE FROM tb_agendamentos a WHERE NOT EXISTS "
                 "(SELECT 1 FROM tb_tarefas_agendamentos ta WHERE ta.id_agendamento = a.id_agendamento)");
}

// Here 10004 is a value of tipo_agendamento. The same number in tipo_periodicidade means yearly in
// carregarAgendamentosDoDia; the two columns must not be mixed up.
void TPersisteAgenda::excluirAgendamentosContinuosSemTarefas() {
  query->execSQL("DELETE FROM tb_agendamentos a WHERE a.tipo_agendamento = 10004 AND NOT EXISTS "
                 "(SELECT 1 FROM tb_tarefas_agendamentos ta WHERE ta.id_agendamento = a.id_agendamento)");
}

// Both texts are SQL expressions evaluated by the database, so there is nothing to bind.
void TPersisteAgenda::getAgendamentosDoDia(TListaGenerica<TAgenda>& lista) {
  carregarAgendamentosDoDia(lista, "CURRENT_DATE", "LOCALTIME", {});
}

// The year-first date is read the same way under any DateStyle setting of PostgreSQL. Each of the
// four queries uses both $1 and $2, matching the two values bound.
void TPersisteAgenda::getAgendamentosDoDia(TListaGenerica<TAgenda>& lista, plat::TDateTime dia,
                                           plat::TDateTime horaMinima) {
  carregarAgendamentosDoDia(lista, "$1::date", "$2::time",
                            {plat::formatDateTime("yyyy-mm-dd", dia), plat::formatDateTime("hh:nn:ss", horaMinima)});
}

// `dia` and `hora` are pasted into the SQL, so they must be expressions written in the code, with
// outside values going through `parametros`. For Monday 2024-05-13, a yearly schedule dated
// 2020-05-13, a monthly one dated 2021-01-13 and a weekly one dated on any Monday all match. A
// monthly schedule dated on a 31st matches nothing in a 30-day month, and a yearly one of 29
// February matches in leap years only.
void TPersisteAgenda::carregarAgendamentosDoDia(TListaGenerica<TAgenda>& lista, const std::string& dia,
                                                const std::string& hora, const plat::db::Params& parametros) {
  const std::string selecao = std::string("SELECT ") + kColunas + " FROM tb_agendamentos WHERE ";
  const std::string filtroHora = " AND hora >= " + hora;
  const std::string consultas[] = {
      selecao + "tipo_periodicidade = 10004" + filtroHora + " AND EXTRACT(MONTH FROM data) = EXTRACT(MONTH FROM " +
          dia + ") AND EXTRACT(DAY FROM data) = EXTRACT(DAY FROM " + dia + ")",
      selecao + "tipo_periodicidade = 10003" + filtroHora + " AND EXTRACT(DAY FROM data) = EXTRACT(DAY FROM " + dia +
          ")",
      selecao + "tipo_periodicidade = 10002" + filtroHora + " AND EXTRACT(DOW FROM data) = EXTRACT(DOW FROM " + dia +
          ")",
      std::string("SELECT ") + kColunas + ", TO_CHAR(" + dia + ", 'DD/MM/YYYY') AS dataatual, TO_CHAR(" + hora +
          ", 'HH24:MI:SS') AS horaatual FROM tb_agendamentos WHERE tipo_periodicidade = 10001" + filtroHora,
  };
  // Index 3 is the daily query, the one with the two extra columns; reordering `consultas` means
  // changing the test below too.
  for (int i = 0; i < 4; ++i) {
    plat::db::Result r;
    {
      // The rows are kept in `r` and the query is closed before the loop, which leaves it free for
      // a carregarTarefas override.
      const auto fechar = query->fecharAoSair();
      r = query->open(consultas[i] + " ORDER BY id_agendamento", parametros);
    }
    for (const auto& linha : r) {
      auto agenda = std::make_unique<TAgenda>();
      if (i == 3)
        preencherAgendamentoDoDia(*agenda, linha);
      else
        preencherAgendamento(*agenda, linha);
      lista.add(std::move(agenda));
    }
  }
  // Reached only when all four queries succeeded; after an exception the reload request is not
  // cleared.
  sinalizarRecarregarAgendamentos(false);
}

int TPersisteAgenda::getIdAgendamentoContinuo() {
  const auto fechar = query->fecharAoSair();
  const auto& r =
      query->open("SELECT a.id_agendamento FROM tb_agendamentos a WHERE a.tipo_agendamento = 10004 AND EXISTS "
                  "(SELECT 1 FROM tb_tarefas_agendamentos ta WHERE ta.id_agendamento = a.id_agendamento) "
                  "ORDER BY a.id_agendamento LIMIT 1");
  return r.empty() ? 0 : r[0]["id_agendamento"].asInt();
}

// The lowest id_relacionamento wins, so with several such links the earliest one decides.
int TPersisteAgenda::getIdAgendamentoFgtsDigital() {
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open(
      "SELECT ta.id_agendamento FROM tb_tarefas_agendamentos ta JOIN tb_tarefas t ON t.id_tarefa = ta.id_tarefa "
      "WHERE t.id_cad_tarefa = 10022 ORDER BY ta.id_relacionamento LIMIT 1");
  return r.empty() ? 0 : r[0]["id_agendamento"].asInt();
}

// The answer comes from the rows, not from the names: with only LGPD runs pending it is true and
// the list stays empty. DISTINCT works on description and task, so a run with two pending tasks
// gives its name twice, while two runs with the same description and task give it once.
bool TPersisteAgenda::existemAgendamentosInterrompidos() {
  nomeAgendamentosPendetes.clear();
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open(std::string("SELECT DISTINCT ae.descricao, te.id_tarefa ") + kExecucoesPendentes +
                              " ORDER BY ae.descricao, te.id_tarefa");
  for (const auto& linha : r) {
    const std::string descricao = linha["descricao"].asString();
    if (descricao.find("LGPD") == std::string::npos && descricao.find("EConsignado") == std::string::npos)
      nomeAgendamentosPendetes.push_back(descricao);
  }
  return !r.empty();
}

// The names have to be gathered before the cancelling, which takes the rows out of the states the
// search looks for.
void TPersisteAgenda::verificarAgendamentosInterrompidos() {
  if (!existemAgendamentosInterrompidos()) return;
  std::string texto = "Existem agendamentos que foram finalizados inesperadamente: ";
  for (const auto& nome : nomeAgendamentosPendetes) texto += nome + "\r\n";
  DMMensagens->inserirMsgErro(texto, "Agendamentos", "");
  cancelarExecucoesInterrompidas();
}

void TPersisteAgenda::cancelarExecucoesInterrompidas() {
  plat::db::Result r;
  {
    const auto fechar = query->fecharAoSair();
    r = query->open(std::string("SELECT DISTINCT te.id_agendamento_execucao, ae.id_agendamento, te.id_tarefa ") +
                    kExecucoesPendentes + " ORDER BY 1, 2, 3");
  }
  if (r.empty()) return;
  TTransacaoOperacao transacao(*query);
  // Built over the transaction's connection, so the cancellations commit together.
  TPersisteHistoricoAgendamento historico(transacao.conexao());
  // One row means one run with one pending task. If schedule 7 has a single pending task 10005, 7
  // is remembered and the run cancelled; with two pending tasks there are two rows and the
  // remembered id keeps its former value. The 10003 tested below is a task id, not the status of
  // the same number.
  if (r.size() == 1) {
    if (r[0]["id_tarefa"].asInt() == 10003) {
      // The LGPD task's own run is not run again after a restart.
      historico.cancelarTarefasPendentes(r[0]["id_agendamento_execucao"].asInt());
      transacao.commit();
      return;
    }
    idAgendamentoFinalizadoInesperadamente = r[0]["id_agendamento"].asInt();
  }
  // A run appears once per pending task, so the same id can be passed more than once.
  for (const auto& linha : r) historico.cancelarTarefasPendentes(linha["id_agendamento_execucao"].asInt());
  transacao.commit();
}

// The stop flag and the cancelled rows are committed together, so a run is not left with only one
// of them.
void TPersisteAgenda::pararExecucao(int idHistoricoAgendamento) {
  TTransacaoOperacao transacao(*query);
  query->execSQL("UPDATE tb_agendamento_execucao SET parar_execucao = true WHERE id_agendamento_execucao = $1",
                 {idHistoricoAgendamento});
  TPersisteHistoricoAgendamento(transacao.conexao()).cancelarTarefasPendentes(idHistoricoAgendamento);
  transacao.commit();
}

void TPersisteAgenda::inserirErroRecuperavel(const mjson::Json& json) {
  const int idHistorico = mjson::inteiroOuZero(mjson::parObrigatorio(json, "idHistoricoAgendamento"));
  pararExecucao(idHistorico);
  int periodicidade = 0;
  {
    const auto fechar = query->fecharAoSair();
    const auto& r = query->open(
        "SELECT tipo_periodicidade FROM tb_agendamento_execucao WHERE id_agendamento_execucao = $1", {idHistorico});
    // An unknown run leaves 0, which ends the method at the next test without a message.
    if (!r.empty()) periodicidade = r[0]["tipo_periodicidade"].asInt();
  }
  if (periodicidade != 10001) return;
  TMensagem mensagem;
  mensagem.fromJSON(json);
  // The stop above may be done again; the message must not be stored twice.
  TPersisteMensagem().inserirMensagemDoCliente(mensagem);
}
