#include "server/app/ui/CosturasJanelas.h"

#include "server/app/Costuras.h"
#include "server/lgpd/ui/SubsistemaLGPDJanelas.h"

std::vector<std::unique_ptr<TSubsistema>> subsistemasDoProgramaComJanelas(const std::filesystem::path& pastaPrograma) {
  auto subsistemas = subsistemasDoPrograma();
  subsistemas.push_back(criarSubsistemaLGPDJanelas(pastaPrograma));
  return subsistemas;
}
