#pragma once
// Who may do what through the REST interface. A login binds its user to the
// DataSnap session; a method that names a user acts only for that user.
// Rights come from the permissions of the user's group: a permission gives
// attributes per system, and attribute 10001 is full access to that system.
// Changes to users, groups, permissions, tasks, schedules, the systems folder
// and the synchronisation settings, and every run started by hand, need the
// administration grant: full access to system 10007 (the server); so do the
// list of every user, stopping a schedule's run with a recoverable error and
// raising the recorded client version. Reading the server's log needs
// attribute 10003 ("Visualizar Log.") of the server's system, or that grant.
// A method
// that also writes the desktop systems' files needs full access to each of
// those systems, as the client program asks before it offers the operation.
//
// With session checks turned off (a client that cannot keep sessions) there
// is no user to act for, and every call is let through.
//
// Thread-safe: each check reads the database on a connection of its own.

#include <span>
#include <string>

namespace plat::datasnap {
class Call;
}

// The text of every refusal.
inline constexpr const char* MSG_SEM_PERMISSAO = "Usuário sem permissão para esta operação.";

// The server's code in tb_sistemas: full access to it is the administration
// grant.
inline constexpr int SISTEMA_SERVIDOR = 10007;
// The company synchronisation changes the server's settings and writes the
// registry files of ATQW, DPQW, EFQW, SCQW and GEQW.
inline constexpr int SISTEMAS_SINCRONIZACAO[] = {SISTEMA_SERVIDOR, 10001, 10002, 10003, 10004, 10005};

// Attribute of the server's system that lets a group read the server's log
// ("Visualizar Log.").
inline constexpr int ATRIBUTO_VISUALIZAR_LOG = 10003;

// True when the user's group holds full access for every system of
// `sistemas` (codes of tb_sistemas).
bool usuarioPossuiAcessoTotal(int idUsuario, std::span<const int> sistemas);
// True when the user's group holds the administration grant.
bool usuarioPossuiAdministracao(int idUsuario);

// True when the call's user holds full access for every system of `sistemas`.
bool chamadaPossuiAcessoTotal(const plat::datasnap::Call& chamada, std::span<const int> sistemas);
// True when the call may change what only administrators change.
bool chamadaPodeAdministrar(const plat::datasnap::Call& chamada);
// True when the call may read the server's log: attribute 10003 of the
// server's system, or the administration grant.
bool chamadaPodeVerLog(const plat::datasnap::Call& chamada);
// True when the call may act for the user `idUsuario`: the session's own
// user, or an administrator.
bool chamadaPodeAgirPor(const plat::datasnap::Call& chamada, int idUsuario);

// The same, raising plat::Exception(MSG_SEM_PERMISSAO) on a refusal.
void exigirAcessoTotal(const plat::datasnap::Call& chamada, std::span<const int> sistemas);
void exigirAdministracao(const plat::datasnap::Call& chamada);
void exigirVerLog(const plat::datasnap::Call& chamada);
void exigirAgirPor(const plat::datasnap::Call& chamada, int idUsuario);
