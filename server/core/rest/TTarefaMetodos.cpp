/*
 * Binds the remote names of the task, schedule and picker methods to handlers that run later, one
 * call at a time. Apart from two fixed code lists and the drive list, a handler builds a
 * persistence object for that call, hands it the call's parameters and returns its answer as JSON.
 * Handlers that change something test the administration grant first, and the wrapper around that
 * test decides the form of a refusal: a "validacao" text, an error answer, or an exception that
 * leaves the handler.
 */
#include "server/core/rest/TTarefaMetodos.h"

#include <nlohmann/json.hpp>

#include <exception>

#include "platform/datasnap/Registry.h"
#include "server/core/agenda/TPersisteAgendaDireruzi.h"
#include "server/core/rest/AcessoMetodos.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/rest/RespostasMetodos.h"
#include "server/core/tarefas/TPersisteTarefaDireruzi.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/persistence/TPersisteConfiguracaoTarefa.h"
#include "server/persistence/TPersisteTiposInterligacao.h"

using Json = nlohmann::ordered_json;
using plat::datasnap::Call;
using P = plat::datasnap::ParamType;
using respostas::textoDaChave;
using respostas::valor;

namespace {

// For methods whose answer already has a place for a validation text: the refusal uses the same
// "validacao" key, and operacao is not run. What operacao throws is not caught here.
Json validacaoOuRecusa(Call& call, const std::function<Json()>& operacao) {
  if (!chamadaPodeAdministrar(call)) return Json{{"validacao", MSG_SEM_PERMISSAO}};
  return operacao();
}

// The grant is tested inside the wrapped lambda, so a refusal thrown there becomes an error answer
// just as a failure of operacao does.
Json vazioOuErro(Call& call, const std::function<void()>& operacao) {
  return respostas::vazioOuErro([&] {
    exigirAdministracao(call);
    operacao();
  });
}

}  // namespace

