/*
 * Appends the tasks of a JSON schedule to the list held; unlike in TAgenda::fromJSON, a missing or
 * non-array tarefas leaves the list as it was instead of raising an error.
 */
#include "server/model/TAgendaController.h"

#include <memory>

#include "server/model/ModeloJson.h"
#include "server/model/TTarefa.h"

void TAgendaController::lerSomenteTarefas(const nlohmann::ordered_json& json) {
  const mjson::Json* tarefas = mjson::par(json, "tarefas");
  if (tarefas == nullptr || !mjson::ehArray(*tarefas)) return;
  for (std::size_t i = 0; i < mjson::tamanho(*tarefas); ++i) {
    auto tarefa = std::make_unique<TTarefa>();
    tarefa->fromJSON(mjson::item(*tarefas, i));
    fTarefas.add(std::move(tarefa));
  }
}
