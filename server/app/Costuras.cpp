#include "server/app/Costuras.h"

#include "platform/base/Clock.h"
#include "platform/datasnap/Registry.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/agenda/TExecucaoAgendamentoContinuo.h"
#include "server/core/agenda/TThreadExecucao.h"
#include "server/core/TThreadMensagens.h"
#include "server/core/agenda/TThreadVerificadoraAgendamentos.h"
#include "server/core/Versao.h"

namespace {

// The run starter the schedule persistence uses, installed while the
// program's modules live.
struct IniciadorInstalado {
  IniciadorInstalado() { TIniciadorExecucao::instalar(&iniciador); }
  ~IniciadorInstalado() {
    if (TIniciadorExecucao::atual() == &iniciador) TIniciadorExecucao::instalar(nullptr);
  }
  TIniciadorThreadExecucao iniciador;
};

TDMAgendamento* agendamento(TComponentesServidor& componentes) {
  for (auto& m : componentes.modulos)
    if (m.get() == static_cast<void*>(DMAgendamento)) return DMAgendamento;
  return nullptr;
}

}  // namespace

std::unique_ptr<TComponentesServidor> criarModulosDados() {
  auto componentes = std::make_unique<TComponentesServidor>();
  componentes->modulos.push_back(std::make_shared<TDMAgendamento>(plat::Clock::system()));
  componentes->modulos.push_back(std::make_shared<IniciadorInstalado>());
  instalarExecutorAgendamentoContinuo(executarAgendamentoContinuo);
  return componentes;
}

void registrarMetodosServidor(plat::datasnap::Registry& registro) {
  TOpcoesMetodosServidor opcoes;
  opcoes.versaoMinimaCliente = VERSAO_MIN_CLIENTE;
  registrarClassesMetodos(registro, opcoes);
}

bool possuiCertificadoLongo() { return false; }

void setPossuiToken(TComponentesServidor& componentes, bool possui) {
  if (auto* dm = agendamento(componentes)) dm->setPossuiToken(possui);
}

void iniciarAgendador(TComponentesServidor& componentes) {
  auto* dm = agendamento(componentes);
  if (!dm) return;
  auto agendador = std::make_shared<TThreadVerificadoraAgendamentos>(componentes.pasta, *dm, plat::Clock::system());
  agendador->iniciar();
  std::weak_ptr<TThreadVerificadoraAgendamentos> fraco = agendador;
  // The close deletes the heartbeat files next: the thread must have ended
  // by then, or its last heartbeat would publish a new one.
  componentes.pararAgendador = [fraco] {
    if (auto a = fraco.lock()) a->aguardarTermino();
  };
  componentes.modulos.push_back(std::move(agendador));
}

void iniciarThreadMensagens(TComponentesServidor& componentes, TJanelaLog& janela) {
  auto thread = std::make_shared<TThreadMensagens>(janela, plat::Clock::system());
  thread->iniciar();
  componentes.modulos.push_back(std::move(thread));
}

void pedirEnvioImediato(TComponentesServidor& componentes) {
  if (auto* dm = agendamento(componentes)) dm->setEnvioImediato();
}
