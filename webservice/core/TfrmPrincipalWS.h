#pragma once
// The life of WebServiceVorn: the single-instance guard, the database
// set-up, and the command loop that serves the server's commands one after
// another through three files in the program's folder (the server's side
// and the bytes: server/tasks/government/CHANNEL.md).
//
// The loop runs on main's thread under a timer window's names: its body is
// timerInicioTimer, the heartbeat timerProcessandoTimer, and the handler of
// an error no one else caught ApplicationEvents1Exception.
// Everything runs on one thread; the only other thread is the signal
// watcher, which sets the terminating flag.
//
// Waiting: every wait (the loop's turns, the send tasks' own waits) calls
// pump(), which stands in for the window's message processing: it writes
// the heartbeat "WS_PROCESSANDO_WS" every 60 s counted from the start of a
// task, only while a task runs, and answers whether the program must stop.
// Time (the pauses and the heartbeat's moments) is the given clock's.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/tasks/government/CanalWS.h"

namespace plat {
class Clock;
}
class TTarefaEnvioController;

class TfrmPrincipalWS {
 public:
  // The send task of a command: eSocial when the flag is set, EFD-Reinf
  // otherwise. Owned by the caller.
  using FabricaTarefaEnvio = std::function<std::unique_ptr<TTarefaEnvioController>(bool eSocial)>;

  // `pastaPrograma`: the folder of the channel files (the program's own).
  // `arquivoGuarda`: the single-instance guard file. `carregarBanco`: the
  // database set-up (TDMRecursosDB::carregarParametrosConexao), run once the
  // guard is taken. `terminando`: raised by the signal watcher; it must
  // outlive this object, as must `relogio`.
  TfrmPrincipalWS(std::filesystem::path pastaPrograma, std::filesystem::path arquivoGuarda,
                  std::function<void()> carregarBanco, plat::Clock& relogio, const std::atomic<bool>& terminando);
  ~TfrmPrincipalWS();
  TfrmPrincipalWS(const TfrmPrincipalWS&) = delete;
  TfrmPrincipalWS& operator=(const TfrmPrincipalWS&) = delete;

  // Replaces the send tasks' factory (tests give stand-ins); by default the
  // eSocial and EFD-Reinf send tasks.
  void setFabrica(FabricaTarefaEnvio fabrica) { fFabrica = std::move(fabrica); }

  // The program's whole life: takes the guard (another instance holding it:
  // the debug line "WebServiceVorn já está aberto." and return, no channel
  // file touched), sets the database up (an error: handled as below), then
  // serves commands until "FECHAR", an invalid command, an unhandled error
  // or the terminating flag. Returns when the program must end; the guard
  // is released on every way out.
  void timerInicioTimer();

  // Runs one send task for the command's numbers and answers
  // "WS_TERMINADO_WS", or on its error "WS_ERRO_WSErro em WebServiceVorn:" +
  // message plus a user error message "Erro em WebServiceVorn:" + message
  // titled "WS". The heartbeat runs meanwhile.
  void executarTarefa(bool eSocial, int idAgendamento, int idTarefa, int idHistoricoAgendamento, int codigoEmpresa,
                      int inicializacaoCodReg, int inicializacaoEnvio, int inicializacaoEventosIniciais);

  // The only writer of the reply file: under controleMensagem the old reply
  // is deleted, the new one (Windows-1252, each line + CR LF) written to the
  // temporary file and renamed to the reply file; then the debug line of
  // the reply and, with `pausa`, a 500-ms pause. A failed step throws
  // (plat::Exception or std::filesystem::filesystem_error).
  void gravarResposta(const std::string& texto, bool pausa);

  // Message processing: the heartbeat when it is due. True when the program
  // must stop (terminating flag, or fechando). Errors of the heartbeat go to
  // ApplicationEvents1Exception, never to the caller.
  bool pump();

  // One heartbeat: "WS_PROCESSANDO_WS" with the pause.
  void timerProcessandoTimer();

  // An error no one else handled: the program stops serving and closes
  // (debug line "Erro capturado no WS:" + message).
  void ApplicationEvents1Exception(const std::string& mensagem);

  bool getFechando() const { return fechando; }

  const std::filesystem::path& getArquivoRecepcao() const { return arquivoRecepcao; }
  const std::filesystem::path& getArquivoTemp() const { return arquivoTemp; }
  const std::filesystem::path& getArquivoResposta() const { return arquivoResposta; }

 private:
  // One turn of the command loop; false when the loop must end.
  bool servirComando();
  // Checks a command of eight or more lines: the reply of its first failed
  // line, or empty when every line passes.
  std::string verificarComando(const std::vector<std::string>& linhas, int (&numeros)[7]) const;
  // A debug line through the message service once the database is set up;
  // before that, or when it cannot be written, to the program's own log.
  void logDebug(const std::string& mensagem);
  int64_t agoraMs() const;

  std::filesystem::path arquivoGuarda;
  std::function<void()> fCarregarBanco;
  plat::Clock& fRelogio;
  const std::atomic<bool>& fTerminando;
  FabricaTarefaEnvio fFabrica;

  TListaTextoWS tsBuffer;
  TListaTextoWS tsBufferResposta;
  std::filesystem::path arquivoRecepcao;
  std::filesystem::path arquivoTemp;
  std::filesystem::path arquivoResposta;
  std::mutex controleMensagem;
  bool fechando = false;
  bool fBancoPronto = false;
  // timerProcessando: enabled while a task runs; the moment of its next tick.
  bool fProcessando = false;
  int64_t fProximoPulsoMs = 0;
};

// "Recebido comando: " + the command's text with its line breaks shown as
// " | ", cut to 900 characters + " ..." when longer.
std::string textoDepuracaoComando(const std::string& texto);

// A command line as a number: an optional sign and decimal digits that fit
// in 32 bits; `padrao` for anything else.
int lerInteiroComando(const std::string& linha, int padrao);
