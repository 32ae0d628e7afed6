#pragma once
// The SAT processing task (kind 10003): the fiscal-books program EFQW runs
// once per company of the task, as in the framework's run, but only until a
// deadline, 06:00:00 of the day after the task object was made (by the
// task's clock): past it, the run is cancelled before the next company. A
// company whose program run raises is tried once more after all the others.
//
// A program the framework reports as failed (it could not start, hung, or
// ended with an error code: the watch posts its own message) ends its
// company with 10005.

#include "platform/base/DateTime.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"

namespace plat {
class Clock;
}

class TTarefaSat : public TTarefaControllerDireruzi {
 public:
  // The task's clock is `relogio` (which must outlive the task); the
  // deadline is fixed now from it.
  TTarefaSat();
  explicit TTarefaSat(plat::Clock& relogio);

  void setHorarioLimite(plat::TDateTime limite) { fHoraLimite = limite; }
  plat::TDateTime getHorarioLimite() const { return fHoraLimite; }

  // Never raises: every error ends up as an error message.
  void Executar() override;

 private:
  bool horarioLimiteExcedido();
  // Steps of one company; false when the schedule run was asked to stop.
  // `reprocessar` is the retry list of the first pass (null in the retry
  // pass, where only the program run is guarded).
  bool processarEmpresa(const std::string& empresa, int etapa, std::vector<std::string>* reprocessar);
  void reprocessarEmpresas(const std::vector<std::string>& empresas);

  plat::TDateTime fHoraLimite = 0;
};
