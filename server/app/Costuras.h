#pragma once
// Where the subsystems plug into the server program. The program's list of
// subsystems (subsistemasDoPrograma, core first) is walked once by the
// start-up: modules, task kinds, hooks and menu actions when the components
// are made, remote methods when the HTTP server is about to start. Each
// function runs on the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/DateTime.h"
#include "server/core/TSubsistema.h"

namespace plat {
class CertStore;
}
namespace plat::datasnap {
class Registry;
}

class TJanelaLog;

// The subsystems of this program, in start-up order.
std::vector<std::unique_ptr<TSubsistema>> subsistemasDoPrograma();

// What the subsystems' start-up leaves running; owned by the server's logic
// and destroyed after the close steps: the modules in reverse order of
// creation, then the hooks and task creators are removed.
struct TComponentesServidor {
  TComponentesServidor() = default;
  ~TComponentesServidor();
  TComponentesServidor(const TComponentesServidor&) = delete;
  TComponentesServidor& operator=(const TComponentesServidor&) = delete;

  // The server program's folder (heartbeat, monitor and marker files).
  std::filesystem::path pasta;
  std::vector<std::unique_ptr<TSubsistema>> subsistemas;
  // Data modules and threads, destroyed in reverse order of creation.
  TModulos modulos;
  std::vector<TAcaoMenu> acoesMenu;
  // Stops the scheduler and waits for its thread (the close question's
  // answer); empty: none.
  std::function<void()> pararAgendador;
};

// The program entry's data modules, task kinds, hooks and menu actions of
// `subsistemas`, in their order.
std::unique_ptr<TComponentesServidor> criarModulosDados(
    std::vector<std::unique_ptr<TSubsistema>> subsistemas = subsistemasDoPrograma());

// Every subsystem's remote methods, then the registry is sealed: it is read
// only once the HTTP server starts.
void registrarMetodosServidor(TComponentesServidor& componentes, plat::datasnap::Registry& registro);

// [VORN] PossuiToken: whether a certificate of long validity is installed,
// and its hand-over to the send-cycle control. Long: still valid at `agora`
// and valid for more than 1000 whole days from its start to its end. The
// program's answer reads the office's store (plat::CertStore::ofProgram);
// files that do not open count as absent.
bool possuiCertificadoLongo(const plat::CertStore& loja, plat::TDateTime agora);
bool possuiCertificadoLongo(const std::filesystem::path& pastaPrograma);
void setPossuiToken(TComponentesServidor& componentes, bool possui);

// The scheduler thread, after the start-up lines reached the server log.
void iniciarAgendador(TComponentesServidor& componentes);

// The log display thread that fills `janela` (its calls reach the window on
// the main thread).
void iniciarThreadMensagens(TComponentesServidor& componentes, TJanelaLog& janela);

// "Executar agendamentos agora": an immediate send cycle.
void pedirEnvioImediato(TComponentesServidor& componentes);
