/*
 * Stores, changes, deletes and lists tasks, turning JSON and rows into task objects. A client's
 * insert or update becomes a controller through inicializarNovaTarefaPorTipo, takes its values
 * from the JSON, is validated and is then written with its companies in one transaction. Reading
 * goes the other way: listarTarefas runs a query, fills one task a row and adds its JSON to an
 * array. The methods share one query object, so a result must be finished with or held locally
 * before calling another method that queries.
 */
#include "server/core/tarefas/TPersisteTarefa.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "platform/db/Result.h"
#include "server/core/TSeletorPastas.h"
#include "server/core/agenda/TPersisteAgendaDireruzi.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/persistence/GravacaoUmaVez.h"
#include "server/persistence/TPersisteConfiguracaoTarefa.h"
#include "server/persistence/TSinaisAgendamento.h"
#include "server/persistence/TTransacaoOperacao.h"

namespace {

bool contem(std::initializer_list<TipoTarefa> tipos, TipoTarefa tipo) {
  return std::find(tipos.begin(), tipos.end(), tipo) != tipos.end();
}

// The kinds of the continuous send cycle: joined to its schedule when
// inserted (and then signalling the cycle).
bool vinculaAgendamentoContinuo(TipoTarefa t) { return contem({10007, 10008, 10009, 10013, 10021, 10028}, t); }
// Kinds whose update signals the send cycle, and whose deletion removes the
// continuous schedules left without tasks.
bool sinalizaCicloEnvio(TipoTarefa t) { return contem({10007, 10008, 10009, 10021, 10028}, t); }

constexpr const char* kColunasTarefa = "id_tarefa, base, descricao, id_cad_tarefa, campos";

// An empty form is stored as NULL, which carregarCampos reads back as no stored values.
plat::db::Param colunaCampos(const TTarefa& tarefa) {
  if (tarefa.getCampos().count() == 0) return nullptr;
  return plat::db::Bytes{camposParaColuna(tarefa.getCampos())};
}

mjson::JsonPtr resposta(const char* chave) {
  auto json = mjson::novoObjeto();
  mjson::addValor(*json, chave, nullptr);
  return json;
}

mjson::JsonPtr validacao(const std::string& mensagem) {
  auto json = mjson::novoObjeto();
  mjson::addTexto(*json, "validacao", mensagem);
  return json;
}

}  // namespace

// The settings are held for the object's life: a change made to them later is not seen by its
// getPastas or getArquivos.
TPersisteTarefa::TPersisteTarefa() : fConfiguracao(TPersisteConfiguracaoTarefa().getConfiguracaoTarefa()) {}

TPersisteTarefa::TPersisteTarefa(plat::db::Connection& conexao)
    : TDataAccessObject(conexao), fConfiguracao(TPersisteConfiguracaoTarefa(conexao).getConfiguracaoTarefa()) {}

TPersisteTarefa::~TPersisteTarefa() = default;

// The kind is ignored here; when a subclass overrides this, insert, update and the listing by kind
// work on its controllers.
std::unique_ptr<TTarefaController> TPersisteTarefa::criarTarefaController(TipoTarefa) {
  return std::make_unique<TTarefaController>();
}

std::unique_ptr<TTarefaController> TPersisteTarefa::inicializarNovaTarefaPorTipo(TipoTarefa tipo) {
  auto tarefa = criarTarefaController(tipo);
  tarefa->setTipoTarefa(tipo);
  carregarSistemaDaTarefa(*tarefa);
  return tarefa;
}

void TPersisteTarefa::carregarSistemaDaTarefa(TTarefa& tarefa) {
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open(
      "SELECT s.id_sistema, s.sigla FROM tb_cadastro_tarefas c JOIN tb_sistemas s ON s.id_sistema = c.id_sistema "
      "WHERE c.id_cad_tarefa = $1",
      {tarefa.getTipoTarefa()});
  // A kind missing from tb_cadastro_tarefas, or whose system is missing, leaves id 0 and an empty
  // sigla, also when the task had a system before.
  tarefa.getSistema().setId(r.empty() ? 0 : r[0]["id_sistema"].asInt());
  tarefa.getSistema().setSigla(r.empty() ? std::string() : r[0]["sigla"].asString());
}

void TPersisteTarefa::preencherTarefa(const plat::db::Row& linha, TTarefa& tarefa) {
  tarefa.setId(linha["id_tarefa"].asInt());
  tarefa.setBase(plat::utf8::upper(linha["base"].asString()));
  tarefa.setDescricao(linha["descricao"].asString());
  tarefa.setTipoTarefa(linha["id_cad_tarefa"].asInt());
  carregarCampos(tarefa, linha);
  // Selects by the id set above, and opens the shared query again, so the row must not depend on a
  // result still open there.
  carregarEmpresas(tarefa);
}

