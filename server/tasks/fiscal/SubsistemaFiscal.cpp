/*
 * Ties the fiscal task type numbers to the controllers that run them. criarSubsistemaFiscal hands
 * out the subsystem through its base type, and registrarTarefas then registers a creator for each
 * number. A creator builds a new controller on every call, so this registration gives the
 * controllers no shared state.
 */
#include "server/tasks/fiscal/SubsistemaFiscal.h"

#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/tasks/fiscal/TTarefaDownloadDocumento.h"
#include "server/tasks/fiscal/TTarefaDownloadDocumentoDfe.h"
#include "server/tasks/fiscal/TTarefaDownloadDocumentosCofre.h"
#include "server/tasks/fiscal/TTarefaImportacaoDocumento.h"
#include "server/tasks/fiscal/TTarefaImportacaoNfe.h"

namespace {

class TSubsistemaFiscal : public TSubsistema {
 public:
  std::string nome() const override { return "Fiscal"; }

  void registrarTarefas() override {
    // The parameter stays unnamed because this controller is built without a program name; the
    // creator's signature still requires it.
    registrarCriadorTarefa(10015, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaImportacaoNfe>();
    });
    registrarCriadorTarefa(10017, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDownloadDocumentosCofre>();
    });
    registrarCriadorTarefa(10031, [](const std::string& aplicacao) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDownloadDocumentoDfe>(aplicacao);
    });
    // The converters and the consumer get their program's name from the
    // factory ([APLICACOES_AUXILIARES] of conf.ini).
    for (TipoTarefa tipo : {10020, 10023, 10027})
      registrarCriadorTarefa(tipo, [](const std::string& aplicacao) -> std::unique_ptr<TTarefaController> {
        // Three numbers share this class and the controller is not told which one it serves: only
        // aplicacao can differ between them here.
        return std::make_unique<TTarefaImportacaoDocumento>(aplicacao);
      });
    registrarCriadorTarefa(10029, [](const std::string& aplicacao) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TTarefaDownloadDocumento>(aplicacao);
    });
  }
};

}  // namespace

// The class is local to this file, so other units can obtain it only here.
std::unique_ptr<TSubsistema> criarSubsistemaFiscal() { return std::make_unique<TSubsistemaFiscal>(); }
