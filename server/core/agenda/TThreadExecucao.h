#pragma once
// One run of one schedule on a thread of its own: the schedule is read with
// its tasks (each its kind's controller), the run and its task rows are
// recorded, and the tasks run in link order, each over its companies. The
// thread frees itself; nobody waits for it (tests do, with
// aguardarExecucoes).
//
// A run opens the thread's task context for its whole length. An error that
// escapes the run is logged as "TThreadExecucao: <message>" (type 10001) and
// the run's task rows still pending or running are cancelled (10003), so
// nothing is left "running" until the next start of the server; no
// end-of-schedule row is written then.
//
// A continuous run (the eSocial/EFD-Reinf send cycle) carries the number of
// the cycle it was started for and closes that cycle when it could not run
// its schedule, so a given-up run never closes a newer cycle.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/core/agenda/TIniciadorExecucao.h"

namespace plat {
class Clock;
}
class TAgendaController;
class TAgendamentoContinuo;

class TThreadExecucao {
 public:
  // `relogio` (the tasks' clock) must outlive the run and be safe to use
  // from several threads. `ciclo`: the send cycle of a continuous run.
  TThreadExecucao(int idAgendamento, bool isContinuo, plat::Clock& relogio, int64_t ciclo = 0);
  ~TThreadExecucao();

  // Starts the thread, which owns and frees the object.
  static void iniciar(std::unique_ptr<TThreadExecucao> execucao);
  // The run on the calling thread (the thread's work).
  void Execute();

 private:
  std::unique_ptr<TAgendaController> fAgendamento;
  int fIdAgendamento;
  bool fIsContinuo;
  plat::Clock& relogio;
  int64_t fCiclo;
};

// Starts a run thread for the schedule and returns at once. A continuous run
// belongs to the send cycle current at this call (DMAgendamento).
void executarAgendamentoById(int idAgendamento, bool isContinuo);

// Waits until every run thread started in this process has ended, at most
// `limite`; true when none is left. For tests and the program's close.
bool aguardarExecucoes(std::chrono::milliseconds limite);

// The clock of the runs that executarAgendamentoById starts (the machine's
// unless set); set it before runs start.
void setRelogioExecucoes(plat::Clock& relogio);

// The schedule's run (TAgendaController::executar): start row (10006), each
// task in order with the run's and the schedule's ids, the stop test after
// every task ("foi cancelado." ends it), end row (10007). Errors of a task
// leave here.
void executarAgenda(TAgendaController& agenda, plat::Clock& relogio);
// One tb_log row of the schedule run (TAgendaController::inserirLog).
void inserirLogAgenda(const std::string& mensagem, int tipo, plat::Clock& relogio);
// One user message of the schedule (TAgendaController::inserirMensagem):
// today's date and time, the type, title and text, from the system "VORN"
// to the system of abbreviation `sistemaDestino`, operation 10007.
void inserirMensagemAgenda(const std::string& titulo, const std::string& mensagem, int tipo,
                           const std::string& sistemaDestino, plat::Clock& relogio);
// False once the run was flagged to stop; true for a run without a row.
bool podeContinuarExecucaoAgenda(const TAgendaController& agenda);

// Where the continuous schedule's cycle executor plugs in. It runs the
// cycle and closes it itself (setFinalEnviosWS with `ciclo`), also on its
// own error path. Until one is installed a continuous schedule is not run
// (no run is recorded) and its run thread closes the cycle at once.
using TExecutorAgendamentoContinuo = std::function<void(TAgendamentoContinuo&, plat::Clock&, int64_t ciclo)>;
void instalarExecutorAgendamentoContinuo(TExecutorAgendamentoContinuo executor);

// The run starter the schedule persistence uses (run-now, re-run):
// executarAgendamentoById. Installed by the server's start-up.
class TIniciadorThreadExecucao : public TIniciadorExecucao {
 public:
  void iniciarExecucao(int idAgendamento, bool continuo) override { executarAgendamentoById(idAgendamento, continuo); }
};
