/*
 * Ties task kind 10018 to a creator function, so the controller is built when the creator is
 * called and not at registration.
 */
#include "server/lgpd/SubsistemaLGPD.h"

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/lgpd/TTarefaPreservarLogsLGPDController.h"

namespace {

class TSubsistemaLGPD : public TSubsistema {
 public:
  std::string nome() const override { return "LGPD"; }
  void registrarTarefas() override {
    // The string argument is ignored; each call hands a new controller to its caller.
    registrarCriadorTarefa(10018, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaPreservarLogsLGPDController>();
    });
  }
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaLGPD() { return std::make_unique<TSubsistemaLGPD>(); }
