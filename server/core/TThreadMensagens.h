#pragma once
// The log display thread: it waits for the message service's new-log flag
// (or a running web-service send), reads the log rows newer than the last
// one it saw — at most 100 per pass, the rest at the next signal — and hands
// them to the main window's grid in one call on the main thread. The first
// pass after start shows the last 30 rows. Debug rows are skipped unless the
// window shows them; rows of type 10008 are never read.
//
// The thread has its own connection. Errors of a pass become a warning log
// row (which is itself a signal, so the next pass retries) and a 5 s pause.
// Pauses come from the clock, which must outlive the object. The object owns
// its thread: Terminate asks it to stop, the destructor asks and joins.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace plat {
class Clock;
}
class TJanelaLog;
class TQuery;

class TThreadMensagens {
 public:
  // `janela` must outlive the object.
  explicit TThreadMensagens(TJanelaLog& janela, plat::Clock& relogio);
  ~TThreadMensagens();
  TThreadMensagens(const TThreadMensagens&) = delete;
  TThreadMensagens& operator=(const TThreadMensagens&) = delete;

  void iniciar();
  void Terminate() { pararSolicitado = true; }

  // The thread's work on the calling thread, until Terminate or the window
  // refuses a call.
  void Execute();
  // One pass (tests drive it): reads and shows the next rows. Raises the
  // database's error.
  void executarPassada();

  // The label of a log type, 21 characters.
  static std::string rotuloTipo(int tipoLog);

  int getUltimoCodigoLog() const { return UltimoCodigoLog; }
  void setMostrarMensagensDebug(bool mostrar) { mostrarMensagensDebug = mostrar; }

 private:
  TJanelaLog& janela;
  plat::Clock& relogio;
  std::unique_ptr<TQuery> query;  // the thread's own connection
  int UltimoCodigoLog = 0;
  bool mostrarMensagensDebug = false;
  bool exibirMensagensAutomaticamente = true;
  std::vector<std::string> batchDatas, batchTipos, batchMsgs;
  std::atomic<bool> pararSolicitado{false};
  bool janelaFechada = false;
  std::thread thread;
};
