/*
 * Sends commands to a separate program through three files in one folder and waits for its
 * replies. Executar cleans the channel, checks the folders and calls processarGrupo, whose
 * overrides call executarWS per company; that builds the command and hands it to enviarParaWS.
 * There the program is started if needed, the command is written under a temporary name and
 * renamed into place, and the reply is claimed by a rename and sorted by the marker it holds. The
 * process-wide mutex covers the changes to the files but not the wait between polls, so another
 * thread can publish a close command meanwhile.
 */
#include "server/tasks/government/TTarefaWSController.h"

#include <memory>
#include <mutex>
#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Utf8.h"
#include "platform/paths/PlainName.h"
#include "platform/process/ProgramLauncher.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/tarefas/Processos.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/TAssinadorXML.h"

namespace fs = std::filesystem;

namespace {

// The channel's files are the same for every bridge of the process.
std::mutex canalWS;

// Five starts with four one-second checks each give the program about 20 seconds to appear.
constexpr int kTentativasInicio = 5;
constexpr int kVerificacoesPorTentativa = 4;
constexpr int kJanela = 1200;             // polls after a publication (~2 min)
constexpr int kJanelaProcessando = 2400;  // polls after a heartbeat (~4 min)
// Polls added to the window when a claimed reply cannot be read, about 10 seconds.
constexpr int kAcrescimoFalhaLeitura = 100;
constexpr int kTentativasJanela = 3;
constexpr int64_t kLimiteAbsolutoMs = 45LL * 60 * 1000;
constexpr int64_t kIntervaloAvisoProcessandoMs = 2LL * 60 * 1000;
constexpr int64_t kIntervaloAvisoSemMarcadorMs = 15LL * 1000;
constexpr int64_t kUmDiaMs = 24LL * 60 * 60 * 1000;

// Whole minutes as the messages show them: elapsed minutes + 0.5, truncated.
std::string minutos(int64_t decorridoMs) { return std::to_string((decorridoMs + 30000) / 60000); }

// A missing file is no error, and one that cannot be deleted is passed over without a message, so
// cleaning does not stop a run.
void remover(const fs::path& arquivo) {
  std::error_code ec;
  fs::remove(arquivo, ec);
}

bool existe(const fs::path& arquivo) {
  std::error_code ec;
  return fs::exists(arquivo, ec);
}

}  // namespace

// The file paths are built from the member pastaCanal, because the parameter may already be moved
// from. This needs the header to declare pastaCanal before them, as members are initialised in
// declaration order.
TTarefaWSController::TTarefaWSController(fs::path pasta, std::string programa)
    : pastaCanal(pasta.empty() ? getPastaProgramaServidor() : std::move(pasta)),
      nomePrograma(std::move(programa)),
      arquivoEnvio(pastaCanal / kArquivoEnvioWS),
      arquivoTemp(pastaCanal / kArquivoTempWS),
      arquivoRetorno(pastaCanal / kArquivoRetornoWS) {}

TTarefaWSController::~TTarefaWSController() = default;

void TTarefaWSController::erroUsuario(const std::string& mensagem) { postarErro(mensagem); }

void TTarefaWSController::aviso(const std::string& mensagem) { DMMensagens->inserirLogAviso(mensagem); }

void TTarefaWSController::debug(const std::string& mensagem) { DMMensagens->inserirLogDebug(mensagem); }

void TTarefaWSController::pausa(int milissegundos) { getRelogio().sleep(std::chrono::milliseconds(milissegundos)); }

// The caller must hold canalWS. Taking the lock here would block forever, since a std::mutex
// cannot be locked twice by one thread.
void TTarefaWSController::removerArquivosCanal() {
  remover(arquivoEnvio);
  remover(arquivoTemp);
  remover(arquivoRetorno);
}

void TTarefaWSController::limparCanal() {
  std::lock_guard trava(canalWS);
  removerArquivosCanal();
}

bool TTarefaWSController::certificadoValido(const std::string& cnpj) {
  const auto assinador = pastaCertificados.empty()
                             ? std::make_unique<TAssinadorXML>()
                             : std::make_unique<TAssinadorXML>(plat::CertStore(pastaCertificados));
  return assinador->selecionarCertificadoPeloCNPJ(cnpj);
}

