#pragma once
// Brings the server's database to the state this build expects, at every
// start: connects to it and, when it does not exist, creates it through the
// maintenance database "postgres" with its whole structure, the migration
// script's rows, the built-in users and the version stamp, all in one
// transaction. A creation that fails part-way drops the half-made database,
// so the next start tries again from nothing.
//
// The built-in users' initial passwords are installation settings (secrets
// senha_inicial_admin, senha_inicial_vorn, senha_inicial_geral; the shipped
// values when absent); they are stored as salted hashes, and a migration
// never resets an existing user's password.
//
// Runs on one thread; failures throw plat::Exception with the user's message.

#include <functional>
#include <string>

#include "platform/db/ConnectionSettings.h"

class TBancoDados;

namespace plat::db {
class Connection;
}

class TManutencaoBanco {
 public:
  // `bancoDados`: the process's settings (database name, and the server,
  // user, password and port through which a missing database is created).
  // `principal`: how to reach the server's database; the pooled definition
  // "pg_qw" when it is registered, else the settings' own.
  explicit TManutencaoBanco(TBancoDados& bancoDados);
  TManutencaoBanco(TBancoDados& bancoDados, plat::db::ConnectionSettings principal);
  virtual ~TManutencaoBanco() = default;

  // The whole run at start-up.
  void converterBanco();

  // Whether the server's database can be opened.
  bool conectarBanco();
  // CREATE DATABASE through the maintenance database; false on any failure.
  bool criarDataBase();
  // Structure, migration script, built-in users and version of a new
  // database, in one transaction; on failure the database is dropped.
  void criarEstrutura();

  // The migration script, then the built-in users and the hashing of any
  // password still in clear, on `conexao` inside its transaction. Running it
  // again changes nothing.
  static void executarScriptDados(plat::db::Connection& conexao);

  // versao of tb_versao_db's row; empty when the table has none.
  static std::string versaoBanco(plat::db::Connection& conexao);
  // The version the migration script carries ("2.29").
  static std::string versaoScript();

  const std::string& getDbPrincipal() const { return fDbPrincipal; }

 protected:
  // Bringing an existing database of another version up to date.
  virtual void migrarBancoExistente(const std::string& versaoAtual);
  // The steps of a new database's transaction (tests make them fail).
  virtual void criarTabelas(plat::db::Connection& conexao);
  virtual void inserirDadosIniciais(plat::db::Connection& conexao);

  TBancoDados& fBancoDados;
  plat::db::ConnectionSettings fPrincipal;
  std::string fDbReferencia = "postgres";
  std::string fDbPrincipal;
};
