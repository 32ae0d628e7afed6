#pragma once
// Data access of the server's users (tb_usuarios): login, listing, loading
// one user with its group and notification settings, and writing users.
//
// Passwords are stored as salted hashes (plat::password) and never leave the
// server: every user answered carries "senha" as the empty text, and an
// update whose "senha" is empty keeps the stored password.
//
// Rows above 10000 are the built-in users, written by the migration: they are
// never deleted here, and an update of an id of 10000 or above changes only
// the password of its row (and the settings row the JSON carries).
//
// One object serves one operation on one thread (see TDataAccessObject); built
// over a caller's connection it joins the caller's transaction. Refusals raise
// plat::Exception with the message for the user; database errors reach the
// caller as plat::db::DatabaseError.

#include <memory>
#include <string_view>

#include "server/model/ModeloJson.h"
#include "server/model/TUsuario.h"
#include "server/persistence/TDataAccessObject.h"

class TPersisteUsuario : public virtual TDataAccessObject {
 public:
  TPersisteUsuario() = default;
  explicit TPersisteUsuario(plat::db::Connection& conexao) : TDataAccessObject(conexao) {}

  // The user's JSON when the login (exact, case counts) exists and the
  // password matches its stored hash; none otherwise.
  mjson::JsonPtr autenticaUsuario(std::string_view usuario, std::string_view senha);
  // The user's JSON, or none for an id without a row.
  mjson::JsonPtr getUsuarioPorId(int idUsuario);
  // JSON array of every user.
  mjson::JsonPtr getUsuarios();
  // Stores a TUsuario JSON object (its id and settings are not used): a new
  // settings row with notifications on, then the user with the hash of its
  // password, in one transaction. Answers the new id. Stored once whatever
  // becomes of the connection (GravacaoUmaVez).
  int inserirUsuario(const nlohmann::ordered_json& json);
  // The settings row and the user (with the hash given) under `id` (a
  // reserved one), in one transaction; false, and nothing written, when a
  // user of that id is already there.
  bool inserirUsuarioComId(int id, const TUsuario& usuario, const std::string& hash);
  // Updates the user's settings row from the JSON's "configuracao" and its
  // own row, in one transaction; answers true, also when no row has the id.
  bool alterarUsuario(const nlohmann::ordered_json& json);
  // Deletes the user (only the JSON's id is used) and its message deliveries;
  // its settings row stays. Refused for ids above 10000; an id without a row
  // succeeds.
  void deletarUsuario(const nlohmann::ordered_json& json);

 private:
  // The login name rules of insert and update: no space character, and no
  // other user with the same login.
  void validarUsuario(const TUsuario& usuario);
};
