/*
 * Ties four task kind numbers to functions that build a fresh task on demand, each owned by
 * whoever asked for it. The two send tasks receive the channel folder and program name; the two
 * downloads take no settings.
 */
#include "server/tasks/government/TarefasEsocialReinf.h"

#include <memory>

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/tasks/government/TTarefaDownloadGuiaFGTSMensal.h"
#include "server/tasks/government/TTarefaDownloadXmlsEsocial.h"
#include "server/tasks/government/TTarefaWSEsocial.h"
#include "server/tasks/government/TTarefaWSReinf.h"

void registrarTarefasEsocialReinf(const std::filesystem::path& pastaCanal, const std::string& nomePrograma) {
  // Both values are captured by copy, because the creator is kept and runs after this function's
  // reference parameters may be gone.
  registrarCriadorTarefa(10007, [pastaCanal, nomePrograma](const std::string&) -> std::unique_ptr<TTarefaController> {
    return std::make_unique<TTarefaWSEsocial>(pastaCanal, nomePrograma);
  });
  registrarCriadorTarefa(10008, [pastaCanal, nomePrograma](const std::string&) -> std::unique_ptr<TTarefaController> {
    return std::make_unique<TTarefaWSReinf>(pastaCanal, nomePrograma);
  });
  registrarCriadorTarefa(10022, [](const std::string&) -> std::unique_ptr<TTarefaController> {
    return std::make_unique<TTarefaDownloadGuiaFGTSMensal>();
  });
  registrarCriadorTarefa(10025, [](const std::string&) -> std::unique_ptr<TTarefaController> {
    return std::make_unique<TTarefaDownloadXmlsEsocial>();
  });
}