void TPersisteTarefa::carregarCampos(TTarefa& tarefa, const plat::db::Row& linha) {
  const auto campos = linha["campos"];
  if (campos.isNull()) return;
  camposDaColuna(campos.asBytes(), tarefa.getCampos());
}

void TPersisteTarefa::carregarEmpresas(TTarefa& tarefa) {
  tarefa.getListaCodigosEmpresas().clear();
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open("SELECT cod_empresa FROM tb_cod_empresas WHERE id_tarefa = $1", {tarefa.getId()});
  for (const auto& linha : r) tarefa.getListaCodigosEmpresas().push_back(linha["cod_empresa"].asString());
}

// Replaces the whole set by deleting and inserting again: with 1 and 2 stored and 2 and 3 in the
// task, 2 and 3 remain. An empty list leaves the task without companies.
void TPersisteTarefa::gravarEmpresas(const TTarefa& tarefa) {
  TTransacaoOperacao transacao(*query);
  query->execSQL("DELETE FROM tb_cod_empresas WHERE id_tarefa = $1", {tarefa.getId()});
  // The codes reach the integer column as parameters: a code that is not a
  // whole number is refused by the database and nothing of the task stays.
  for (const std::string& codigo : tarefa.getListaCodigosEmpresas())
    query->execSQL("INSERT INTO tb_cod_empresas (id_tarefa, cod_empresa) VALUES ($1, $2)", {tarefa.getId(), codigo});
  transacao.commit();
}

// The number is taken from the sequence before the insert and is not given back when the insert
// fails, so ids may have gaps.
int TPersisteTarefa::getProximoIdTarefa() {
  const auto fechar = query->fecharAoSair();
  return query->open("SELECT nextval('tb_tarefas_id_tarefa_seq') AS id")[0]["id"].asInt();
}

int TPersisteTarefa::gravarNovaTarefa(TTarefaController& tarefa) {
  gravarNovaTarefaComId(getProximoIdTarefa(), tarefa);
  return tarefa.getId();
}

// When the id is already taken, the insert touches 0 rows and the method leaves before the
// companies and the link, so a repeated try changes nothing.
bool TPersisteTarefa::gravarNovaTarefaComId(int id, TTarefaController& tarefa) {
  TTransacaoOperacao transacao(*query);
  tarefa.setId(id);
  // A row of that id waits for the try that wrote it: committed, it means
  // that try's companies and link are there too.
  if (query->execSQL("INSERT INTO tb_tarefas (id_tarefa, base, id_cad_tarefa, descricao, alterada, campos) "
                     "VALUES ($1, $2, $3, $4, true, $5) ON CONFLICT (id_tarefa) DO NOTHING",
                     {tarefa.getId(), plat::utf8::upper(tarefa.getBase()), tarefa.getTipoTarefa(),
                      tarefa.getDescricao(), colunaCampos(tarefa)}) == 0)
    return false;
  gravarEmpresas(tarefa);
  const TipoTarefa tipo = tarefa.getTipoTarefa();
  // Kind 10022 goes to the FGTS-Digital schedule, the six continuous kinds to the other; 10020,
  // for example, gets no link. The agenda uses the transaction's connection, so link and task are
  // committed together.
  if (tipo == 10022 || vinculaAgendamentoContinuo(tipo)) {
    TPersisteAgendaDireruzi agenda(transacao.conexao());
    if (tipo == 10022)
      agenda.vincularTarefaAgendamentoFgtsDigital(tarefa.getId());
    else
      agenda.vincularTarefaAgendamentoContinuo(tarefa.getId());
  }
  transacao.commit();
  // Still being in a transaction here means that a caller's is open: the new rows are not visible
  // to other connections yet, so no signal is sent.
  if (vinculaAgendamentoContinuo(tipo) && !query->inTransaction()) sinalizarTarefaAlterada();
  return true;
}

// An error while the kind is read, the controller built or the JSON taken in reaches the caller;
// from validarCampos on, its text becomes the validation answer. The false of
// gravarNovaTarefaComId is ignored, since the task is then already stored.
mjson::JsonPtr TPersisteTarefa::inserirTarefa(const mjson::Json& json) {
  const TipoTarefa tipo = mjson::inteiroObrigatorio(mjson::parObrigatorio(json, "tipoTarefa"));
  auto tarefa = inicializarNovaTarefaPorTipo(tipo);
  tarefa->fromJSON(json);
  try {
    tarefa->validarCampos();
    // Stored once whatever becomes of the connection: the client is told
    // "stored" exactly when the task is there, once.
    gravarUmaVez([&] { return getProximoIdTarefa(); },
                 [&](int64_t id) { gravarNovaTarefaComId(static_cast<int>(id), *tarefa); }, [&] { query->close(); });
  } catch (const std::exception& e) {
    return validacao(e.what());
  }
  return resposta("inserirTarefa");
}

