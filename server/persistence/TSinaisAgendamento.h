#pragma once
// What the data-access classes tell the scheduler's data module: that today's
// schedules must be read again (a schedule was stored, changed or deleted)
// and that a task of the continuous send cycle changed (so the cycle starts
// early). The scheduler installs itself at start; programs without a
// scheduler (and tests that do not care) install nothing, and the signals
// are then dropped.
//
// Both calls may come from any thread and never fail.

class TSinaisAgendamento {
 public:
  virtual ~TSinaisAgendamento() = default;

  // Sets (true) or clears (false) the request to reload today's schedules.
  virtual void setRecarregarAgendamentos(bool recarregar) = 0;
  // Raises the task-changed flag of the send cycle.
  virtual void setTarefaAlterada() = 0;

  // The installed module, or null. Installed once in main before threads
  // start (tests install their own and remove it with null).
  static TSinaisAgendamento* atual();
  static void instalar(TSinaisAgendamento* sinais);
};

// Forward the signal to the installed module, when there is one.
void sinalizarRecarregarAgendamentos(bool recarregar);
void sinalizarTarefaAlterada();
