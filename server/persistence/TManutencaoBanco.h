#pragma once
// Brings the server's database to the state this build expects, at every
// start (converterBanco):
//  1. loads the structure definition files from the program's folder;
//  2. connects to the database or, when it does not exist, creates it
//     through the maintenance database "postgres" with the whole structure of
//     the definitions, the migration script's rows, the built-in users, the
//     internal schedules and the version stamp, all in one transaction (a
//     creation that fails part-way drops the half-made database, so the next
//     start tries again from nothing);
//  3. when the database's version differs from the script's: refuses a
//     database of a newer version, else, in one transaction, removes what the
//     definitions lack, creates what the database lacks, runs the migration
//     script, stamps the version, ensures the internal schedules and applies
//     the one-shot removals and fixes;
//  4. trims the history once a week.
// The marker files of the removals and fixes and the trim's date file live in
// the program's folder beside the definition files.
//
// The built-in users' initial passwords are installation settings (secrets
// senha_inicial_admin, senha_inicial_vorn, senha_inicial_geral; the shipped
// values when absent); they are stored as salted hashes, and a migration
// never resets an existing user's password.
//
// Runs on one thread; failures throw plat::Exception with the user's message.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/DateTime.h"
#include "platform/db/ConnectionSettings.h"

class TBancoDados;
class TEstruturaBanco;
class TReferenciaLimpeza;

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
  virtual ~TManutencaoBanco();

  // The whole run at start-up. Throws plat::Exception with the message to
  // show; the database is then as it was, but for a trim already committed.
  void converterBanco();

  // Loads the definition files; on failure the message asks to reinstall.
  void carregarDefinicoes();
  // Writes the definition files from the server's own database into the
  // program's folder; answers the text to show.
  std::string gerarDefinicoes();
  // The weekly trim, when due (its own transaction).
  void limparBanco();

  // Whether the server's database can be opened.
  bool conectarBanco();
  // CREATE DATABASE through the maintenance database; false on any failure.
  bool criarDataBase();
  // Structure, migration script, built-in users, version and internal
  // schedules of a new database, in one transaction; on failure the database
  // is dropped. The definitions must be loaded.
  void criarEstrutura();

  // The migration script, then the built-in users and the hashing of any
  // password still in clear, on `conexao` inside its transaction. Running it
  // again changes nothing.
  static void executarScriptDados(plat::db::Connection& conexao);

  // versao of tb_versao_db's row; empty when the table has none.
  static std::string versaoBanco(plat::db::Connection& conexao);
  // The version the migration script carries ("2.29").
  static std::string versaoScript();

  // Whether a stamped version is newer than the script's, compared number by
  // number ("2.100" is newer than "2.29"); a stamp that is not made of
  // numbers is never newer.
  static bool versaoMaisNova(const std::string& versaoBanco, const std::string& versaoScript);

  const std::string& getDbPrincipal() const { return fDbPrincipal; }

  // The folder of the definition, marker and date files; the running
  // program's folder unless set.
  void setDiretorioExecutavel(std::filesystem::path pasta) { fDiretorioExecutavel = std::move(pasta); }
  const std::filesystem::path& getDiretorioExecutavel() const { return fDiretorioExecutavel; }
  // The clock of the run (tests move the day).
  void setRelogio(std::function<plat::TDateTime()> relogio) { fRelogio = std::move(relogio); }
  // What the weekly trim counts ages from (and whose clock says when it is
  // due); the process's own unless set. Must outlive the object.
  void setReferenciaLimpeza(TReferenciaLimpeza& referencia) { fReferencia = &referencia; }
  // What the window shows: the bar's progress and the label's text.
  void setAoProgredir(std::function<void(std::size_t, std::size_t)> f) { fAoProgredir = std::move(f); }
  void setAoAvisar(std::function<void(const std::string&)> f) { fAoAvisar = std::move(f); }

 protected:
  // Bringing an existing database of an older version up to date.
  virtual void migrarBancoExistente(const std::string& versaoAtual);
  // Steps of the creation and migration transactions (tests make them fail).
  virtual void criarTabelas(plat::db::Connection& conexao);
  virtual void inserirDadosIniciais(plat::db::Connection& conexao);

  TBancoDados& fBancoDados;
  plat::db::ConnectionSettings fPrincipal;
  std::string fDbReferencia = "postgres";
  std::string fDbPrincipal;
  std::filesystem::path fDiretorioExecutavel;
  std::function<plat::TDateTime()> fRelogio = plat::now;
  TReferenciaLimpeza* fReferencia;
  std::function<void(std::size_t, std::size_t)> fAoProgredir;
  std::function<void(const std::string&)> fAoAvisar;
  std::unique_ptr<TEstruturaBanco> fEstrutura;
};
