#include "server/core/rest/AcessoMetodos.h"

#include "platform/base/Exception.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/Session.h"
#include "server/persistence/TQuery.h"

namespace {
constexpr int SISTEMA_SERVIDOR = 10007;
constexpr int ATRIBUTO_ACESSO_TOTAL = 10001;
}  // namespace

bool usuarioPossuiAdministracao(int idUsuario) {
  TQuery q;
  const auto& r = q.open(
      "SELECT 1 FROM tb_usuarios u "
      "JOIN tb_permissoes_grupos pg ON pg.id_grupo = u.id_grupo "
      "JOIN tb_permissoes_sistemas ps ON ps.id_permissao = pg.id_permissao "
      "WHERE u.id_usuario = $1 AND ps.id_sistema = $2 AND ps.id_atributo = $3 LIMIT 1",
      {idUsuario, SISTEMA_SERVIDOR, ATRIBUTO_ACESSO_TOTAL});
  return !r.empty();
}

bool chamadaPodeAdministrar(const plat::datasnap::Call& chamada) {
  if (!chamada.sessionChecks()) return true;
  const auto usuario = chamada.session().user();
  // The grant is read again on every change, so taking it away from a group
  // takes effect at once, not at the next login.
  return usuario && usuarioPossuiAdministracao(static_cast<int>(usuario->id));
}

bool chamadaPodeAgirPor(const plat::datasnap::Call& chamada, int idUsuario) {
  if (!chamada.sessionChecks()) return true;
  const auto usuario = chamada.session().user();
  if (!usuario) return false;
  return usuario->id == idUsuario || usuarioPossuiAdministracao(static_cast<int>(usuario->id));
}

void exigirAdministracao(const plat::datasnap::Call& chamada) {
  if (!chamadaPodeAdministrar(chamada)) throw plat::Exception(MSG_SEM_PERMISSAO);
}

void exigirAgirPor(const plat::datasnap::Call& chamada, int idUsuario) {
  if (!chamadaPodeAgirPor(chamada, idUsuario)) throw plat::Exception(MSG_SEM_PERMISSAO);
}