void TTarefaMetodos::registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& entrada) {
  auto& c = registro.addClass("TTarefaMetodos");
  // A local copy, since the handlers outlive this call: getUnidades captures it by value instead
  // of holding on to the reference entrada.
  const auto opcoes = completarOpcoes(entrada);

  c.function("getConfiguracaoTarefa", {},
             [](Call&) { return valor(TPersisteConfiguracaoTarefa().getConfiguracaoTarefaJSON()); });
  c.function("alterarConfiguracaoTarefa", {{"jsConfiguracao", P::JsonObject}}, [](Call& call) {
    // Test and change share one wrapper, so a refusal and a failed change take the same form; true
    // is answered only after the change returned.
    return respostas::resultadoOuErro([&] {
      exigirAdministracao(call);
      TPersisteConfiguracaoTarefa().alterarConfiguracaoTarefa(call.json(0));
      return Json(true);
    });
  });
  // Pairs that start with a string make an object, not an array, and ordered_json keeps them in
  // the order written here.
  c.function("getTipoPeriodicidade", {}, [](Call&) {
    return Json{{"Diariamente", 1}, {"Semanalmente", 2}, {"Mensalmente", 3}, {"Anualmente", 4}, {"Continuamente", 5}};
  });
  // The week runs from Monday, 1, to Sunday, 7, unlike tm_wday of the C library, where Sunday is
  // 0.
  c.function("getTipoDiaSemana", {}, [](Call&) {
    return Json{{"Segunda-feira", 1}, {"Terça-feira", 2}, {"Quarta-feira", 3}, {"Quinta-feira", 4},
                {"Sexta-feira", 5},   {"Sábado", 6},      {"Domingo", 7}};
  });
  c.function("getCadastroTipoTarefas", {},
             [](Call&) { return valor(TPersisteTarefaDireruzi().getCadastroTipoTarefas()); });
  c.function("inserirTarefa", {{"jsTarefa", P::JsonObject}}, [](Call& call) {
    return validacaoOuRecusa(call, [&] { return valor(TPersisteTarefaDireruzi().inserirTarefa(call.json(0))); });
  });
  c.function("alterarTarefa", {{"jsTarefa", P::JsonObject}}, [](Call& call) {
    return validacaoOuRecusa(call, [&] { return valor(TPersisteTarefaDireruzi().alterarTarefa(call.json(0))); });
  });
  // A procedure has no result to carry a refusal, so the exception goes out of the handler; the
  // deletion below is then not reached.
  c.procedure("excluirTarefa", {{"jsTarefa", P::JsonObject}}, [](Call& call) {
    exigirAdministracao(call);
    TPersisteTarefaDireruzi().excluirTarefa(call.json(0));
  });
  c.function("getTarefas", {}, [](Call&) { return valor(TPersisteTarefaDireruzi().getTarefas()); });
  c.function("getTarefasNaoContinuas", {},
             [](Call&) { return valor(TPersisteTarefaDireruzi().getTarefasNaoContinuas()); });
  c.function("getTarefasPorTipo", {{"tipo", P::Integer}},
             [](Call& call) { return valor(TPersisteTarefaDireruzi().getTarefasPorTipo(call.integer(0))); });
  c.function("getTotalDeTarefasPorTipo", {},
             [](Call&) { return valor(TPersisteTarefaDireruzi().getTotalDeTarefasPorTipo()); });
  c.function("getUnidades", {{"todosTipos", P::Boolean}}, [opcoes](Call&) {
    // Every drive here is a mapped folder, a fixed disk for the client's
    // purposes, so both kinds of list hold the same drives.
    Json unidades = Json::array();
    // The braces build a text of two characters: the letter 'C' becomes "C:".
    for (char letra : mapeadorDe(opcoes).driveLetters()) unidades.push_back(std::string{letra, ':'});
    return unidades;
  });
  c.function("inicializarNovaTarefaPorTipo", {{"tipoTarefa", P::Integer}}, [](Call& call) {
    return valor(TPersisteTarefaDireruzi().inicializarNovaTarefaPorTipo(call.integer(0))->toJSON());
  });

  c.function("getAgendamentos", {}, [](Call&) { return valor(TPersisteAgendaDireruzi().getAgendamentos()); });
  c.procedure("alterarAgendamento", {{"jsAgenda", P::JsonObject}}, [](Call& call) {
    exigirAdministracao(call);
    TPersisteAgendaDireruzi().alterarAgendamento(call.json(0));
  });
  c.procedure("excluirAgendamento", {{"jsAgenda", P::JsonObject}}, [](Call& call) {
    exigirAdministracao(call);
    TPersisteAgendaDireruzi().excluirAgendamento(call.json(0));
  });
  c.function("inserirAgendamento", {{"jsAgenda", P::JsonObject}}, [](Call& call) {
    // The lambda may capture by reference because vazioOuErro runs it before this handler returns.
    return vazioOuErro(call, [&] { TPersisteAgendaDireruzi().inserirAgendamento(call.json(0)); });
  });
  // Stops a schedule's run and cancels its executions: an administrator's
  // change like the others above.
  c.procedure("inserirErroRecuperavel", {{"informacoes", P::JsonObject}}, [](Call& call) {
    exigirAdministracao(call);
    TPersisteAgendaDireruzi().inserirErroRecuperavel(call.json(0));
  });
  c.function(
      "verificarAPossibilidadeDeExecutarEsteAgendamentoAgora", {{"jsAgendamento", P::JsonObject}}, [](Call& call) {
        return valor(TPersisteAgendaDireruzi().verificarAPossibilidadeDeExecutarEsteAgendamentoAgora(call.json(0)));
      });
  c.function("getSistemaPorTipoInterligacao", {{"tipo", P::Integer}}, [](Call& call) {
    return valor(TPersisteTiposInterligacao().getSistemaPorTipoInterligacao(call.integer(0)));
  });
  c.function("executarAgendamentoAgora", {{"jsMensagemAgendamento", P::JsonObject}}, [](Call& call) {
    // Though this is a function with a result, its refusal leaves as an exception, before any run
    // is asked for.
    exigirAdministracao(call);
    return valor(TPersisteAgendaDireruzi().executarAgendamentoAgora(call.json(0)));
  });
  c.function("getPastas", {{"objCaminho", P::JsonObject}}, [](Call& call) {
    return valor(TPersisteTarefaDireruzi().getPastas(textoDaChave(call.json(0), "caminho")));
  });
  c.function("getArquivos", {{"objArquivos", P::JsonObject}}, [](Call& call) {
    // The text read is dropped; the whole object goes on to getArquivos. If reading the key
    // throws, it does so before any listing starts.
    textoDaChave(call.json(0), "caminho");
    return valor(TPersisteTarefaDireruzi().getArquivos(call.json(0)));
  });
  // A failure is answered as false too, so false means either that no such task was found or that
  // the question could not be answered.
  c.function("verificarTarefaSincronizacaoJaExiste", {}, [](Call&) {
    try {
      return Json(TPersisteTarefaDireruzi().verificarTarefaSincronizacaoJaExiste());
    } catch (const std::exception&) {
      return Json(false);
    }
  });
}
