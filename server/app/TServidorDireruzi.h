#pragma once
// The server program's logic behind its main window: the ordered start-up
// (single instance, conf.ini, companion programs, network guard, database
// server, connection, database creation or migration, HTTP server, version
// thread, monitor, scheduler, log display, heartbeat, version file) and the
// orderly shut-down. The window (TVisaoPrincipal) only shows what this class
// decides, so tests drive it without a display.
//
// Used on the main thread only, except getRegistro/getSessoes, which the
// HTTP server's threads read.

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"

class TVisaoPrincipal;
class TColetorAnalise;
class TThreadControleExecucoesEmRede;
class TThreadControleVersao;
class TVigiaBanco;
class TDMRecursosDB;
struct TAcaoMenu;
struct TComponentesServidor;
class TSubsistema;
class TWM;

namespace plat {
class NamedMutex;
}
namespace plat::http {
class Server;
}
namespace plat::datasnap {
class Registry;
class SessionManager;
class RestDispatcher;
}  // namespace plat::datasnap

// Settings of the server program that are not the database's: conf.ini
// beside the program.
struct TConfiguracaoServidor {
  std::filesystem::path pastaTravas = "/run/lock/vorn";  // [VORN] PastaTravas
  std::string enderecoBroadcast = "255.255.255.255";     // [VORN] EnderecoBroadcast
  int portaBroadcast = 25000;                            // [VORN] PortaBroadcast
  std::string enderecoEscuta = "0.0.0.0";                // [VORN] EnderecoEscuta (HTTP)
  bool verificarSessoes = true;                          // [VORN] VerificarSessoes
  std::string enderecoHistoricoVersoes;                  // [VORN] EnderecoHistoricoVersoes
  std::string enderecoAnalise;                           // [VORN] EnderecoAnalise
  std::vector<std::string> comandoServicoMonitoramento;  // [MIQW] ComandoIniciarServico
  int esperaRedeMs = 5000;                               // the guard's start window
  // The private database cluster's folder, named when the database does not
  // answer (run.sh gives it as VORN_PG_CLUSTER); empty: the address alone.
  std::string pastaCluster;
  // The HTTP server's limits; 0 keeps the server's own default.
  int threadsHttp = 0;          // [VORN] ThreadsHttp (default 40)
  int tempoCabecalhoHttp = 0;   // [VORN] TempoCabecalhoHttp, seconds (default 5)
  int tempoLeituraHttp = 0;     // [VORN] TempoLeituraHttp, seconds (default 5)
  int tempoOciosoHttp = 0;      // [VORN] TempoOciosoHttp, seconds (default 30)
  int conexoesPorEndereco = 0;  // [VORN] ConexoesPorEndereco (default 128)
  int conexoesHttp = 0;         // [VORN] ConexoesHttp (default: the open-file limit less a reserve)

  // Reads the keys present in `confIni` (a missing file changes nothing).
  static TConfiguracaoServidor ler(const std::filesystem::path& confIni);
};

class TServidorDireruzi {
 public:
  // With the program's subsystems (subsistemasDoPrograma), or with
  // `subsistemas`, whose modules, hooks and menu entries are made now.
  TServidorDireruzi(TVisaoPrincipal& visao, TDMRecursosDB& recursos, std::filesystem::path pastaExecutavel);
  TServidorDireruzi(TVisaoPrincipal& visao, TDMRecursosDB& recursos, std::filesystem::path pastaExecutavel,
                    std::vector<std::unique_ptr<TSubsistema>> subsistemas);
  ~TServidorDireruzi();
  TServidorDireruzi(const TServidorDireruzi&) = delete;
  TServidorDireruzi& operator=(const TServidorDireruzi&) = delete;

  // The texts the window shows from its construction on.
  void inicializarJanela();
  // The start-up sequence, run once from the window's start-up timer.
  // Anything it cannot handle itself goes to tratarExcecao.
  void iniciar();

  // Unhandled exception of the main thread: the error "Erro capturado:" +
  // text titled "Erro Inesperado" (the log sink when the database cannot take
  // it), then the end of the program without the close steps, with `codigo`
  // as its exit status (CodigosSaida.h).
  void tratarExcecao(const std::string& mensagem, int codigo = 1);

  // True once the program asked to end on its own (a refused or failed start,
  // an unexpected error): the window then closes without the question and
  // without the close steps, which belong to a server that got going and would
  // otherwise delete the files and end the programs of the instance that runs.
  bool encerrandoSemFechar() const { return fEncerrandoSemFechar; }
  // The program's exit status: 0 after an orderly close, else the reason the
  // start ended (CodigosSaida.h).
  int codigoSaida() const { return fCodigoSaida; }