std::string TTarefaWSController::pastaMotor(const std::string& pastaWindows) {
  const std::string local = caminhoLocalDesktop(pastaWindows).string();
  // An empty path must stay empty: with the slash added, an unmapped drive would turn into "/",
  // the root of the file system.
  if (local.empty() || local.back() == '/') return local;
  return local + "/";
}

bool TTarefaWSController::arquivoExiste(const std::string& arquivoWindows) {
  const fs::path local = caminhoLocalDesktop(arquivoWindows);
  std::error_code ec;
  return !local.empty() && fs::is_regular_file(local, ec);
}

bool TTarefaWSController::sinalCicloWS() const {
  return DMAgendamento != nullptr &&
         (DMAgendamento->getAbortarEsperaRetornoWS() || DMAgendamento->getSolicitarInterrupcaoEnvioWS());
}

bool TTarefaWSController::deveProcessarEmpresa(int codigoEmpresa) const {
  // 0 in fEmpresaEnviar stands for all companies.
  return fEmpresaEnviar == 0 || fEmpresaEnviar == codigoEmpresa;
}

void TTarefaWSController::processarGrupo(const std::string& pastaGrupo) { (void)pastaGrupo; }

std::string TTarefaWSController::getLinhasInicializacao() { return {}; }

void TTarefaWSController::Executar() {
  // A close command or reply left from before (the program died, a cycle was
  // given up) must not reach the program this run starts.
  limparCanal();
  // Becomes true only after the success row is written, so an error raised by that very call still
  // leads to the error row below.
  bool concluido = false;
  try {
    const std::string sigla = getSistema().getSigla();
    const std::string pastaSistemas = getPastaSistemas();
    // The base comes from the client: only one plain folder name may become
    // part of a path.
    fs::path localGrupo;
    std::string pastaGrupo;
    if (plat::isPlainName(getBase())) {
      pastaGrupo = pastaSistemas + sigla + "\\" + getBase() + "\\";
      localGrupo = caminhoLocalDesktop(pastaGrupo);
    }
    std::error_code ec;
    // localGrupo stays empty when the base is refused, so a refused name and a missing folder end
    // in the same message.
    if (localGrupo.empty() || !fs::is_directory(localGrupo, ec)) {
      erroUsuario("Não foi possível encontrar o Grupo de trabalho para WS: '" + getBase() + "'");
    } else {
      const std::string programa = pastaSistemas + sigla + "\\SISTEMA\\" + sigla + ".EXE";
      const fs::path localPrograma = caminhoLocalDesktop(programa);
      if (localPrograma.empty() || !fs::is_regular_file(localPrograma, ec)) {
        erroUsuario("Não foi possível encontrar o sistema '" + plat::utf8::upper(sigla) +
                    "' no caminho indicado nas configurações.\r\nCaminho selecionado: '" + pastaSistemas + sigla +
                    "\\'");
      } else {
        // Cleared before each walk. An override can report an error through this flag without
        // raising, and the row then ends in error.
        grupoComErro = false;
        processarGrupo(pastaGrupo);
        if (!grupoComErro) {
          atualizarStatusTarefaEmpresa(-1, tseFinalizadaSucesso);
          concluido = true;
        }
      }
    }
  } catch (const std::exception& e) {
    erroUsuario(std::string("TTarefaWSController::executar. ") + e.what());
  }
  // A run that ended early still ends its row, or a later run-now would take
  // the schedule for running.
  if (!concluido) {
    try {
      atualizarStatusTarefaEmpresa(-1, tseFinalizadaErro);
    } catch (const std::exception& e) {
      erroUsuario(std::string("TTarefaWSController::executar. ") + e.what());
    }
  }
}

void TTarefaWSController::executarWS(int codigoEmpresa) {
  const std::string codigo = std::to_string(codigoEmpresa);
  // The program gets plain lines without labels, so their order must not change. With system "X",
  // schedule 7, task 12, history 90 and company 3, this part is "X\n7\n12\n90\n3\n", and the
  // derived class adds its three lines.
  const std::string comando = getSistema().getSigla() + "\n" + std::to_string(getIdAgendamento()) + "\n" +
                              std::to_string(getId()) + "\n" + std::to_string(getIdHistoricoAgendamento()) + "\n" +
                              codigo + "\n" + getLinhasInicializacao();
  const std::string tarefa = " tarefaId=" + std::to_string(getId());
  debug("TTarefaWSController::executarWS - INICIO empresa=" + codigo + tarefa);
  debug("TTarefaWSController::executarWS - 1 empresa=" + codigo + tarefa);
  // A local object holds the flag, so its destructor lowers it whether enviarParaWS returns or
  // raises.
  struct FlagWS {
    FlagWS() { DMMensagens->setWSAtivo(true); }
    ~FlagWS() { DMMensagens->setWSAtivo(false); }
  } flag;
  enviarParaWS(comando);
  debug("TTarefaWSController::executarWS - 2 retorno de enviarParaWS");
}

