#include "server/core/rest/TCadastroMetodos.h"

#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/Session.h"
#include "platform/http/HttpMessage.h"
#include "server/core/rest/AcessoMetodos.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/rest/RespostasMetodos.h"
#include "server/core/rest/TentativasLogin.h"
#include "server/model/TGrupo.h"
#include "server/model/TUsuario.h"
#include "server/persistence/TPersisteGrupo.h"
#include "server/persistence/TPersisteMensagem.h"
#include "server/persistence/TPersistePermissao.h"
#include "server/persistence/TPersisteSistema.h"
#include "server/persistence/TPersisteUsuario.h"

using Json = nlohmann::ordered_json;
using plat::datasnap::Call;
using P = plat::datasnap::ParamType;
using respostas::resultadoOuErro;
using respostas::valor;

namespace {
// The user a change names, read as the data access reads it.
struct UsuarioNomeado {
  int32_t id;
  bool novaSenha;
};
UsuarioNomeado usuarioDe(const Json& json) {
  TUsuario usuario;
  usuario.fromJSON(json);
  return {usuario.getId(), !usuario.getSenha().empty()};
}
}  // namespace

void TCadastroMetodos::registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes) {
  auto& c = registro.addClass("TCadastroMetodos");

  // Repeated failures are slowed down per login and per address and login.
  auto tentativas = opcoes.tentativasLogin ? opcoes.tentativasLogin : std::make_shared<TentativasLogin>();
  c.function("autenticaUsuario", {{"usuario", P::Text}, {"senha", P::Text}}, [tentativas](Call& call) {
    const std::string& login = call.text(0);
    auto vez = tentativas->aguardarVez(login, call.request().remoteAddress);
    if (!vez.liberada()) {
      // Refused before any check: said as such, so the user waits instead of
      // doubting a right password. The session is left as a failure leaves it.
      call.session().clearUser();
      call.withholdSession();
      throw plat::Exception(vez.recusa());
    }
    mjson::JsonPtr usuario = TPersisteUsuario().autenticaUsuario(login, call.text(1));
    // A failed login also ends the session's earlier one, so a session never
    // keeps acting for a user after someone else tried to log in on it.
    if (usuario && usuario->is_object()) {
      vez.acertou();
      call.session().setUser({mjson::inteiroOuZero(mjson::parObrigatorio(*usuario, "id")), login});
    } else {
      vez.falhou();
      call.session().clearUser();
      call.withholdSession();
    }
    return valor(std::move(usuario));
  });
  c.function("getUsuarioPorId", {{"id", P::Integer}}, [](Call& call) {
    exigirAgirPor(call, call.integer(0));
    return valor(TPersisteUsuario().getUsuarioPorId(call.integer(0)));
  });
  // Every user with its group and settings: for whoever manages users.
  c.function("getUsuarios", {}, [](Call& call) {
    exigirAdministracao(call);
    return valor(TPersisteUsuario().getUsuarios());
  });
  c.function("inserirUsuario", {{"JSONUsuario", P::JsonObject}}, [](Call& call) {
    return resultadoOuErro([&] {
      exigirAdministracao(call);
      return Json(TPersisteUsuario().inserirUsuario(call.json(0)));
    });
  });
  // A user that no longer exists, or whose password was changed, keeps no
  // session: whoever held one logs in again, with the new password.
  c.function("deletarUsuario", {{"JSONUsuario", P::JsonObject}}, [](Call& call) {
    return resultadoOuErro([&] {
      exigirAdministracao(call);
      TPersisteUsuario().deletarUsuario(call.json(0));
      call.endSessionsOfUser(usuarioDe(call.json(0)).id, false);
      return Json(true);
    });
  });
  c.function("alterarUsuario", {{"JSONUsuario", P::JsonObject}}, [](Call& call) {
    return resultadoOuErro([&] {
      exigirAdministracao(call);
      const bool alterado = TPersisteUsuario().alterarUsuario(call.json(0));
      // An empty password keeps the stored one. The session that made the
      // change stays, when it is the user's own.
      const auto usuario = usuarioDe(call.json(0));
      if (usuario.novaSenha) call.endSessionsOfUser(usuario.id, true);
      return Json(alterado);
    });
  });

  c.function("getGrupos", {}, [](Call&) { return valor(TPersisteGrupo().getGrupos()); });
  c.function("inserirGrupo", {{"JSONGrupo", P::JsonObject}}, [](Call& call) {
    return resultadoOuErro([&] {
      exigirAdministracao(call);
      return Json(TPersisteGrupo().inserirGrupo(call.json(0)));
    });
  });
  c.function("deletarGrupo", {{"JSONGrupo", P::JsonObject}}, [](Call& call) {
    return resultadoOuErro([&] {
      exigirAdministracao(call);
      TPersisteGrupo().deletarGrupo(call.json(0));
      return Json(true);
    });
  });
  c.function("alterarGrupo", {{"JSONGrupo", P::JsonObject}}, [](Call& call) {
    return resultadoOuErro([&] {
      exigirAdministracao(call);
      TPersisteGrupo().alterarGrupo(call.json(0));
      return Json(true);
    });
  });
  c.function("getGrupoPorId", {{"id", P::Integer}},
             [](Call& call) { return valor(TPersisteGrupo().getGrupoPorId(call.integer(0))->toJSON()); });

  c.function("getPermissoes", {}, [](Call&) { return valor(TPersistePermissao().getPermissoes()); });
  c.function("inserirPermissao", {{"JSONPermissao", P::JsonObject}}, [](Call& call) {
    return resultadoOuErro([&] {
      exigirAdministracao(call);
      return Json(TPersistePermissao().inserirPermissao(call.json(0)));
    });
  });
  c.function("deletarPermissao", {{"JSONPermissao", P::JsonObject}}, [](Call& call) {
    return resultadoOuErro([&] {
      exigirAdministracao(call);
      return Json(TPersistePermissao().deletarPermissao(call.json(0)));
    });
  });
  c.function("alterarPermissao", {{"JSONPermissao", P::JsonObject}}, [](Call& call) {
    return resultadoOuErro([&] {
      exigirAdministracao(call);
      TPersistePermissao().alterarPermissao(call.json(0));
      return Json(true);
    });
  });

  c.function("getSistemas", {}, [](Call&) { return valor(TPersisteSistema().getSistemasJSON()); });
  c.function("getAtributos", {}, [](Call&) { return valor(TPersisteSistema().getAtributos()); });
  c.function("getTipoMensagens", {}, [](Call&) { return valor(TPersisteMensagem().getTipoMensagens()); });
}
