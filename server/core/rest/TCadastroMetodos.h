#pragma once
// Remote methods of the office's users, groups, permissions and systems, with
// the client program's login (autenticaUsuario), which binds the user to the
// caller's session.
//
// Changes answer {"resultado": id or true} or {"erro": message}; reads let
// their errors out to the dispatcher's error answer. Users are always
// answered with "senha" empty. Changes need the administration grant; a user
// named by id is read only by that user or an administrator (AcessoMetodos.h).

struct TOpcoesMetodosServidor;
namespace plat::datasnap {
class Registry;
}

class TCadastroMetodos {
 public:
  static void registrar(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes);
};
