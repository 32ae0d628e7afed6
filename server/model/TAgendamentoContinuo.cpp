/*
 * Sets up a schedule stamped with its creation moment, taking date and time from one clock reading
 * so that they agree.
 */
#include "server/model/TAgendamentoContinuo.h"

TAgendamentoContinuo::TAgendamentoContinuo() {
  const plat::TDateTime agora = plat::now();
  fTipoPeriodicidade = tpContinuamente;
  fData = agora;
  fHora = plat::timeOf(agora);
  fDescricao = "Agendamento Interno - Contínuo";
  fTipoAgendamento = taContinuo;
}

void TAgendamentoContinuo::fromJSON(const nlohmann::ordered_json& json) { lerSomenteTarefas(json); }
