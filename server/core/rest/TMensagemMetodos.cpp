/*
 * Registers the message calls of the client program: listing, paging, notifications, marking as
 * seen, posting and deleting. Except for posting, a handler first checks that the caller may act
 * for the user id among its parameters, then passes the parameters to a TPersisteMensagem made for
 * that call. Posting reads the message from JSON and settles its origin before storing it.
 * Failures are not answered alike: some handlers turn them into a value, the others let them out
 * to the dispatcher.
 */
#include "server/core/rest/TMensagemMetodos.h"

#include <nlohmann/json.hpp>

#include <exception>

#include "platform/datasnap/Registry.h"
#include "server/core/rest/AcessoMetodos.h"
#include "server/core/rest/RespostasMetodos.h"
#include "server/model/TMensagem.h"
#include "server/persistence/TPersisteMensagem.h"

using Json = nlohmann::ordered_json;
using plat::datasnap::Call;
using P = plat::datasnap::ParamType;
using respostas::valor;

namespace {
// The client program's own entry in tb_sistemas.
constexpr const char* SIGLA_CLIENTE = "VNCLIENTE";
}  // namespace

void TMensagemMetodos::registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor&) {
  auto& c = registro.addClass("TMensagemMetodos");

  c.function("getMensagensPorUsuario", {{"id_usuario", P::Integer}}, [](Call& call) {
    // The permission check is inside the try as well, so a refusal reaches the client as {"erro":
    // message}, in the same way as a database failure.
    try {
      exigirAgirPor(call, call.integer(0));
      auto lista = TPersisteMensagem().getMensagensPorUsuario(call.integer(0));
      // The data access lists the newest first; the client shows them oldest
      // first.
      Json retorno = Json::array();
      // Walks the indexes downwards: with three messages it reads 2, 1, 0. An empty list starts at
      // -1, so the loop is skipped and "retorno" is an empty array, not null.
      for (int i = lista->count() - 1; i >= 0; --i) retorno.push_back(valor(lista->get(i)->toJSON()));
      return Json{{"retorno", std::move(retorno)}};
    } catch (const std::exception& e) {
      return Json{{"erro", e.what()}};
    }
  });
  c.function("getNotificacao", {{"id_usuario", P::Integer}}, [](Call& call) {
    // Asks instead of demanding, so a refusal becomes an "erro" value. There is no try here: an
    // exception from the data access still goes out to the dispatcher.
    if (!chamadaPodeAgirPor(call, call.integer(0))) return Json{{"erro", MSG_SEM_PERMISSAO}};
    return valor(TPersisteMensagem().getNotificacao(call.integer(0)));
  });
  c.procedure("marcarMensagemVisualizada", {{"id_mensagem", P::Integer}, {"id_usuario", P::Integer}}, [](Call& call) {
    // The user is the second parameter here: a call with (57, 8) is checked for user 8, while 57
    // is the message. Checking index 0 would compare a message id with a user.
    exigirAgirPor(call, call.integer(1));
    TPersisteMensagem().marcarMensagemVisualizada(call.integer(0), call.integer(1));
  });
  c.procedure("excluirMensagem", {{"id_mensagem", P::Integer}, {"id_usuario", P::Integer}}, [](Call& call) {
    exigirAgirPor(call, call.integer(1));
    TPersisteMensagem().excluirMensagem(call.integer(0), call.integer(1));
  });
  c.function("inserirMensagem", {{"mensagem", P::JsonObject}}, [](Call& call) {
    try {
      // Read inside the try, so a message that cannot be parsed is answered false, and nothing has
      // been stored by then.
      auto mensagem = TPersisteMensagem::lerMensagemJSON(call.json(0));
      // Only an administrator speaks for the server or another program:
      // anyone else's message comes from the client program that sent it, so
      // a viewer cannot post, say, an update notice in the server's name.
      if (!chamadaPodeAdministrar(call)) mensagem->getSistemaOrigem().setSigla(SIGLA_CLIENTE);
      // Stored once, across a lost commit: true exactly when the row is there.
      TPersisteMensagem().inserirMensagemDoCliente(*mensagem);
      return Json(true);
    } catch (const std::exception&) {
      // The client learns only that the message was not accepted; the reason in the exception is
      // dropped.
      return Json(false);
    }
  });
  c.function("getResumoMensagensPorUsuario", {{"id_usuario", P::Integer}}, [](Call& call) {
    exigirAgirPor(call, call.integer(0));
    return valor(TPersisteMensagem().getResumoMensagensPorUsuario(call.integer(0)));
  });
  c.function("getMensagensPaginadas", {{"id_usuario", P::Integer}, {"pagina", P::Integer}, {"titulo", P::Text}},
             [](Call& call) {
               // The check comes before the query, so a refused caller causes no search for
               // another user's messages.
               exigirAgirPor(call, call.integer(0));
               return valor(TPersisteMensagem().getMensagensPaginadas(call.integer(0), call.integer(1), call.text(2)));
             });
  c.function("getMensagensFiltroTipo",
             {{"id_usuario", P::Integer}, {"pagina", P::Integer}, {"tipo", P::Integer}, {"titulo", P::Text}},
             [](Call& call) {
               exigirAgirPor(call, call.integer(0));
               // The page takes index 1, which moves the type to 2 and the title to 3. The delete
               // by type below has no page, so its type is 1 and its title 2; keep this in mind
               // when copying between them.
               return valor(TPersisteMensagem().getMensagensFiltroTipo(call.integer(0), call.integer(1),
                                                                       call.integer(2), call.text(3)));
             });
  c.function("getMensagensFiltroData",
             {{"id_usuario", P::Integer}, {"pagina", P::Integer}, {"data", P::Text}, {"titulo", P::Text}},
             [](Call& call) {
               exigirAgirPor(call, call.integer(0));
               return valor(TPersisteMensagem().getMensagensFiltroData(call.integer(0), call.integer(1), call.text(2),
                                                                       call.text(3)));
             });
  c.procedure("excluirTodasMensagensPorUsuario", {{"id_usuario", P::Integer}, {"titulo", P::Text}}, [](Call& call) {
    // A procedure has no value to carry an error, so a refusal leaves as an exception, before
    // anything is deleted.
    exigirAgirPor(call, call.integer(0));
    TPersisteMensagem().excluirTodasMensagensPorUsuario(call.integer(0), call.text(1));
  });
  c.procedure("excluirMensagensUsuarioFiltroData", {{"id_usuario", P::Integer}, {"data", P::Text}, {"titulo", P::Text}},
              [](Call& call) {
                exigirAgirPor(call, call.integer(0));
                TPersisteMensagem().excluirMensagensUsuarioFiltroData(call.integer(0), call.text(1), call.text(2));
              });
  c.procedure("excluirMensagensUsuarioFiltroTipo",
              {{"id_usuario", P::Integer}, {"tipo", P::Integer}, {"titulo", P::Text}}, [](Call& call) {
                exigirAgirPor(call, call.integer(0));
                TPersisteMensagem().excluirMensagensUsuarioFiltroTipo(call.integer(0), call.integer(1), call.text(2));
              });
  c.function("getNotificacaoAtualizacao", {{"id_usuario", P::Integer}}, [](Call& call) {
    exigirAgirPor(call, call.integer(0));
    return valor(TPersisteMensagem().getNotificacaoAtualizacao(call.integer(0)));
  });
}
