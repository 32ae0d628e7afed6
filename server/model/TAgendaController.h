#pragma once
// The controller of one run of a schedule. This holds its data and defaults;
// the run itself belongs to the scheduler.

#include "server/model/TAgenda.h"

class TAgendaController : public TAgenda {
 public:
  TAgendaController() = default;

  // The run id (tb_agendamento_execucao) while the schedule runs.
  void setIdHistorico(int32_t idHist) { fIdAgendamentoEmExecucao = idHist; }
  void setIdAgendamento(int32_t idAgendamento) { fIdAgendamento = idAgendamento; }
  int32_t getIdAgendamento() const { return fIdAgendamento; }

 protected:
  // The internal schedules' reading: only the tasks under "tarefas" (when it
  // is an array), each appended as read; the schedule's other keys are left
  // as the constructor set them.
  void lerSomenteTarefas(const nlohmann::ordered_json& json);

  int32_t fIdAgendamento = 0;
};
