#include "server/tasks/maintenance/SubsistemaAtualizacao.h"

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/model/TSistemaDownload.h"
#include "server/tasks/maintenance/ConfiguracaoAtualizacao.h"
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"
#include "server/tasks/maintenance/TTarefaColetorController.h"
#include "server/tasks/maintenance/TTarefaDistribuiSATController.h"
#include "server/tasks/maintenance/TTarefaDistribuiSATCteController.h"
#include "server/tasks/maintenance/TTarefaDownNegativasController.h"
#include "server/tasks/maintenance/TTarefaExternaController.h"
#include "server/tasks/maintenance/TTarefaInterligacaoController.h"
#include "server/tasks/maintenance/TTarefaSat.h"

namespace {

class SubsistemaAtualizacao : public TSubsistema {
 public:
  std::string nome() const override { return "Atualização"; }

  void criarModulos(std::vector<std::shared_ptr<void>>& modulos) override {
    setEnderecoSiteAtualizacao(ConfiguracaoAtualizacao::ler(getPastaProgramaServidor()).enderecoSite);
    TSistemaDownload::setBuscaResumo([](const std::string& sistema, const std::string& versao) {
      return TTarefaAtualizacaoController().getResumoPorSistemaVersao(sistema, versao);
    });
    // Removes the fetch when the modules go, at the program's close.
    modulos.push_back(std::shared_ptr<void>(nullptr, [](void*) { TSistemaDownload::setBuscaResumo(nullptr); }));
  }

  void registrarTarefas() override {
    registrarCriadorTarefa(10010, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaExternaController>();
    });
    registrarCriadorTarefa(10006, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaInterligacaoController>();
    });
    registrarCriadorTarefa(10003, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaSat>();
    });
    for (const TipoTarefa tipo : {10009, 10028}) {
      registrarCriadorTarefa(tipo, [](const std::string&) -> std::unique_ptr<TTarefaController> {
        return std::make_unique<TTarefaDistribuiSATController>();
      });
    }
    registrarCriadorTarefa(10012, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaColetorController>();
    });
    registrarCriadorTarefa(10002, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDownNegativasController>();
    });
    registrarCriadorTarefa(10021, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDistribuiSATCteController>();
    });
  }

  void preencherGanchos(TGanchosSubsistemas& ganchos) override {
    ganchos.versaoInstalada = [](const std::string& sigla) {
      return TTarefaAtualizacaoController().getVersaoInstaladaPorSistema(sigla);
    };
  }
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaAtualizacao() { return std::make_unique<SubsistemaAtualizacao>(); }
