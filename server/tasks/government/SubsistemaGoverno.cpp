/*
 * Joins the government tasks to the server program: it registers the creators of the tasks, builds
 * the bridge module and supplies the hook for the close command. The module list keeps the bridge,
 * while this object and the hook hold only weak references to it. The hook copies that reference
 * when it is filled in, so criarModulos has to run before preencherGanchos.
 */
#include "server/tasks/government/SubsistemaGoverno.h"

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/tasks/government/TTarefaDownloadComprArrecadController.h"
#include "server/tasks/government/TTarefaDownloadEconsignado.h"
#include "server/tasks/government/TTarefaDownloadGuiasDCTFWeb.h"
#include "server/tasks/government/TTarefaWSController.h"
#include "server/tasks/government/TarefasEsocialReinf.h"

namespace {

class TSubsistemaGoverno : public TSubsistema {
 public:
  TSubsistemaGoverno(std::filesystem::path pasta, std::string programa)
      : pastaCanal(std::move(pasta)), nomePrograma(std::move(programa)) {}

  std::string nome() const override { return "Governo"; }

  void registrarTarefas() override {
    registrarTarefasEsocialReinf(pastaCanal, nomePrograma);
    // The creator ignores its text argument and builds a new controller at each call, so no two
    // tasks share one.
    registrarCriadorTarefa(10014, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDownloadComprArrecadController>();
    });
    registrarCriadorTarefa(10024, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDownloadGuiasDCTFWeb>();
    });
    registrarCriadorTarefa(10026, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDownloadEconsignado>();
    });
  }

  void criarModulos(TModulos& modulos) override {
    auto ponte = std::make_shared<TTarefaWSController>(pastaCanal, nomePrograma);
    // The channel is cleaned before the bridge joins the modules, so files left by an earlier run
    // are not taken for current ones.
    ponte->limparCanal();
    // Has to come before the move below, which leaves ponte empty.
    ponteCiclo = ponte;
    modulos.adicionar(std::move(ponte));
  }

  // The program removes the hook after its modules are gone; until then a
  // late call finds the bridge gone and publishes nothing.
  void preencherGanchos(TGanchosSubsistemas& ganchos) override {
    // An empty weak reference locks to null, and the hook then does nothing.
    ganchos.enviarComandoFechar = [fraca = ponteCiclo] {
      if (auto ponte = fraca.lock()) ponte->enviarComandoFechar();
    };
  }

 private:
  std::filesystem::path pastaCanal;
  std::string nomePrograma;
  std::weak_ptr<TTarefaWSController> ponteCiclo;
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaGoverno(std::filesystem::path pastaCanal, std::string nomePrograma) {
  return std::make_unique<TSubsistemaGoverno>(std::move(pastaCanal), std::move(nomePrograma));
}
