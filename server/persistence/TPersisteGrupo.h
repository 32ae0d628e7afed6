#pragma once
// Data access of user groups: tb_grupos and the permissions each group holds
// (tb_permissoes_grupos). Every user belongs to one group; what the user may
// see and receive follows from the group's permissions.
//
// Rows above 10000 are the built-in groups (10001 administrators, 10002
// general viewers), written by the migration: they are neither changed nor
// deleted here.
//
// One object serves one operation on one thread (see TDataAccessObject); built
// over a caller's connection it joins the caller's transaction. Refusals raise
// plat::Exception with the message for the user; database errors reach the
// caller as plat::db::DatabaseError.

#include <memory>

#include "server/model/ModeloJson.h"
#include "server/model/TGrupo.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteGrupo : public virtual TDataAccessObject {
 public:
  TPersisteGrupo() = default;
  explicit TPersisteGrupo(plat::db::Connection& conexao) : TDataAccessObject(conexao) {}

  // JSON array of every group, built-in ones included, each with its
  // permissions and their systems.
  mjson::JsonPtr getGrupos();
  // The group with its permissions (by id) and their systems. An id without
  // a row answers a group with id 0, an empty description and no
  // permissions. The caller owns the answer.
  std::unique_ptr<TGrupo> getGrupoPorId(int idGrupo);
  // Stores a TGrupo JSON object (the JSON's id is not used) with a link to
  // each distinct permission of its list, in one transaction; answers the new
  // id. Stored once whatever becomes of the connection (GravacaoUmaVez): an
  // answer means the group is there once, an error that it is not.
  int inserirGrupo(const nlohmann::ordered_json& json);
  // The group and its links under `id` (a reserved one), in one transaction;
  // false, and nothing written, when a group of that id is already there.
  bool inserirGrupoComId(int id, const TGrupo& grupo);
  // Gives the group its description and exactly the permissions of its list
  // (links already stored stay untouched), in one transaction. Ids above
  // 10000 are refused before anything is written.
  void alterarGrupo(const nlohmann::ordered_json& json);
  // Deletes the group (only the JSON's id is used) with its links; refused
  // for ids above 10000 and for a group that users still belong to. An id
  // without a row succeeds.
  void deletarGrupo(const nlohmann::ordered_json& json);
};
