#pragma once
// The program's log while the database watcher runs. When the database server
// stops answering, every worker (the scheduler, the log display, the message
// service, the remote calls) fails to connect at its next round and the
// connection layer writes each failure to the log: dozens of lines a minute
// saying what the watcher says in one. While the watcher finds the database
// away, those lines are its to tell and are left out; any other failure to
// connect (a refused password, a missing database) is written as before.
// The debug lines the workers go on writing meanwhile (the message service
// keeps them for the database, whose log display shows them on request) are
// left out too while the watcher holds the database away.

#include <mutex>
#include <string>

#include "platform/base/UiHooks.h"

class TVigiaBanco;

class TFiltroFalhasConexao {
 public:
  // Whether the log line is to be written: false for a failed connection
  // while the watcher holds the database as not answering, and for a debug
  // line while it holds it away (without a probe of its own). Any thread.
  bool mostrar(plat::ui::LogLevel nivel, const std::string& linha);
  // Hands the failed connections to `vigia` from now on; null takes them
  // back. Returns once no thread is still asking the one handed before, so a
  // watcher may be destroyed right after it was taken back.
  void entregarA(TVigiaBanco* vigia);

 private:
  std::mutex fTrava;
  TVigiaBanco* fVigia = nullptr;
};

// The program's filter (function-local, nothing allocated before main).
TFiltroFalhasConexao& filtroFalhasConexao();
// Installs the program's log sink: the standard error, through the filter.
// In main, before threads start.
void instalarLogServidor();
