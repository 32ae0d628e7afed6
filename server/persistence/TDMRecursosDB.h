#pragma once
// A process's database access: the connection settings, the pooled connection
// definition "pg_qw" every data-access object opens its connections from, the
// wait for the PostgreSQL server, and the process's debug file (Debug).
//
// One instance per process (the global DMRecursosDB), created first at start
// and used on the main thread; once carregarParametrosConexao has run, any
// thread may open connections of "pg_qw".

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/persistence/TBancoDados.h"

class TDebug;

class TDMRecursosDB {
 public:
  // `pastaExecutavel`: where conf.ini, trace.txt and the debug folder live
  // (the running executable's folder when empty). `argumentos`: the program's
  // command-line arguments without the program name.
  explicit TDMRecursosDB(std::filesystem::path pastaExecutavel = {}, std::vector<std::string> argumentos = {});
  ~TDMRecursosDB();
  TDMRecursosDB(const TDMRecursosDB&) = delete;
  TDMRecursosDB& operator=(const TDMRecursosDB&) = delete;

  // Registers "pg_qw" from the settings and conf.ini's [POSTGRES] Port, and
  // empties [POSTGRES] Password there. With "depurar" as the first argument,
  // every connection traces its statements (never their values) into
  // trace.txt. Throws plat::Exception with the user's message when conf.ini
  // or its port is missing; nothing is registered then.
  void carregarParametrosConexao();

  // Waits until the database server answers (up to 60 tries a second apart);
  // while it does not, runs the configured start command once. True when it
  // answers; `status` tells what happened.
  bool verificarServicoPostgres(std::string& status);

  const std::string& getPorta() const { return fPorta; }
  TBancoDados& getBancoDados() { return *fBancoDados; }

  // The program (and its arguments) that starts the database server; empty:
  // nothing is started, the check only waits. Read from conf.ini
  // [POSTGRES] ComandoIniciar (words separated by blanks) by the constructor.
  void setComandoIniciarServico(std::vector<std::string> comando) { fComandoIniciar = std::move(comando); }
  // The pause between tries (tests make it instant).
  void setPausa(std::function<void()> pausa) { fPausa = std::move(pausa); }

  const std::filesystem::path& getPastaExecutavel() const { return fPasta; }

 private:
  std::filesystem::path fPasta;
  std::vector<std::string> fArgumentos;
  std::string fPorta;
  std::unique_ptr<TBancoDados> fBancoDados;
  std::vector<std::string> fComandoIniciar;
  std::function<void()> fPausa;
  std::unique_ptr<TDebug> fDebug;  // published as the global Debug
};

extern TDMRecursosDB* DMRecursosDB;
