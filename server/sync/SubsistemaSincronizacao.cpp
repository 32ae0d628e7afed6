/*
 * Offers the synchronisation to the server in two ways: as remote methods, and as a scheduled task
 * that the factory builds on demand.
 */
#include "server/sync/SubsistemaSincronizacao.h"

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/sync/MetodosSincronizacao.h"
#include "server/sync/TTarefaSincronizacaoController.h"

namespace {

class TSubsistemaSincronizacao : public TSubsistema {
 public:
  std::string nome() const override { return "Sincronização"; }

  void registrarMetodos(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor&) override {
    registrarMetodosSincronizacao(registro);
  }

  // The scheduled synchronisation; the continuous schedule runs it.
  void registrarTarefas() override {
    // The creator ignores its text argument and hands a new controller to the caller at each call,
    // so runs share no controller.
    registrarCriadorTarefa(10013, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaSincronizacaoController>();
    });
  }
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaSincronizacao() { return std::make_unique<TSubsistemaSincronizacao>(); }
