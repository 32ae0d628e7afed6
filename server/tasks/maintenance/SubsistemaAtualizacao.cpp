#include "server/tasks/maintenance/SubsistemaAtualizacao.h"

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/model/TSistemaDownload.h"
#include "server/tasks/maintenance/ConfiguracaoAtualizacao.h"
#include "server/tasks/maintenance/TTarefaBackupController.h"
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"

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
    registrarCriadorTarefa(10004, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaBackupController>();
    });
    registrarCriadorTarefa(10005, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaAtualizacaoController>();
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
