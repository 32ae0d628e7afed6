#include "server/app/SubsistemaNucleo.h"

#include "platform/base/Clock.h"
#include "server/core/TDM.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/agenda/TExecucaoAgendamentoContinuo.h"
#include "server/core/agenda/TIniciadorExecucao.h"
#include "server/core/agenda/TThreadExecucao.h"
#include "server/core/rest/MetodosServidor.h"

namespace {

// Run-now requests arrive through remote calls that build their data access
// per call, so they find the starter process-wide; it and the continuous
// executor are there exactly while the program's modules live.
struct ExecucoesInstaladas {
  ExecucoesInstaladas() {
    TIniciadorExecucao::instalar(&iniciador);
    instalarExecutorAgendamentoContinuo(executarAgendamentoContinuo);
  }
  ~ExecucoesInstaladas() {
    instalarExecutorAgendamentoContinuo({});
    if (TIniciadorExecucao::atual() == &iniciador) TIniciadorExecucao::instalar(nullptr);
  }
  ExecucoesInstaladas(const ExecucoesInstaladas&) = delete;
  ExecucoesInstaladas& operator=(const ExecucoesInstaladas&) = delete;
  TIniciadorThreadExecucao iniciador;
};

class TSubsistemaNucleo : public TSubsistema {
 public:
  std::string nome() const override { return "VORN"; }
  void registrarMetodos(plat::datasnap::Registry& registro, const TOpcoesMetodosServidor& opcoes) override {
    registrarClassesMetodos(registro, opcoes);
  }
  void criarModulos(TModulos& modulos) override {
    modulos.adicionar(std::make_shared<TDM>());
    modulos.adicionar(std::make_shared<TDMAgendamento>(plat::Clock::system()));
    modulos.adicionar(std::make_shared<ExecucoesInstaladas>());
  }
};

}  // namespace

std::unique_ptr<TSubsistema> criarSubsistemaNucleo() { return std::make_unique<TSubsistemaNucleo>(); }
