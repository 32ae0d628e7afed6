/*
 * Builds the windowed program's subsystem list by appending the LGPD and update window parts to
 * the headless list; of these two, only LGPD takes the folder.
 */
#include "server/app/ui/CosturasJanelas.h"

#include "server/app/Costuras.h"
#include "server/lgpd/ui/SubsistemaLGPDJanelas.h"
#include "server/tasks/maintenance/ui/SubsistemaAtualizacaoJanelas.h"

std::vector<std::unique_ptr<TSubsistema>> subsistemasDoProgramaComJanelas(const std::filesystem::path& pastaPrograma) {
  auto subsistemas = subsistemasDoPrograma();
  subsistemas.push_back(criarSubsistemaLGPDJanelas(pastaPrograma));
  subsistemas.push_back(criarSubsistemaAtualizacaoJanelas());
  return subsistemas;
}