bool TTarefaWSController::gravarArquivoEnvioWS(const std::string& comando) {
  try {
    std::lock_guard trava(canalWS);
    debug("TTarefaWSController::gravarArquivoEnvioWS - limpando arquivos de controle WS.");
    // An old reply must be gone before the new command appears, or the first poll could take it
    // for the answer to this send.
    removerArquivosCanal();
    tsBuffer.setText(comando);
    debug("TTarefaWSController::gravarArquivoEnvioWS - gravando comando em arquivo temporario.");
    tsBuffer.saveToFile(arquivoTemp);
    pausa(100);
    debug("TTarefaWSController::gravarArquivoEnvioWS - publicando comando (rename tmp -> envio).");
    std::error_code ec;
    // Renaming inside one folder shows the command under its final name only when it is complete.
    // Writing straight to that name could let the program read half a command.
    fs::rename(arquivoTemp, arquivoEnvio, ec);
    if (ec) {
      erroUsuario("Falha ao publicar comando WS (rename tmp -> envio). Verifique permissoes, antivirus ou lock em: " +
                  arquivoEnvio.string());
      return false;
    }
    pausa(100);
    return true;
  } catch (const std::exception& e) {
    // Leaving the try block has already released the lock, so posting this message does not hold
    // up other users of the channel.
    erroUsuario(std::string("Falha preparando arquivo de comando para WebServiceVorn: ") + e.what());
    return false;
  }
}

void TTarefaWSController::enviarComandoFechar() {
  std::lock_guard trava(canalWS);
  // This also deletes a command the program has not taken yet: the close command replaces it
  // rather than joining it.
  removerArquivosCanal();
  try {
    tsBuffer.setText(kComandoFecharWS);
    tsBuffer.saveToFile(arquivoTemp);
  } catch (const std::exception& e) {
    aviso(std::string("enviarComandoFechar: nao foi possivel gravar FECHAR em temporario: ") + e.what());
    return;
  }
  std::error_code ec;
  fs::rename(arquivoTemp, arquivoEnvio, ec);
  if (ec) aviso("enviarComandoFechar: rename temporario -> envio falhou; WebServiceVorn pode nao receber FECHAR.");
}

bool TTarefaWSController::programaEmExecucao() const { return retornarPIDdoProcesso(nomePrograma) > 0; }

bool TTarefaWSController::iniciarProgramaWS() {
  for (int tentativa = 1; tentativa <= kTentativasInicio; ++tentativa) {
    try {
      plat::SpawnOptions opcoes;
      opcoes.argv = {(pastaCanal / nomePrograma).string()};
      opcoes.workingDirectory = pastaCanal;
      opcoes.output = plat::ChildOutput::Discard;
      // It outlives this call and the task; it is reaped once it ends.
      plat::ProgramLauncher::start(opcoes).detach();
    } catch (const plat::SpawnError& e) {
      debug("Erro tentando abrir o WebServiceVorn: " + std::to_string(e.code()) + " (tentativa " +
            std::to_string(tentativa) + "/" + std::to_string(kTentativasInicio) + ")");
    }
    // The checks follow a failed start as well, so each attempt waits up to four seconds before
    // the next one. They look for the program by name, so a copy started by someone else also
    // counts.
    for (int verificacao = 0; verificacao < kVerificacoesPorTentativa; ++verificacao) {
      pausa(1000);
      if (programaEmExecucao()) {
        debug("WebServiceVorn iniciado com sucesso (tentativa " + std::to_string(tentativa) + ").");
        return true;
      }
    }
  }
  return false;
}