mjson::JsonPtr TPersisteTarefa::alterarTarefa(const mjson::Json& json) {
  const TipoTarefa tipo = mjson::inteiroObrigatorio(mjson::parObrigatorio(json, "tipoTarefa"));
  auto tarefa = inicializarNovaTarefaPorTipo(tipo);
  tarefa->fromJSON(json);
  try {
    tarefa->validarCampos();
    TTransacaoOperacao transacao(*query);
    // Without form fields the campos column is left out of the update and keeps its stored value;
    // it is not set to NULL as an insert would.
    const bool comCampos = tarefa->getCampos().count() > 0;
    // The order is that of $1 to $4 in the statement; the form fields must come last, as $5
    // appears only when there are some.
    plat::db::Params valores{plat::utf8::upper(tarefa->getBase()), tipo, tarefa->getDescricao(), tarefa->getId()};
    if (comCampos) valores.push_back(colunaCampos(*tarefa));
    const auto alteradas = query->execSQL(
        std::string("UPDATE tb_tarefas SET base = $1, id_cad_tarefa = $2, descricao = $3, alterada = true") +
            (comCampos ? ", campos = $5" : "") + " WHERE id_tarefa = $4",
        valores);
    // Answering success for a task that is gone would hide that the change
    // was lost.
    if (alteradas == 0) throw plat::Exception("Tarefa não encontrada.");
    gravarEmpresas(*tarefa);
    transacao.commit();
  } catch (const std::exception& e) {
    return validacao(e.what());
  }
  // The transaction has ended with the try block. Kind 10013 signals when inserted but not when
  // changed.
  if (sinalizaCicloEnvio(tipo) && !query->inTransaction()) sinalizarTarefaAlterada();
  return resposta("alterarTarefa");
}

void TPersisteTarefa::excluirVinculosTarefa(int idTarefa) {
  TTransacaoOperacao transacao(*query);
  query->execSQL("DELETE FROM tb_tarefas_agendamentos WHERE id_tarefa = $1", {idTarefa});
  query->execSQL("DELETE FROM tb_cod_empresas WHERE id_tarefa = $1", {idTarefa});
  transacao.commit();
}

// The clean-up is picked by the kind in the JSON, not the stored one: 10025 removes schedules
// without tasks, 10008 the continuous ones, 10013 none. An id without a row raises nothing here.
void TPersisteTarefa::excluirTarefa(const mjson::Json& json) {
  TTarefa tarefa;
  tarefa.fromJSON(json);
  TTransacaoOperacao transacao(*query);
  excluirVinculosTarefa(tarefa.getId());
  query->execSQL("DELETE FROM tb_tarefas WHERE id_tarefa = $1", {tarefa.getId()});
  TPersisteAgenda agenda(transacao.conexao());
  const TipoTarefa tipo = tarefa.getTipoTarefa();
  if (tipo == 10022 || tipo == 10025)
    agenda.excluirAgendamentosSemTarefas();
  else if (sinalizaCicloEnvio(tipo))
    agenda.excluirAgendamentosContinuosSemTarefas();
  transacao.commit();
}

void TPersisteTarefa::excluirTarefaPorId(int idTarefa) {
  TTransacaoOperacao transacao(*query);
  excluirVinculosTarefa(idTarefa);
  query->execSQL("DELETE FROM tb_tarefas WHERE id_tarefa = $1", {idTarefa});
  TPersisteAgenda(transacao.conexao()).excluirAgendamentosContinuosSemTarefas();
  transacao.commit();
}

mjson::JsonPtr TPersisteTarefa::listarTarefas(const std::string& sql, const plat::db::Params& parametros,
                                              bool comCampos, TipoTarefa tipo) {
  // Held locally because filling each task runs more queries on the same query object. A plain
  // listing of 10 tasks takes 1 + 2 x 10 = 21 queries: the list, then each task's companies and
  // system. With form fields, inicializarNovaTarefaPorTipo adds at least one more a task.
  plat::db::Result r;
  {
    const auto fechar = query->fecharAoSair();
    r = query->open(sql, parametros);
  }
  auto array = mjson::novoArray();
  for (const auto& linha : r) {
    std::unique_ptr<TTarefa> tarefa;
    if (comCampos)
      tarefa = inicializarNovaTarefaPorTipo(tipo);
    else
      tarefa = std::make_unique<TTarefa>();
    preencherTarefa(linha, *tarefa);
    carregarSistemaDaTarefa(*tarefa);
    mjson::arrayAdd(*array, tarefa->toJSON());
  }
  return array;
}

mjson::JsonPtr TPersisteTarefa::getTarefas() {
  return listarTarefas(std::string("SELECT ") + kColunasTarefa + " FROM tb_tarefas ORDER BY id_tarefa", {}, false, 0);
}

