#pragma once
// Who may do what through the REST interface. A login binds its user to the
// DataSnap session; a method that names a user acts only for that user, and
// changes to users, groups, permissions, tasks, schedules and the systems
// folder need the administration grant: a permission of the user's group
// that gives attribute 10001 (full access) for system 10007 (the server).
//
// With session checks turned off (a client that cannot keep sessions) there
// is no user to act for, and every call is let through.
//
// Thread-safe: each check reads the database on a connection of its own.

#include <string>

namespace plat::datasnap {
class Call;
}

// The text of every refusal.
inline constexpr const char* MSG_SEM_PERMISSAO = "Usuário sem permissão para esta operação.";

// True when the user's group holds the administration grant.
bool usuarioPossuiAdministracao(int idUsuario);

// True when the call may change what only administrators change.
bool chamadaPodeAdministrar(const plat::datasnap::Call& chamada);
// True when the call may act for the user `idUsuario`: the session's own
// user, or an administrator.
bool chamadaPodeAgirPor(const plat::datasnap::Call& chamada, int idUsuario);

// The same, raising plat::Exception(MSG_SEM_PERMISSAO) on a refusal.
void exigirAdministracao(const plat::datasnap::Call& chamada);
void exigirAgirPor(const plat::datasnap::Call& chamada, int idUsuario);
