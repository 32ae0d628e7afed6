/*
 * Polls for a command file, claims it by a rename, checks its lines, runs one eSocial or EFD-Reinf
 * task and answers through the reply file. Commands and replies pass through the same temporary
 * file, so a command must be read and deleted before its first reply is written. The running task
 * calls back into pump(), which writes the heartbeat and reports a stop. Once `fechando` is set
 * nothing here clears it, and it ends both the task's waits and the command loop.
 */
#include "webservice/core/TfrmPrincipalWS.h"

#include <charconv>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/base/Utf8.h"
#include "platform/files/FileNames.h"
#include "platform/lock/NamedMutex.h"
#include "server/persistence/TDMMensagens.h"
#include "webservice/core/InteiroEstrito.h"
#include "webservice/core/TTarefaESocialController.h"
#include "webservice/core/TTarefaReinfController.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kIntervaloPulsoMs = 60000;
constexpr std::size_t kLimiteDepuracao = 900;

void remover(const fs::path& arquivo) { plat::removeFile(arquivo.string()); }

bool existe(const fs::path& arquivo) { return plat::fileExists(arquivo.string()); }

std::unique_ptr<TTarefaEnvioController> tarefaPadrao(bool eSocial) {
  if (eSocial) return std::make_unique<TTarefaESocialController>();
  return std::make_unique<TTarefaReinfController>();
}

}  // namespace

std::string textoDepuracaoComando(const std::string& texto) {
  // Each character of the command gives at least one of the line, so the
  // first kLimiteDepuracao + 1 characters decide everything that is shown:
  // a command of millions of lines costs no more than a short one.
  std::string linha = plat::utf8::substr(texto, 0, kLimiteDepuracao + 1);
  // Byte sizes are enough to tell whether substr dropped anything.
  const bool cortado = linha.size() < texto.size();
  // The pair goes first, or each CR LF would show as two separators. The line can also grow past
  // the limit here: 900 characters with one LF become 902, which the length test below then cuts.
  linha = plat::replaceAll(std::move(linha), "\r\n", " | ");
  linha = plat::replaceAll(std::move(linha), "\n", " | ");
  linha = plat::replaceAll(std::move(linha), "\r", " | ");
  if (cortado || plat::utf8::length(linha) > kLimiteDepuracao)
    linha = plat::utf8::substr(linha, 0, kLimiteDepuracao) + " ...";
  return "Recebido comando: " + linha;
}

int lerInteiroComando(const std::string& linha, int padrao) { return lerInteiroEstrito(linha).value_or(padrao); }

TfrmPrincipalWS::TfrmPrincipalWS(fs::path pastaPrograma, fs::path guarda, std::function<void()> carregarBanco,
                                 plat::Clock& relogio, const std::atomic<bool>& terminando)
    : arquivoGuarda(std::move(guarda)),
      fCarregarBanco(std::move(carregarBanco)),
      fRelogio(relogio),
      fTerminando(terminando),
      fFabrica(tarefaPadrao),
      arquivoRecepcao(pastaPrograma / kArquivoEnvioWS),
      arquivoTemp(pastaPrograma / "envio.ws2.tmp"),
      arquivoResposta(pastaPrograma / kArquivoRetornoWS) {}

TfrmPrincipalWS::~TfrmPrincipalWS() = default;

int64_t TfrmPrincipalWS::agoraMs() const { return plat::toMillis(fRelogio.now()); }

void TfrmPrincipalWS::logDebug(const std::string& mensagem) {
  if (fBancoPronto) {
    DMMensagens->inserirLogDebug(mensagem);
    return;
  }
  plat::ui::log(plat::ui::LogLevel::Info, mensagem);
}

void TfrmPrincipalWS::timerInicioTimer() {
  // The open lock is the guard; the file stays (see NamedMutex).
  plat::NamedMutex guarda(arquivoGuarda);
  if (!guarda.tryLock()) {
    logDebug("WebServiceVorn já está aberto.");
    return;
  }
  try {
    if (fCarregarBanco) fCarregarBanco();
    // Set only once the set-up has returned, so the error of a failed set-up goes to the program's
    // own log and not through DMMensagens.
    fBancoPronto = true;
  } catch (const std::exception& e) {
    ApplicationEvents1Exception(e.what());
    return;
  }
  bool continuar = true;
  while (continuar) {
    try {
      continuar = servirComando();
    } catch (const std::exception& e) {
      // A task's own errors are answered in executarTarefa; what arrives here is, for example, a
      // command file that could not be read or a reply that could not be written.
      ApplicationEvents1Exception(e.what());
      continuar = false;
    }
  }
}

bool TfrmPrincipalWS::servirComando() {
  fRelogio.sleep(100ms);
  if (pump()) return false;
  if (!existe(arquivoRecepcao)) return true;
  // The existence of this file is the test for a successful rename below, so a leftover from an
  // earlier turn would be taken for a new command.
  remover(arquivoTemp);
  // The server publishes by a rename; taking the file by a rename means it
  // is read whole or not at all. A failed rename is tried again next turn.
  std::error_code ec;
  fs::rename(arquivoRecepcao, arquivoTemp, ec);
  if (!existe(arquivoTemp)) return true;
  tsBuffer.loadFromFile(arquivoTemp);
  remover(arquivoTemp);
  logDebug(textoDepuracaoComando(tsBuffer.getText()));
  // Reading a very long command takes a while: a stop asked meanwhile is
  // honoured before any task starts.
  if (pump()) return false;

  const auto& linhas = tsBuffer.linhas();
  if (!linhas.empty() && plat::utf8::upper(plat::trim(linhas[0])) == "FECHAR") {
    // The pause inside gravarResposta keeps the reply in place for 500 ms before it is deleted
    // below.
    gravarResposta(std::string(kWSTerminado), true);
    remover(arquivoRecepcao);
    remover(arquivoTemp);
    remover(arquivoResposta);
    fechando = true;
    return false;
  }
  if (linhas.size() < 8) {
    gravarResposta(std::string(kWSErro) + "Comando WS inválido (esperadas 8 linhas, recebidas " +
                       std::to_string(linhas.size()) + ").",
                   true);
    fechando = true;
    return false;
  }
  gravarResposta(std::string(kWSProcessando), false);
  int n[7] = {};
  const std::string falha = verificarComando(linhas, n);
  if (!falha.empty()) {
    gravarResposta(falha, true);
    fechando = true;
    return false;
  }
  gravarResposta(std::string(kWSProcessando), false);
  executarTarefa(linhas[0] == "DPQW", n[0], n[1], n[2], n[3], n[4], n[5], n[6]);
  // A task that failed leaves `fechando` false and the next command is served; a heartbeat that
  // failed during the task has set it, and the loop ends.
  return !fechando;
}