// This list is separate from the ones at the top: 10013 joins the continuous schedule yet is
// listed here, and a new kind to be hidden must be added by hand.
mjson::JsonPtr TPersisteTarefa::getTarefasNaoContinuas() {
  return listarTarefas(std::string("SELECT ") + kColunasTarefa +
                           " FROM tb_tarefas WHERE id_cad_tarefa NOT IN "
                           "(10003, 10008, 10007, 10005, 10018, 10026, 10021, 10009, 10028, 10022) ORDER BY id_tarefa",
                       {}, false, 0);
}

mjson::JsonPtr TPersisteTarefa::getTarefasPorTipo(TipoTarefa tipo) {
  return listarTarefas(
      std::string("SELECT ") + kColunasTarefa + " FROM tb_tarefas WHERE id_cad_tarefa = $1 ORDER BY id_tarefa", {tipo},
      true, tipo);
}

// Three tasks of kind 10007 and one of 10020 give [{"10007": "3"}, {"10020": "1"}]; a kind without
// tasks does not appear.
mjson::JsonPtr TPersisteTarefa::getTotalDeTarefasPorTipo() {
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open(
      "SELECT id_cad_tarefa, COUNT(*) AS total FROM tb_tarefas GROUP BY id_cad_tarefa ORDER BY id_cad_tarefa");
  auto array = mjson::novoArray();
  for (const auto& linha : r) {
    auto par = mjson::novoObjeto();
    mjson::addTexto(*par, linha["id_cad_tarefa"].asString(), linha["total"].asString());
    mjson::arrayAdd(*array, std::move(par));
  }
  return array;
}

mjson::JsonPtr TPersisteTarefa::getCadastroTipoTarefas() {
  const auto fechar = query->fecharAoSair();
  const auto& r = query->open("SELECT id_cad_tarefa, descricao FROM tb_cadastro_tarefas ORDER BY id_cad_tarefa");
  auto json = mjson::novoObjeto();
  for (const auto& linha : r) mjson::addTexto(*json, linha["id_cad_tarefa"].asString(), linha["descricao"].asString());
  return json;
}

bool TPersisteTarefa::verificarTarefaSincronizacaoJaExiste() {
  const auto fechar = query->fecharAoSair();
  return !query->open("SELECT 1 FROM tb_tarefas WHERE id_cad_tarefa = 10013 LIMIT 1").empty();
}

// Tells that a row exists, whatever its pode_executar holds. The group is compared exactly as
// given, while rows written by atualizarEmpresasProcessarFgtsDigital have lost their first CR LF.
bool TPersisteTarefa::existeEmpresaProcessarFgtsDigital(int codigoEmpresa, const std::string& grupo) {
  const auto fechar = query->fecharAoSair();
  return !query
              ->open("SELECT 1 FROM tb_empresas_processar_fgts_digital WHERE grupo = $1 AND cod_empresa = $2 LIMIT 1",
                     {grupo, codigoEmpresa})
              .empty();
}

void TPersisteTarefa::atualizarEmpresasProcessarFgtsDigital(int codigoEmpresa, const std::string& grupo,
                                                            bool podeExecutar) {
  std::string g = grupo;
  // Erases one CR LF, wherever it stands: "A\r\nB" becomes "AB", and a second pair would stay. The
  // look-up and both writes use this text.
  if (const auto pos = g.find("\r\n"); pos != std::string::npos) g.erase(pos, 2);
  TTransacaoOperacao transacao(*query);
  if (existeEmpresaProcessarFgtsDigital(codigoEmpresa, g))
    query->execSQL(
        "UPDATE tb_empresas_processar_fgts_digital SET pode_executar = $1 WHERE grupo = $2 AND cod_empresa = $3",
        {podeExecutar, g, codigoEmpresa});
  else
    query->execSQL("INSERT INTO tb_empresas_processar_fgts_digital (cod_empresa, grupo, pode_executar) "
                   "VALUES ($1, $2, $3)",
                   {codigoEmpresa, g, podeExecutar});
  transacao.commit();
}

mjson::JsonPtr TPersisteTarefa::getPastas(const std::string& caminho) {
  // The roots are worked out at each call from the server program's folder and the systems' path
  // in the settings.
  const TSeletorPastas seletor(
      TSeletorPastas::raizesConfiguradas(getPastaProgramaServidor().string(), fConfiguracao->getCaminhoSistemas()),
      plat::PathMapper::global());
  return seletor.getPastas(caminho);
}

mjson::JsonPtr TPersisteTarefa::getArquivos(const mjson::Json& json) {
  const TSeletorPastas seletor(
      TSeletorPastas::raizesConfiguradas(getPastaProgramaServidor().string(), fConfiguracao->getCaminhoSistemas()),
      plat::PathMapper::global());
  return seletor.getArquivos(json);
}
