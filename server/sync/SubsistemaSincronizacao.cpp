#include "server/sync/SubsistemaSincronizacao.h"

#include "server/sync/MetodosSincronizacao.h"

namespace {

class TSubsistemaSincronizacao : public TSubsistema {
 public:
  std::string nome() const override { return "Sincronização"; }

  void registrarMetodos(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor&) override {
    registrarMetodosSincronizacao(registro);
  }
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaSincronizacao() { return std::make_unique<TSubsistemaSincronizacao>(); }
