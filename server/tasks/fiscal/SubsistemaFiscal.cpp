#include "server/tasks/fiscal/SubsistemaFiscal.h"

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/tasks/fiscal/TTarefaDownloadDocumentoDfe.h"
#include "server/tasks/fiscal/TTarefaDownloadDocumentosCofre.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"

namespace {

class TSubsistemaFiscal : public TSubsistema {
 public:
  std::string nome() const override { return "Fiscal"; }

  void registrarTarefas() override {
    registrarCriadorTarefa(10015, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaImportacaoNfe>();
    });
    registrarCriadorTarefa(10017, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDownloadDocumentosCofre>();
    });
    registrarCriadorTarefa(10031, [](const std::string& aplicacao) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDownloadDocumentoDfe>(aplicacao);
    });
  }
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaFiscal() { return std::make_unique<TSubsistemaFiscal>(); }
