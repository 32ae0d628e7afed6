#pragma once
// Data access of permissions: tb_permissoes (a named set) and
// tb_permissoes_sistemas (the system and attribute pairs it grants). Groups
// hold permissions through tb_permissoes_grupos.
//
// Rows above 10000 are built-in (the migration writes them): they are
// neither changed nor deleted here, and the list offered for editing holds
// only ids below 10000.
//
// One object serves one operation on one thread (see TDataAccessObject); built
// over a caller's connection it joins the caller's transaction. Refusals raise
// plat::Exception with the message for the user; database errors reach the
// caller as plat::db::DatabaseError.

#include <memory>

#include "server/model/ModeloJson.h"
#include "server/model/TListaGenerica.h"
#include "server/model/TPermissao.h"
#include "server/persistence/TDataAccessObject.h"

class TPersistePermissao : public virtual TDataAccessObject {
 public:
  TPersistePermissao() = default;
  explicit TPersistePermissao(plat::db::Connection& conexao) : TDataAccessObject(conexao) {}

  // JSON array of the permissions with ids below 10000, by id, each with its
  // systems.
  mjson::JsonPtr getPermissoes();
  // The permissions the group holds, by id, built-in ones included, each with
  // its systems; empty for a group without links or without a row.
  std::unique_ptr<TListaGenerica<TPermissao>> getPermissoesDoGrupo(int idGrupo);
  // Stores a TPermissao JSON object (the JSON's id is not used) with its
  // distinct pairs, in one transaction; answers the new id. Stored once
  // whatever becomes of the connection (GravacaoUmaVez).
  int inserirPermissao(const nlohmann::ordered_json& json);
  // The permission and its pairs under `id` (a reserved one), in one
  // transaction; false, and nothing written, when that id is already there.
  bool inserirPermissaoComId(int id, const TPermissao& permissao);
  // Gives the permission its description and exactly the distinct pairs of
  // its list (pairs already stored stay untouched), in one transaction. Ids
  // above 10000 are refused before anything is written.
  void alterarPermissao(const nlohmann::ordered_json& json);
  // Deletes the permission (only the JSON's id is used) with its pairs;
  // refused for ids above 10000 and for a permission a group holds. An id
  // without a row succeeds. Answers true.
  bool deletarPermissao(const nlohmann::ordered_json& json);
};