  // The close question; false keeps the window open. At the end of the
  // session (a TERM or INT from the system) and after encerrarSemPergunta
  // nothing is asked.
  bool podeFechar(bool fimSessao);
  // The end a subsystem's window asks for once it has started a program that
  // needs the server gone (encerrarServidor, which the server installs while
  // it lives): the orderly close, requested at once, without the question.
  void encerrarSemPergunta();
  // The close steps, once the window may close. At an ordinary close an
  // error ending the sessions or stopping the HTTP server is thrown again
  // (plat::Exception, its message) and the later steps are skipped: the
  // window's handler records it as "Erro Inesperado" and ends the program.
  // At the end of the session (podeFechar(true)) such errors are ignored.
  void fechar();

  // "Executar agendamentos agora": an immediate send cycle.
  void executarAgendamentosAgora();
  // Heartbeat timer.
  void pulso();
  // Monitoring-service timer.
  void verificarServicoMonitoramento();

  // Start-up lines: a grid row and a line kept for the server log.
  void adicionarMensagemInicial(const std::string& texto);
  void gravarMensagensIniciaisLog();

  bool getMostrarMensagensDebug() const { return fMostrarMensagensDebug; }
  void setMostrarMensagensDebug(bool v) { fMostrarMensagensDebug = v; }
  bool online() const { return fOnline; }
  int portaHttp() const;
  const std::vector<std::string>& getListaAplicativosAuxiliares() const { return fListaAplicativosAuxiliares; }
  const std::filesystem::path& getPastaExecutavel() const { return fPasta; }
  TConfiguracaoServidor& configuracao() { return fConfiguracao; }
  // The subsystems' menu entries, for the main window.
  const std::vector<TAcaoMenu>& acoesMenu() const;

 private:
  bool verificarPastaTemporaria();
  bool verificarInstanciaUnica();
  // conf.ini's [VORN] Port, read only; throws the user's message when the
  // file or the key is missing, or when Port or PortaBroadcast is no port
  // (a number from 1 to 65535).
  std::string verificarConfiguracaoPorta() const;
  void lerConfiguracaoPorta();
  // Ends the start with the configuration's status, and says which file and
  // key to fix.
  void tratarExcecaoConfiguracao(const std::exception& erro);
  bool verificarAplicativosAuxiliares();
  void encerrarAplicativosAuxiliares();
  bool verificarDireruziesNaRede();
  bool iniciarBancoEServidor();
  void iniciarDireruzi();
  void pararDireruzi(bool fimSessao);
  void iniciarMonitor();
  void gravarVersaoParaSistemas();
  void gravarDataHoraInicio(const std::string& texto);
  void encerrarClientes();
  void encerrarPrograma(int codigo);
  // A warning line of the server log; when it cannot be written there it goes
  // to the program's log, unless `semCopia`.
  void gravarAviso(const std::string& texto, bool semCopia = false);
  std::string agoraTexto() const;

  TVisaoPrincipal& fVisao;
  TDMRecursosDB& fRecursos;
  std::filesystem::path fPasta;
  bool fPulsoAvisado = false;  // a failed heartbeat was already reported
  TConfiguracaoServidor fConfiguracao;
  int fPortaHttp = 0;
  bool fOnline = false;
  bool fMostrarMensagensDebug = false;
  bool fIniciouAgendador = false;
  bool fFechado = false;
  bool fEncerrandoSemFechar = false;
  bool fFecharSemPergunta = false;
  bool fFimSessao = false;  // the last podeFechar was the end of the session
  int fCodigoSaida = 0;
  std::vector<std::string> fMensagensIniciaisLog;
  std::vector<std::string> fListaAplicativosAuxiliares;
  std::unique_ptr<TColetorAnalise> fAnalise;
  std::unique_ptr<plat::NamedMutex> fHandleMutex;
  std::unique_ptr<TThreadControleExecucoesEmRede> thControleExecucaoRede;
  std::unique_ptr<TThreadControleVersao> fThreadVersao;
  std::unique_ptr<TVigiaBanco> fVigiaBanco;
  std::unique_ptr<plat::datasnap::Registry> fRegistro;
  std::unique_ptr<plat::datasnap::SessionManager> fSessoes;
  std::unique_ptr<plat::datasnap::RestDispatcher> fDespachante;
  // Declared after what it serves and before the server, so the server stops
  // before the module goes.
  std::unique_ptr<TWM> fWM;
  std::unique_ptr<plat::http::Server> FServer;
  std::unique_ptr<TComponentesServidor> fComponentes;
};