TTarefaWSController::Retorno TTarefaWSController::reivindicarRetorno() {
  std::lock_guard trava(canalWS);
  if (!existe(arquivoRetorno)) return Retorno::Nenhum;
  // Renaming claims the reply: the program never rewrites a claimed file.
  std::error_code ec;
  // The error code is not looked at; whether the temporary file exists after the pause decides.
  // The name used for outgoing commands can serve here because the lock keeps a publication from
  // writing it at the same time.
  fs::rename(arquivoRetorno, arquivoTemp, ec);
  pausa(100);
  if (!existe(arquivoTemp)) return Retorno::Nenhum;
  try {
    tsBuffer.loadFromFile(arquivoTemp);
    // This form of remove raises on failure, so a reply that was loaded but could not be deleted
    // also counts as Falhou.
    fs::remove(arquivoTemp);
  } catch (const std::exception&) {
    return Retorno::Falhou;
  }
  return Retorno::Lido;
}

// The wait ends on an interruption, the absolute limit, the third expired window, a failed restart
// or publication, or a reply marked finished or error. The caller gets no result: the outcome is
// only in the messages and the log.
void TTarefaWSController::enviarParaWS(const std::string& comando) {
  debug("TTarefaWSController::enviarParaWS - preparando envio para WS.");
  if (!programaEmExecucao() && !iniciarProgramaWS()) {
    erroUsuario("WebServiceVorn nao iniciou no tempo esperado. Verifique permissao/antivirus e arquivos de controle "
                "(envio.ws.* / retorno.ws.*).");
    return;
  }
  // Finds a program that was seen running but has ended since, before a command is published for
  // it.
  if (!programaEmExecucao()) {
    erroUsuario("WebServiceVorn não está em execução.");
    return;
  }
  if (!gravarArquivoEnvioWS(comando)) return;

  plat::Clock& relogio = getRelogio();
  const int64_t inicio = plat::toMillis(relogio.now());
  int janela = kJanela;
  int tentativa = 0;
  int64_t ultimoAvisoProcessando = inicio;
  // Set one day back so that the first reply without a marker is logged at once. The heartbeat
  // time above starts at inicio instead, so its first warning comes after two minutes at the
  // earliest.
  int64_t ultimoAvisoSemMarcador = inicio - kUmDiaMs;
  debug("TTarefaWSController::enviarParaWS - inicio espera retorno (timeout absoluto 45 min).");

  for (;;) {
    pausa(100);
    if (DMAgendamento != nullptr &&
        (DMAgendamento->getAbortarEsperaRetornoWS() || DMAgendamento->getSolicitarInterrupcaoEnvioWS())) {
      // The send-cycle control publishes the close command itself.
      aviso("enviarParaWS: fim da espera por interrupcao do ciclo eSocial/Reinf (ou recuperacao por timeout de "
            "interrupcao).");
      return;
    }
    int64_t agora = plat::toMillis(relogio.now());
    // inicio is never moved, so neither heartbeats nor a repeated command extend this limit.
    if (agora - inicio > kLimiteAbsolutoMs) {
      erroUsuario(
          "Timeout absoluto (45 min) aguardando retorno do WebServiceVorn. Verifique se WebServiceVorn.exe responde e "
          "se retorno.ws.txt é atualizado.");
      aviso("enviarParaWS: interrompido por timeout absoluto após " + minutos(agora - inicio) + " minutos.");
      return;
    }
    // Each poll uses up one unit: 1200 polls of 100 ms are about 120 seconds. The poll that
    // reaches 0 goes to the timeout branch without looking for a reply.
    if (janela > 0) --janela;
    if (janela == 0) {
      ++tentativa;
      debug("enviarParaWS: limite relativo (sem retorno válido a tempo). Minutos desde inicio: " +
            minutos(agora - inicio) + " | retorno existe=" + (existe(arquivoRetorno) ? "1" : "0") +
            " | tentativaRelativa=" + std::to_string(tentativa) + "/" + std::to_string(kTentativasJanela));
      // The first two expired windows repeat the command and the third gives up. A program that
      // never answers therefore costs about 3 x 120 seconds, plus the pauses and restarts between
      // them.
      if (tentativa >= kTentativasJanela) {
        aviso("enviarParaWS: esgotaram-se " + std::to_string(kTentativasJanela) +
              " janelas de ~2 min sem retorno valido. Enviando FECHAR e cancelando este envio para o ciclo continuar "
              "(proxima empresa).");
        erroUsuario("Erro de comunicacao com o WebServiceVorn. Esgotado o tempo limite de processamento apos " +
                    std::to_string(kTentativasJanela) + " tentativas de ~2 minutos sem resposta valida.");
        enviarComandoFechar();
        return;
      }
      aviso("enviarParaWS: janela relativa (~2 min) sem retorno valido. Tentativa " + std::to_string(tentativa) + "/" +
            std::to_string(kTentativasJanela) +
            ". Enviando FECHAR ao WebServiceVorn; em seguida republica-se o mesmo comando.");
      enviarComandoFechar();
      // Three seconds for the close command to take effect before the test whether the program
      // must be started again.
      for (int i = 0; i < 30; ++i) pausa(100);
      if (!programaEmExecucao() && !iniciarProgramaWS()) {
        erroUsuario(
            "WebServiceVorn nao voltou apos FECHAR; nao foi possivel reiniciar. Verifique permissao/antivirus.");
        return;
      }
      // Publishing deletes a close command that is still pending, so a program that kept running
      // finds only the repeated command.
      if (!gravarArquivoEnvioWS(comando)) return;
      janela = kJanela;
      agora = plat::toMillis(relogio.now());
      ultimoAvisoProcessando = agora;
      ultimoAvisoSemMarcador = agora - kUmDiaMs;
      continue;
    }

    const Retorno lido = reivindicarRetorno();
    if (lido == Retorno::Nenhum) continue;
    if (lido == Retorno::Falhou) {
      // With 500 polls left, a failed read makes it 600. Repeated failures can keep the window
      // open, and then the absolute limit ends the wait.
      janela += kAcrescimoFalhaLeitura;
      debug("Erro lendo retorno: " + arquivoRetorno.string() + " Limite:" + std::to_string(janela));
      continue;
    }

    agora = plat::toMillis(relogio.now());
    const std::string retorno = tsBuffer.getText();
    // Tested first, so a text with this marker and another one counts as a heartbeat. It also
    // clears the count of expired windows: silence after the last heartbeat lasts 2400 + 1200 +
    // 1200 polls, about 8 minutes, before the send is given up.
    if (retorno.find(kWSProcessando) != std::string::npos) {
      janela = kJanelaProcessando;
      tentativa = 0;
      if (agora - ultimoAvisoProcessando >= kIntervaloAvisoProcessandoMs) {
        ultimoAvisoProcessando = agora;
        aviso("WebServiceVorn ainda processando (WS_PROCESSANDO_WS). Tempo total: " + minutos(agora - inicio) +
              " min.");
      }
      continue;
    }
    if (retorno.find(kWSTerminado) != std::string::npos) {
      debug("TTarefaWSController::enviarParaWS - WS_TERMINADO_WS (duracao aprox " + minutos(agora - inicio) + " min).");
      return;
    }
    if (const auto pos = retorno.find(kWSErro); pos != std::string::npos) {
      std::string detalhe = retorno;
      detalhe.erase(pos, kWSErro.size());
      tsBuffer.setText(detalhe);
      detalhe = tsBuffer.getText();
      // The limit of 300 applies to the debug line only; the user error below carries the whole
      // detail.
      const std::size_t n = std::min<std::size_t>(plat::utf8::length(detalhe), 300);
      if (n < 1)
        debug("TTarefaWSController::enviarParaWS - WS_ERRO_WS (sem detalhe adicional).");
      else
        debug("TTarefaWSController::enviarParaWS - WS_ERRO_WS detalhe: " + plat::utf8::substr(detalhe, 0, n));
      erroUsuario("Erro no WebServiceVorn:" + detalhe);
      return;
    }
    // A reply without a known marker neither ends the wait nor renews the window. It is logged at
    // most once every 15 seconds.
    if (agora - ultimoAvisoSemMarcador >= kIntervaloAvisoSemMarcadorMs) {
      ultimoAvisoSemMarcador = agora;
      if (retorno.empty()) {
        debug("TTarefaWSController::enviarParaWS - retorno vazio (sem WS_PROCESSANDO/TERMINADO/ERRO).");
      } else {
        const std::size_t n = std::min<std::size_t>(plat::utf8::length(retorno), 250);
        debug("TTarefaWSController::enviarParaWS - retorno sem marcador WS_ conhecido (amostra " + std::to_string(n) +
              " chars): " + plat::utf8::substr(retorno, 0, n));
      }
    }
  }
}
