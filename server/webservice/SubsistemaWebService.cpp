/*
 * Gives the server a hook that tells whether a company folder's control file can be taken at this
 * moment.
 */
#include "server/webservice/SubsistemaWebService.h"

#include <mutex>

#include "server/webservice/PastasEsocialReinf.h"

namespace {

// Covers the take and the release together; otherwise a second thread would find the handle held
// and report a free folder as busy.
std::mutex controlePastas;

class TSubsistemaWebService : public TSubsistema {
 public:
  std::string nome() const override { return "WebService"; }
  void preencherGanchos(TGanchosSubsistemas& ganchos) override { ganchos.podeAcessarDiretorio = pastaEsocialLivre; }
};

}  // namespace

bool pastaEsocialLivre(const std::string& pastaEmpresa) {
  std::lock_guard trava(controlePastas);
  std::string carimbo;
  if (!bloquearDiretorioControle(pastaEmpresa, true, carimbo)) return false;
  liberarDiretorioControle(true);
  return true;
}

std::unique_ptr<TSubsistema> criarSubsistemaWebService() { return std::make_unique<TSubsistemaWebService>(); }
