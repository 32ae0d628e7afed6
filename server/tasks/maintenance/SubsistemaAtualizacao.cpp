/*
 * Plugs the update-related tasks into the server through the TSubsistema interface. Creating the
 * modules publishes the update site's address and a release-notes callback; registering tasks
 * links numeric task codes to controller factories; filling the hooks supplies the
 * installed-version query. The callbacks capture nothing and build a temporary controller per
 * call, so they do not depend on this object staying alive.
 */
#include "server/tasks/maintenance/SubsistemaAtualizacao.h"

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/model/TSistemaDownload.h"
#include "server/tasks/maintenance/ConfiguracaoAtualizacao.h"
#include "server/tasks/maintenance/TTarefaAtualizacaoController.h"
#include "server/tasks/maintenance/TTarefaBackupController.h"
#include "server/tasks/maintenance/TTarefaColetorController.h"
#include "server/tasks/maintenance/TTarefaDistribuiSATController.h"
#include "server/tasks/maintenance/TTarefaDistribuiSATCteController.h"
#include "server/tasks/maintenance/TTarefaDownNegativasController.h"
#include "server/tasks/maintenance/TTarefaExternaController.h"
#include "server/tasks/maintenance/TTarefaInterligacaoController.h"
#include "server/tasks/maintenance/TTarefaSat.h"

namespace {

// One factory per controller type, shaped to fit registrarCriadorTarefa. The text argument is
// unnamed because it is not used; T must be default-constructible and derive from
// TTarefaController, and the caller owns the result.
template <class T>
std::unique_ptr<TTarefaController> criador(const std::string&) {
  return std::make_unique<T>();
}

class SubsistemaAtualizacao : public TSubsistema {
 public:
  std::string nome() const override { return "Atualização"; }

  void criarModulos(TModulos& modulos) override {
    setEnderecoSiteAtualizacao(ConfiguracaoAtualizacao::ler(getPastaProgramaServidor()).enderecoSite);
    // The callback is held statically by TSistemaDownload rather than by this object, which is why
    // its removal has to be registered as well.
    TSistemaDownload::setBuscaResumo([](const std::string& sistema, const std::string& versao) {
      return TTarefaAtualizacaoController().getResumoPorSistemaVersao(sistema, versao);
    });
    // Removes the fetch when the modules go, at the program's close.
    modulos.aoDestruir([] { TSistemaDownload::setBuscaResumo(nullptr); });
  }

  void registrarTarefas() override {
    // The number selects the class to build. Codes 10009 and 10028 share one controller class, so
    // a change to TTarefaDistribuiSATController reaches both tasks.
    registrarCriadorTarefa(10002, criador<TTarefaDownNegativasController>);
    registrarCriadorTarefa(10003, criador<TTarefaSat>);
    registrarCriadorTarefa(10004, criador<TTarefaBackupController>);
    registrarCriadorTarefa(10005, criador<TTarefaAtualizacaoController>);
    registrarCriadorTarefa(10006, criador<TTarefaInterligacaoController>);
    registrarCriadorTarefa(10009, criador<TTarefaDistribuiSATController>);
    registrarCriadorTarefa(10010, criador<TTarefaExternaController>);
    registrarCriadorTarefa(10012, criador<TTarefaColetorController>);
    registrarCriadorTarefa(10021, criador<TTarefaDistribuiSATCteController>);
    registrarCriadorTarefa(10028, criador<TTarefaDistribuiSATController>);
  }

  void preencherGanchos(TGanchosSubsistemas& ganchos) override {
    ganchos.versaoInstalada = [](const std::string& sigla) {
      return TTarefaAtualizacaoController().getVersaoInstaladaPorSistema(sigla);
    };
  }
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaAtualizacao() { return std::make_unique<SubsistemaAtualizacao>(); }
