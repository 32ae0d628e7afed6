/*
 * Adds the synchronisation's calls to TTarefaMetodos as stateless lambdas. A handler takes its
 * arguments from the call by position, builds the persister, data module or controller it needs
 * and drops it when the call returns. The handlers that write or start a run check the caller's
 * grant before anything else. The wrapper around a body decides what a failure looks like to the
 * client: an error answer, a plain false, or an exception that leaves the handler.
 */
#include "server/sync/MetodosSincronizacao.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>

#include "platform/datasnap/Registry.h"
#include "server/core/rest/AcessoMetodos.h"
#include "server/core/rest/RespostasMetodos.h"
#include "server/sync/TDMSincronizacaoCadastroEmpresas.h"
#include "server/sync/TPersisteSincronizacao.h"
#include "server/sync/TTarefaSincronizacaoController.h"

using Json = nlohmann::ordered_json;
using plat::datasnap::Call;
using P = plat::datasnap::ParamType;
using respostas::textoDaChave;
using respostas::valor;
using respostas::vazioOuErro;

namespace {

// A false here means either that the answer is no or that it could not be found out. The persister
// is built inside the try, so a failure to construct it gives false as well; only exceptions
// derived from std::exception are caught.
Json simOuFalso(const std::function<bool(TPersisteSincronizacao&)>& pergunta) {
  try {
    TPersisteSincronizacao persiste;
    return Json(pergunta(persiste));
  } catch (const std::exception&) {
    return Json(false);
  }
}

}  // namespace

void registrarMetodosSincronizacao(plat::datasnap::Registry& registro) {
  auto& c = registro.extendClass("TTarefaMetodos");

  c.function("inserirBasesSincronizacao", {{"jsBasesSincronizacao", P::JsonArray}}, [](Call& call) {
    return vazioOuErro([&] {
      // The result is not looked at, so a refusal can only come as an exception; standing inside
      // vazioOuErro and before the persister, it becomes the error answer with nothing written.
      exigirAdministracao(call);
      TPersisteSincronizacao().inserirBasesSincronizacao(call.json(0), true, MSG_SEM_PERMISSAO);
    });
  });
  c.function("inserirEmpresasSincronizacao", {{"jsEmpresasSincronizacao", P::JsonArray}}, [](Call& call) {
    return vazioOuErro([&] {
      exigirAdministracao(call);
      TPersisteSincronizacao().inserirEmpresasSincronizacao(call.json(0));
    });
  });
  c.function("atualizarEmpresaPorCNPJ", {{"jsEmpresasSincronizacao", P::JsonArray}}, [](Call& call) {
    return vazioOuErro([&] {
      exigirAdministracao(call);
      TPersisteSincronizacao().atualizarEmpresaPorCNPJ(call.json(0));
    });
  });
  c.function("basesJaForamSelecionadas", {},
             [](Call&) { return simOuFalso([](auto& p) { return p.basesJaForamSelecionadas(); }); });
  c.function("verificarExisteBasesMarcadas", {},
             [](Call&) { return simOuFalso([](auto& p) { return p.verificarExisteBasesMarcadas(); }); });
  c.function("existeConjuntoMarcadoParaSincronizar", {},
             [](Call&) { return simOuFalso([](auto& p) { return p.existeConjuntoMarcadoParaSincronizar(); }); });
  c.function("empresasJaForamSincronizadas", {},
             [](Call&) { return simOuFalso([](auto& p) { return p.empresasJaForamSincronizadas(); }); });
  c.function("getBasesSelecionadasSinc", {},
             [](Call&) { return valor(TPersisteSincronizacao().getBasesSelecionadasSinc()); });
  c.function("getEmpresasSincronizacao", {{"jsOrdem", P::JsonObject}}, [](Call& call) {
    return valor(TPersisteSincronizacao().getEmpresasSincronizacao(textoDaChave(call.json(0), "ordem")));
  });
  c.function("getOpecoesEmpresasSincronizacao", {{"jsCnpjSistema", P::JsonObject}}, [](Call& call) {
    const Json& j = call.json(0);
    return valor(
        TPersisteSincronizacao().getOpecoesEmpresasSincronizacao(textoDaChave(j, "cnpj"), textoDaChave(j, "sistema")));
  });
  // The gathering refills the candidate companies, which are settings.
  c.function("processarSincronizacao", {}, [](Call& call) {
    return vazioOuErro([&] {
      exigirAdministracao(call);
      // Built on the calling thread for this call: its tables belong to it.
      TDMSincronizacaoCadastroEmpresas modulo;
      modulo.processarSincronizacao();
    });
  });
  // The initial synchronisation, on a task built for the call on the
  // connection thread. The run lasts as long as the call; a client that
  // goes away does not stop it.
  c.function("processarSincronizacaoInicial", {{"jsSistema", P::JsonObject}}, [](Call& call) {
    // Unlike in propagarSincInicialPorEmpresa, this check stands outside vazioOuErro, so a refusal
    // leaves the handler as an exception instead of becoming an {"erro"} answer.
    exigirAcessoTotal(call, SISTEMAS_SINCRONIZACAO);
    const std::string sigla = textoDaChave(call.json(0), "sigla");
    return Json(TTarefaSincronizacaoController().iniciarSincronizacaoInicial(sigla));
  });
  c.function("getCampos", {{"jsCnpjSistema", P::JsonObject}}, [](Call& call) {
    const Json& j = call.json(0);
    // Both arguments are text, so swapping them would still compile: getCampos takes the sigla
    // first and the CNPJ second, while getOpecoesEmpresasSincronizacao takes the CNPJ first and
    // reads the system under the key sistema.
    return valor(TTarefaSincronizacaoController().getCampos(textoDaChave(j, "sigla"), textoDaChave(j, "cnpj")));
  });
  c.function("propagarSincInicialPorEmpresa", {{"jsDados", P::JsonArray}}, [](Call& call) {
    return vazioOuErro([&] {
      exigirAcessoTotal(call, SISTEMAS_SINCRONIZACAO);
      TTarefaSincronizacaoController().propagarSincInicialPorEmpresa(call.json(0));
    });
  });
}
