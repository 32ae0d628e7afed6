/*
 * Loads schedules with their tasks, links tasks to the internal schedules, and handles a user's
 * request to run a schedule now. That request takes two calls: the first answers with a refusal or
 * a question, the second receives the reply, checks the stored kind again and passes the id to the
 * installed starter. The methods share one query object, so the reads made on it here sit under a
 * scope guard that closes it before the next statement.
 */
#include "server/core/agenda/TPersisteAgendaDireruzi.h"

#include "platform/base/Exception.h"
#include "platform/db/Result.h"
#include "server/core/agenda/TIniciadorExecucao.h"
#include "server/core/tarefas/TPersisteTarefaDireruzi.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/model/TAgendamentoContinuo.h"
#include "server/model/TAgendamentoFgtsDigital.h"
#include "server/model/TMensagemAgendamento.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TTransacaoOperacao.h"

namespace {

// Plain notices leave flags and id at 0. Questions pass 4 and the schedule id, which
// executarAgendamentoAgora reads back from the reply.
mjson::JsonPtr mensagem(TipoMensagemVN tipo, const std::string& titulo, const std::string& texto, int flags = 0,
                        int idAgendamento = 0) {
  TMensagemAgendamento m;
  m.setTipoMensagem(tipo);
  m.setTitulo(titulo);
  m.setMensagem(texto);
  m.setFlags(flags);
  m.setIdAgendamento(idAgendamento);
  return m.toJSON();
}

mjson::JsonPtr mensagemAgendamentoInterno() {
  // The break in this text is a backslash followed by the letter n, two characters and not a real
  // line feed.
  return mensagem(10002, "Não é possível executar ",
                  std::string("Não é possível executar.\\n") + "Este agendamento é interno, ou seja, " +
                      "suas execuções são controladas pelo sistema.");
}

bool podeExecutarPorPedido(int tipoAgendamento) {
  // Kind 0 is what tipoAgendamentoGravado gives for an id without a row, so an unknown schedule is
  // refused with the same message as an internal one.
  return tipoAgendamento != 0 && tipoAgendamento != taInterno && tipoAgendamento != taSatSc;
}

}  // namespace

std::string getSqlAgendamentoById(int) { return "SELECT * FROM tb_agendamentos WHERE id_agendamento = $1"; }

bool lerAgendamentoPorId(int idAgendamento, plat::db::Result& linhas) {
  {
    // The block drops this query before the error message is posted.
    auto consulta = getNewQueryWithConnectionParameters();
    linhas = consulta->open(getSqlAgendamentoById(idAgendamento), {idAgendamento});
  }
  if (linhas.size() == 1) return true;
  DMMensagens->inserirMsgErro("ID da tarefa não encontrado:" + std::to_string(idAgendamento), "Agendamento", "");
  return false;
}

void carregarTarefasPorVinculo(TQuery& query, TAgenda& agenda, const CriadorPersisteTarefa& criar) {
  plat::db::Result r;
  {
    // The rows are held in r because the query is closed at the end of this block, before the task
    // data access starts using the same connection.
    const auto fechar = query.fecharAoSair();
    r = query.open("SELECT t.id_tarefa, t.descricao, t.id_cad_tarefa, t.campos, t.base FROM tb_tarefas t "
                   "JOIN tb_tarefas_agendamentos ta ON ta.id_tarefa = t.id_tarefa WHERE ta.id_agendamento = $1 "
                   "ORDER BY ta.id_relacionamento",
                   {agenda.getId()});
  }
  if (r.empty()) return;
  const auto fechar = query.fecharAoSair();
  const auto tarefas = criar(query.conexao());
  for (const auto& linha : r) {
    // The kind decides which class is built, and only then is the object filled from the row. The
    // schedule takes ownership, and tasks it already had stay in front.
    auto tarefa = tarefas->inicializarNovaTarefaPorTipo(linha["id_cad_tarefa"].asInt());
    tarefas->preencherTarefa(linha, *tarefa);
    agenda.getTarefas().add(std::move(tarefa));
  }
}

mjson::JsonPtr listarAgendamentos(TQuery& query, TPersisteAgenda& persiste) {
  plat::db::Result r;
  {
    // The rows are read completely first: filling a schedule loads its tasks through persiste,
    // which may be working on this same query.
    const auto fechar = query.fecharAoSair();
    r = query.open(
        "SELECT id_agendamento, tipo_periodicidade, hora, data, descricao, numero_tentativas, tipo_agendamento "
        "FROM tb_agendamentos ORDER BY id_agendamento");
  }
  auto array = mjson::novoArray();
  for (const auto& linha : r) {
    // A new object for each row keeps the tasks of one schedule from piling up in the next.
    TAgenda agenda;
    persiste.preencherAgendamento(agenda, linha);
    mjson::arrayAdd(*array, agenda.toJSON());
  }
  return array;
}

std::unique_ptr<TAgendaController> getAgendamentoById(int idAgendamento) {
  TPersisteAgendaDireruzi persiste;
  plat::db::Result r;
  if (!lerAgendamentoPorId(idAgendamento, r)) return nullptr;
  std::unique_ptr<TAgendaController> agenda;
  // r[0] is certain to exist, as lerAgendamentoPorId accepts exactly one row. The class chosen
  // here matters later: the run thread recognises a continuous schedule by its type, not by this
  // column.
  if (r[0]["tipo_periodicidade"].asInt() == tpContinuamente)
    agenda = std::make_unique<TAgendamentoContinuo>();
  else
    agenda = std::make_unique<TAgendaController>();
  persiste.preencherAgendamento(*agenda, r[0]);
  return agenda;
}

