#pragma once
// Starts the run of a schedule on a thread of its own (the scheduler's run
// thread, TThreadExecucao). The scheduler installs its starter at start;
// the run-now and re-run requests of the schedule persistence go through it.

class TIniciadorExecucao {
 public:
  virtual ~TIniciadorExecucao() = default;

  // Starts the run and returns at once. `continuo`: the continuous send
  // schedule's run.
  virtual void iniciarExecucao(int idAgendamento, bool continuo) = 0;

  // The installed starter, or null. Installed once in main before threads
  // start (tests install their own and remove it with null).
  static TIniciadorExecucao* atual();
  static void instalar(TIniciadorExecucao* iniciador);
};
