/*
 * Assembles the server from its subsystems and takes it apart again. criarModulosDados walks the
 * list and fills one TComponentesServidor, which the other functions then receive:
 * registrarMetodosServidor walks the same subsystems for their remote methods, and the thread
 * starters add their threads to its modules. The functions that need the scheduling module look it
 * up there on each call and do nothing when it is absent.
 */
#include "server/app/Costuras.h"

#include "platform/base/Clock.h"
#include "platform/certs/CertStore.h"
#include "platform/datasnap/Registry.h"
#include "server/app/SubsistemaNucleo.h"
#include "server/core/TThreadMensagens.h"
#include "server/core/Versao.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/agenda/TIniciadorExecucao.h"
#include "server/core/agenda/TThreadVerificadoraAgendamentos.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/lgpd/SubsistemaLGPD.h"
#include "server/persistence/TReferenciaLimpeza.h"
#include "server/sync/SubsistemaCadastro.h"
#include "server/sync/SubsistemaSincronizacao.h"
#include "server/tasks/fiscal/SubsistemaFiscal.h"
#include "server/tasks/government/SubsistemaGoverno.h"
#include "server/tasks/maintenance/SubsistemaAtualizacao.h"
#include "server/webservice/SubsistemaWebService.h"

namespace {

TDMAgendamento* agendamento(TComponentesServidor& componentes) {
  return componentes.modulos.obter<TDMAgendamento>().get();
}

}  // namespace

std::vector<std::unique_ptr<TSubsistema>> subsistemasDoPrograma() {
  std::vector<std::unique_ptr<TSubsistema>> subsistemas;
  subsistemas.push_back(criarSubsistemaNucleo());
  subsistemas.push_back(criarSubsistemaCadastro());
  subsistemas.push_back(criarSubsistemaGoverno());
  subsistemas.push_back(criarSubsistemaFiscal());
  subsistemas.push_back(criarSubsistemaWebService());
  subsistemas.push_back(criarSubsistemaSincronizacao());
  subsistemas.push_back(criarSubsistemaLGPD());
  subsistemas.push_back(criarSubsistemaAtualizacao());
  return subsistemas;
}

// The modules go first, while the hooks and task creators they may still use are in place. The
// subsystem objects outlive this body, since members are destroyed after it.
TComponentesServidor::~TComponentesServidor() {
  modulos.destruir();
  instalarGanchosSubsistemas({});
  removerCriadoresTarefas();
}

// Every subsystem adds to the same hooks structure, which is installed once after the loop, so no
// hook is active while modules are still being created. If a step throws, the destructor of
// componentes undoes what was already set up.
std::unique_ptr<TComponentesServidor> criarModulosDados(std::vector<std::unique_ptr<TSubsistema>> subsistemas) {
  auto componentes = std::make_unique<TComponentesServidor>();
  componentes->subsistemas = std::move(subsistemas);
  TGanchosSubsistemas ganchos;
  for (auto& s : componentes->subsistemas) {
    s->criarModulos(componentes->modulos);
    s->registrarTarefas();
    s->preencherGanchos(ganchos);
    s->acoesMenu(componentes->acoesMenu);
  }
  instalarGanchosSubsistemas(ganchos);
  return componentes;
}

// Sealing comes after the loop because each subsystem must have registered by then. All of them
// receive the same completed options, including the minimum client version.
void registrarMetodosServidor(TComponentesServidor& componentes, plat::datasnap::Registry& registro) {
  TOpcoesMetodosServidor opcoes;
  opcoes.versaoMinimaCliente = VERSAO_MIN_CLIENTE;
  const auto completas = completarOpcoes(opcoes);
  for (auto& s : componentes.subsistemas) s->registrarMetodos(registro, completas);
  registro.seal();
}

bool possuiCertificadoLongo(const plat::CertStore& loja, plat::TDateTime agora) {
  constexpr int64_t kDiaMs = 86400000;
  const int64_t agoraMs = plat::toMillis(agora);
  for (const auto& c : loja.list()) {
    // Integer division drops the partial day: 1000 days and 5 hours gives 1000 and fails the test,
    // 1001 days passes. A certificate that ends exactly at agora already counts as expired.
    const int64_t inicio = plat::toMillis(c.validFrom), fim = plat::toMillis(c.validTo);
    // Whole days: a validity of 1000 days and some hours is not more than 1000.
    if (fim > agoraMs && (fim - inicio) / kDiaMs > 1000) return true;
  }
  return false;
}

bool possuiCertificadoLongo(const std::filesystem::path& pastaPrograma) {
  return possuiCertificadoLongo(plat::CertStore::ofProgram(pastaPrograma), plat::now());
}

void setPossuiToken(TComponentesServidor& componentes, bool possui) {
  if (auto* dm = agendamento(componentes)) dm->setPossuiToken(possui);
}

void iniciarAgendador(TComponentesServidor& componentes) {
  auto* dm = agendamento(componentes);
  auto* iniciador = TIniciadorExecucao::atual();
  // Without the module or the current starter no thread is made, and pararAgendador stays empty,
  // so callers must test it before calling.
  if (!dm || !iniciador) return;
  auto agendador =
      std::make_shared<TThreadVerificadoraAgendamentos>(componentes.pasta, *dm, plat::Clock::system(), *iniciador,
                                                        TReferenciaLimpeza::processo());
  agendador->iniciar();
  // The modules hold the owning pointer. The callback keeps only a weak one, so it does not
  // prolong the thread object's life, and calling it after the modules are destroyed does nothing.
  std::weak_ptr<TThreadVerificadoraAgendamentos> fraco = agendador;
  // The close deletes the heartbeat files next: the thread must have ended
  // by then, or its last heartbeat would publish a new one.
  componentes.pararAgendador = [fraco] {
    if (auto a = fraco.lock()) a->aguardarTermino();
  };
  // Added after the scheduling module it was given, so the reverse order of destruction removes
  // the thread object first.
  componentes.modulos.adicionar(std::move(agendador));
}

void iniciarThreadMensagens(TComponentesServidor& componentes, TJanelaLog& janela) {
  auto thread = std::make_shared<TThreadMensagens>(janela, plat::Clock::system());
  thread->iniciar();
  componentes.modulos.adicionar(std::move(thread));
}

void pedirEnvioImediato(TComponentesServidor& componentes) {
  if (auto* dm = agendamento(componentes)) dm->setEnvioImediato();
}