void TPersisteAgendaDireruzi::carregarTarefas(TAgenda& agenda) {
  // This factory builds tasks as runnable controllers; the run loops skip a task that is not a
  // TTarefaController.
  carregarTarefasPorVinculo(
      *query, agenda, [](plat::db::Connection& conexao) { return std::make_unique<TPersisteTarefaDireruzi>(conexao); });
}

mjson::JsonPtr TPersisteAgendaDireruzi::getAgendamentos() { return listarAgendamentos(*query, *this); }

void TPersisteAgendaDireruzi::vincularTarefaAgendamentoFgtsDigital(int idTarefa) {
  TTransacaoOperacao transacao(*query);
  int id = getIdAgendamentoFgtsDigital();
  // An id below 1 means there is no such schedule yet. The new one is saved first because the link
  // needs its id, and the commit comes only after both writes have worked.
  if (id < 1) {
    TAgendamentoFgtsDigital novo;
    id = gravarAgendamento(novo);
  }
  query->execSQL("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2)", {idTarefa, id});
  transacao.commit();
}

void TPersisteAgendaDireruzi::vincularTarefaAgendamentoContinuo(int idTarefa) {
  // Creating the schedule and linking the task belong together: an exception in either skips the
  // commit, so the pair is not saved by halves.
  TTransacaoOperacao transacao(*query);
  int id = getIdAgendamentoContinuo();
  if (id < 1) {
    TAgendamentoContinuo novo;
    id = gravarAgendamento(novo);
  }
  query->execSQL("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2)", {idTarefa, id});
  transacao.commit();
}

int TPersisteAgendaDireruzi::tipoAgendamentoGravado(int idAgendamento) {
  const auto fechar = query->fecharAoSair();
  const auto& r =
      query->open("SELECT tipo_agendamento FROM tb_agendamentos WHERE id_agendamento = $1", {idAgendamento});
  // The value is taken while the guard is still alive, because r may refer to rows held by the
  // query.
  return r.empty() ? 0 : r[0]["tipo_agendamento"].asInt();
}

mjson::JsonPtr TPersisteAgendaDireruzi::verificarAPossibilidadeDeExecutarEsteAgendamentoAgora(
    const mjson::Json& agendamento) {
  // Only the id is used from the client's copy. The checks run from strictest to mildest, and the
  // first that applies gives the answer.
  TAgenda agenda;
  agenda.fromJSON(agendamento);
  const int id = agenda.getId();
  // The client's copy may be stale or forged: the stored kind decides.
  if (!podeExecutarPorPedido(tipoAgendamentoGravado(id))) return mensagemAgendamentoInterno();
  {
    const auto fechar = query->fecharAoSair();
    // One task in either status, in whichever execution of the schedule, is enough to refuse. A
    // run begun today and not yet over therefore gets this refusal, not the question about having
    // already run today.
    const auto& r = query->open("SELECT 1 FROM tb_tarefa_execucao te JOIN tb_agendamento_execucao ae "
                                "ON ae.id_agendamento_execucao = te.id_agendamento_execucao "
                                "WHERE ae.id_agendamento = $1 AND te.id_status IN (10001, 10002) LIMIT 1",
                                {id});
    if (!r.empty()) return mensagem(10002, "", " Não é possível executar.\\n Este agendamento já está em execução.");
  }
  {
    const auto fechar = query->fecharAoSair();
    // "Today" is the database's date here, not that of the server's clock object.
    const auto& r = query->open(
        "SELECT 1 FROM tb_agendamento_execucao WHERE id_agendamento = $1 AND data = CURRENT_DATE LIMIT 1", {id});
    if (!r.empty())
      return mensagem(10006, "Atenção", "Este agendamento já foi executado hoje.Deseja executá-lo mesmo assim ?", 4,
                      id);
  }
  return mensagem(10006, "Atenção",
                  std::string("Este agendamento pode ser executado agora.\\n") +
                      "Porém este processo pode requerer exclusividade e/ou " +
                      "comprometer o desempenho do sistema.\\n" + "Deseja executar mesmo assim ? ",
                  4, id);
}

mjson::JsonPtr TPersisteAgendaDireruzi::executarAgendamentoAgora(const mjson::Json& resposta) {
  TMensagemAgendamento pedido;
  pedido.fromJSON(resposta);
  // Every reply other than 6 ends the request without starting anything.
  if (pedido.getIdRetornoConfirmacao() != 6) return mensagem(10002, "", "O agendamento não será executado.");
  // The kind is looked up again because the reply also comes from the client and may carry a
  // different id from the one first checked.
  if (!podeExecutarPorPedido(tipoAgendamentoGravado(pedido.getIdAgendamento()))) return mensagemAgendamentoInterno();
  iniciarExecucao(pedido.getIdAgendamento());
  return mensagem(10004, "", "A execução deste agendamento foi iniciada agora.");
}

void TPersisteAgendaDireruzi::executarAgendamento(int idAgendamento) { iniciarExecucao(idAgendamento); }

void TPersisteAgendaDireruzi::iniciarExecucao(int idAgendamento) {
  auto* iniciador = TIniciadorExecucao::atual();
  // Thrown before the caller builds its "started" message, so the client is not told of a run that
  // never began.
  if (iniciador == nullptr) throw plat::Exception("O agendador do servidor não está ativo.");
  // The false keeps requests made by hand out of the send cycle: the run thread then has no cycle
  // to hand back.
  iniciador->iniciarExecucao(idAgendamento, false);
}