std::string TfrmPrincipalWS::verificarComando(const std::vector<std::string>& linhas, int (&n)[7]) const {
  // The defaults lie outside the ranges tested below (0 for the first five numbers, -1 for the
  // last two, where 0 is valid), so an unreadable line fails its own test. With "x" as the seventh
  // line, n[5] is -1 and the reply names the Envio code.
  for (int i = 0; i < 7; ++i) n[i] = lerInteiroComando(linhas[i + 1], i < 5 ? 0 : -1);
  const std::string erro(kWSErro);
  // Compared exactly, without the trimming and upper-casing that "FECHAR" gets.
  if (linhas[0] != "DPQW" && linhas[0] != "EFQW") return erro + "Erro na chamada do WS, sistema inválido.";
  if (n[0] <= 0) return erro + "ID do Agendamento é inválido.";
  if (n[1] <= 0) return erro + "ID da tarefa é inválido.";
  if (n[2] <= 0) return erro + "ID do Histórico é inválido.";
  if (n[3] < 1 || n[3] > 999) return erro + "Código da empresa é inválido.";
  if (n[4] <= 0) return erro + "Código Registro Inicialização é inválido.";
  if (n[5] < 0 || n[5] > 9) return erro + "Código do Envio é inválido.";
  if (n[6] < 0 || n[6] > 9) return erro + "Código dos Eventos Iniciais é inválido.";
  return {};
}

void TfrmPrincipalWS::executarTarefa(bool eSocial, int idAgendamento, int idTarefa, int idHistoricoAgendamento,
                                     int codigoEmpresa, int inicializacaoCodReg, int inicializacaoEnvio,
                                     int inicializacaoEventosIniciais) {
  // The heartbeat counts from here.
  fProcessando = true;
  fProximoPulsoMs = agoraMs() + kIntervaloPulsoMs;
  try {
    // Created inside the try, so an error while building the task is answered like one from
    // running it.
    auto tarefa = fFabrica(eSocial);
    tarefa->setIdHistoricoAgendamento(idHistoricoAgendamento);
    tarefa->setIdAgendamento(idAgendamento);
    tarefa->setIdTarefa(idTarefa);
    tarefa->setCodigoEmpresa(codigoEmpresa);
    tarefa->setInicializacao(inicializacaoCodReg, inicializacaoEnvio, inicializacaoEventosIniciais);
    tarefa->setRelogio(fRelogio);
    // The heartbeat depends on this: while Executar runs, it is written only when the task calls
    // its pump.
    tarefa->setPump([this] { return pump(); });
    tarefa->Executar();
  } catch (const std::exception& e) {
    // Cleared before the final reply, so that no later pump can write the processing text over it.
    fProcessando = false;
    const std::string mensagem = e.what();
    gravarResposta(std::string(kWSErro) + "Erro em WebServiceVorn:" + mensagem, true);
    DMMensagens->inserirMsgErro("Erro em WebServiceVorn:" + mensagem, "WS", "");
    return;
  }
  fProcessando = false;
  gravarResposta(std::string(kWSTerminado), true);
}

void TfrmPrincipalWS::gravarResposta(const std::string& texto, bool pausa) {
  {
    // The lock covers the shared buffer and the whole delete, write and rename sequence; the debug
    // line and the pause come after its release.
    std::lock_guard trava(controleMensagem);
    remover(arquivoResposta);
    // The reply appears by a rename: the server never reads half of it.
    tsBufferResposta.setText(texto);
    tsBufferResposta.saveToFile(arquivoTemp);
    fs::rename(arquivoTemp, arquivoResposta);
    tsBufferResposta.setText({});
  }
  logDebug(texto);
  if (pausa) fRelogio.sleep(500ms);
}

bool TfrmPrincipalWS::pump() {
  if (fProcessando && agoraMs() >= fProximoPulsoMs) {
    // Ticks missed during a long step come as one, as a window timer's do.
    while (fProximoPulsoMs <= agoraMs()) fProximoPulsoMs += kIntervaloPulsoMs;
    try {
      timerProcessandoTimer();
    } catch (const std::exception& e) {
      // This sets `fechando`, so the return below already tells the running task to stop.
      ApplicationEvents1Exception(e.what());
    }
  }
  return fechando || fTerminando.load();
}

// The pause holds up the running task too, as it shares this thread.
void TfrmPrincipalWS::timerProcessandoTimer() { gravarResposta(std::string(kWSProcessando), true); }

void TfrmPrincipalWS::ApplicationEvents1Exception(const std::string& mensagem) {
  // The flags are set before the log call, so the program is already closing if that call throws.
  fechando = true;
  fProcessando = false;
  logDebug("Erro capturado no WS:" + mensagem);
}
