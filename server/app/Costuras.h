#pragma once
// Where the subsystems that arrive later plug into the server program. Each
// function is called once by the start-up or the shut-down, on the main
// thread, at the place its subsystem needs; until its subsystem lands it does
// nothing.
//
// Still to come (the start-up creates them here once they exist):
// - data modules: TDM, TfrmSelecionaGrupo, TDMESocial, TDMReinf, TDMSenhas,
//   TDMCadastroEmpresasDireruzi, TDMAtualizacoes, TDMDownloadPagGuias,
//   TDMInterligacoesEfqw, TDMFornecedores, TDMUsuarios, TDMFechamentoCofre;
// - the server-method classes TCadastroMetodos, TMensagemMetodos,
//   TTarefaMetodos, TLogMetodos (only handShake so far) and TLicencaMetodos,
//   and the web module's own pages;
// - the certificate store (possuiCertificadoLongo).

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace plat::datasnap {
class Registry;
}
namespace plat::http {
struct Request;
struct Response;
}  // namespace plat::http

class TJanelaLog;

// What the subsystems' start-up leaves running; owned by the server's logic
// and destroyed after the close steps.
struct TComponentesServidor {
  ~TComponentesServidor() {
    while (!modulos.empty()) modulos.pop_back();
  }
  // The server program's folder (heartbeat, monitor and marker files).
  std::filesystem::path pasta;
  // Data modules and threads, destroyed in reverse order of creation.
  std::vector<std::shared_ptr<void>> modulos;
  // Stops the scheduler and waits for its thread (the close question's
  // answer); empty: none.
  std::function<void()> pararAgendador;
};

// The data modules of the program entry, in their order.
std::unique_ptr<TComponentesServidor> criarModulosDados();

// The server-method classes of the REST interface, registered before the
// HTTP server starts.
void registrarMetodosServidor(plat::datasnap::Registry& registro);

// [VORN] PossuiToken: whether a certificate of long validity is installed,
// and its hand-over to the send-cycle control.
bool possuiCertificadoLongo();
void setPossuiToken(TComponentesServidor& componentes, bool possui);

// The scheduler thread, after the start-up lines reached the server log.
void iniciarAgendador(TComponentesServidor& componentes);

// The log display thread that fills `janela` (its calls reach the window on
// the main thread).
void iniciarThreadMensagens(TComponentesServidor& componentes, TJanelaLog& janela);

// "Executar agendamentos agora": an immediate send cycle.
void pedirEnvioImediato(TComponentesServidor& componentes);
