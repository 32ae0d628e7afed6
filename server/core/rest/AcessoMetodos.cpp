/*
 * Decides whether a REST call may go ahead, from the session's user and the permissions of that
 * user's group. The exigir functions turn a false answer of the matching chamada function into an
 * exception; those take the user from the session and query the rights, directly or through the
 * usuario functions. No answer is cached. A method should call its check before its first change,
 * since nothing here undoes work already done.
 */
#include "server/core/rest/AcessoMetodos.h"

#include "platform/base/Exception.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/Session.h"
#include "server/persistence/TQuery.h"

namespace {
// An attribute code, not a system code: the two are numbered separately, and 10001 is also a
// system in SISTEMAS_SINCRONIZACAO.
constexpr int ATRIBUTO_ACESSO_TOTAL = 10001;
constexpr int SISTEMAS_ADMINISTRACAO[] = {SISTEMA_SERVIDOR};
}  // namespace

bool usuarioPossuiAcessoTotal(int idUsuario, std::span<const int> sistemas) {
  // Nothing is asked for, so nothing can be missing; this also saves the query.
  if (sistemas.empty()) return true;
  // The codes travel as one array parameter: "{10001,10002}".
  std::string lista = "{";
  for (const int s : sistemas) {
    if (lista.size() > 1) lista += ',';
    lista += std::to_string(s);
  }
  lista += '}';
  TQuery q;
  // Without GROUP BY the HAVING tests all matches as one group. For {10001,10002}, a grant on
  // 10001 alone counts 1 against 2 and gives no row. DISTINCT on both sides keeps repeated systems
  // or overlapping permissions from upsetting the count.
  const auto& r = q.open("SELECT 1 FROM tb_usuarios u "
                         "JOIN tb_permissoes_grupos pg ON pg.id_grupo = u.id_grupo "
                         "JOIN tb_permissoes_sistemas ps ON ps.id_permissao = pg.id_permissao "
                         "WHERE u.id_usuario = $1 AND ps.id_atributo = $2 AND ps.id_sistema = ANY($3::int[]) "
                         "HAVING count(DISTINCT ps.id_sistema) = cardinality(ARRAY(SELECT DISTINCT unnest($3::int[])))",
                         {idUsuario, ATRIBUTO_ACESSO_TOTAL, lista});
  return !r.empty();
}

bool usuarioPossuiAdministracao(int idUsuario) { return usuarioPossuiAcessoTotal(idUsuario, SISTEMAS_ADMINISTRACAO); }

bool chamadaPossuiAcessoTotal(const plat::datasnap::Call& chamada, std::span<const int> sistemas) {
  if (!chamada.sessionChecks()) return true;
  // A session without a user is refused even for an empty list, which would otherwise pass.
  const auto usuario = chamada.session().user();
  // The grant is read again on every call, so taking it away from a group
  // takes effect at once, not at the next login.
  return usuario && usuarioPossuiAcessoTotal(static_cast<int>(usuario->id), sistemas);
}

bool chamadaPodeAdministrar(const plat::datasnap::Call& chamada) {
  return chamadaPossuiAcessoTotal(chamada, SISTEMAS_ADMINISTRACAO);
}

bool chamadaPodeVerLog(const plat::datasnap::Call& chamada) {
  if (!chamada.sessionChecks()) return true;
  const auto usuario = chamada.session().user();
  if (!usuario) return false;
  TQuery q;
  // Either attribute is enough here, so one matching row decides and no count is needed.
  const auto& r =
      q.open("SELECT 1 FROM tb_usuarios u "
             "JOIN tb_permissoes_grupos pg ON pg.id_grupo = u.id_grupo "
             "JOIN tb_permissoes_sistemas ps ON ps.id_permissao = pg.id_permissao "
             "WHERE u.id_usuario = $1 AND ps.id_sistema = $2 AND ps.id_atributo = ANY($3::int[]) LIMIT 1",
             {static_cast<int>(usuario->id), SISTEMA_SERVIDOR,
              "{" + std::to_string(ATRIBUTO_VISUALIZAR_LOG) + "," + std::to_string(ATRIBUTO_ACESSO_TOTAL) + "}"});
  return !r.empty();
}

bool chamadaPodeAgirPor(const plat::datasnap::Call& chamada, int idUsuario) {
  if (!chamada.sessionChecks()) return true;
  const auto usuario = chamada.session().user();
  if (!usuario) return false;
  // Users acting for themselves pass without a query.
  return usuario->id == idUsuario || usuarioPossuiAdministracao(static_cast<int>(usuario->id));
}

void exigirAcessoTotal(const plat::datasnap::Call& chamada, std::span<const int> sistemas) {
  if (!chamadaPossuiAcessoTotal(chamada, sistemas)) throw plat::Exception(MSG_SEM_PERMISSAO);
}

void exigirAdministracao(const plat::datasnap::Call& chamada) {
  if (!chamadaPodeAdministrar(chamada)) throw plat::Exception(MSG_SEM_PERMISSAO);
}

void exigirVerLog(const plat::datasnap::Call& chamada) {
  if (!chamadaPodeVerLog(chamada)) throw plat::Exception(MSG_SEM_PERMISSAO);
}

void exigirAgirPor(const plat::datasnap::Call& chamada, int idUsuario) {
  if (!chamadaPodeAgirPor(chamada, idUsuario)) throw plat::Exception(MSG_SEM_PERMISSAO);
}
