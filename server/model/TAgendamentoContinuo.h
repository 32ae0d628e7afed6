#pragma once

#include "server/model/TAgendaController.h"

// The continuous eSocial/EFD-Reinf sending schedule: periodicity 10005, kind
// 10004, dated at its creation.
class TAgendamentoContinuo : public TAgendaController {
 public:
  TAgendamentoContinuo();

  // Reads only the tasks (see lerSomenteTarefas).
  void fromJSON(const nlohmann::ordered_json& json) override;
};
