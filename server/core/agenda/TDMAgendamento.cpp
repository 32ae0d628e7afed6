/*
 * Decides when an eSocial/EFD-Reinf send cycle starts, gives way or is given up. A scheduler pass
 * calls deveIniciarEnviosWS; when it answers true, the run takes its number from cicloAtual and
 * ends with setFinalEnviosWS, which sets the time of the next cycle. In between, the running send
 * can read the interruption and abort flags through their getters. A due time, a changed task or a
 * changed monitored file can start a cycle, and sessaoCriticaEnvios guards the state they share.
 */
#include "server/core/agenda/TDMAgendamento.h"

#include <sys/stat.h>

#include <cmath>

#include "platform/base/Clock.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/paths/PathMapper.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/persistence/TDMMensagens.h"

TDMAgendamento* DMAgendamento = nullptr;

namespace {

// Date-times count in days, so a minute is 1/1440 and plain subtraction gives spans to compare
// with these limits.
constexpr double kMinuto = 1.0 / 1440.0;
constexpr double k50Min = 50 * kMinuto;
constexpr double k15Min = 15 * kMinuto;
constexpr double k60Min = 60 * kMinuto;
constexpr double k5Min = 5 * kMinuto;

// The file's last-write time; 0 when it cannot be read (counts as unchanged
// against an entry registered while it was missing).
bool lerArquivo(const std::string& nomeWindows, struct stat& st) {
  try {
    // The list keeps names in upper case; the folders on disk have any case.
    const std::string local = plat::resolveFileName(plat::PathMapper::global().toLocal(nomeWindows).string());
    return ::stat(local.c_str(), &st) == 0;
  } catch (const std::exception&) {
    return false;  // a drive that is not mapped: as if missing
  }
}

plat::TDateTime dataArquivo(const std::string& nomeWindows) {
  struct stat st {};
  if (!lerArquivo(nomeWindows, st)) return 0;
  // Adds the whole milliseconds as a fraction of a day of 86,400,000 ms; finer digits are dropped.
  return plat::fromTimeT(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec / 1000000) / 86400000.0;
}

bool arquivoExiste(const std::string& nomeWindows) {
  struct stat st {};
  return lerArquivo(nomeWindows, st);
}

// Changes only a to z. Accented letters keep their case, so two names that differ there are
// separate entries in the list.
std::string maiusculas(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

TDMAgendamento::TDMAgendamento(plat::Clock& relogio_) : relogio(relogio_) {
  // With each time set to the present, the first scheduler pass finds the send due and the first
  // update check answers true.
  const auto agora = relogio.now();
  inicioEnvioWS = agora;
  horarioPreempcaoEnvioWS = agora;
  proximoEnvio = agora;
  proximaVerificacaoAtu = agora;
  TSinaisAgendamento::instalar(this);
  // The first module stays the global one, whereas the signals go to the module created last.
  if (!DMAgendamento) DMAgendamento = this;
}

TDMAgendamento::~TDMAgendamento() {
  if (TSinaisAgendamento::atual() == this) TSinaisAgendamento::instalar(nullptr);
  if (DMAgendamento == this) DMAgendamento = nullptr;
}

void TDMAgendamento::log(const std::string& texto, bool debug) {
  if (debug)
    DMMensagens->inserirLogDebug(texto);
  else
    DMMensagens->inserirLogAviso(texto);
}

bool TDMAgendamento::deveIniciarEnviosWS() {
  bool aguardarArquivo = false;
  {
    std::lock_guard trava(sessaoCriticaEnvios);
    const auto agora = relogio.now();
    if (enviandoWS) {
      // Tested before the preemption branches and measured from the start of the cycle. A cycle
      // with the full 60-minute limit therefore ends here and is not asked to give way first.
      if (agora - inicioEnvioWS > k50Min) {
        log("Envio WS ativo ha mais de 50 min (wall-clock). Abort enviarParaWS, FECHAR, proximo ciclo em 1 min. "
            "(Antes do ramo preempcao: evita ficar preso em AGUARDANDO.)",
            false);
        // The cycle number stays as it is until the next start raises it; from then on a late
        // closing call of this run is ignored.
        enviandoWS = false;
        solicitarInterrupcaoEnvioWS = false;
        horaSolicitacaoInterrupcaoWS = 0;
        ultimoLogAguardandoInterrupcao = 0;
        // Stays set until the next cycle starts or a closing call is accepted, so a run still
        // waiting for its answer can see it.
        abortarEsperaRetornoWS = true;
        proximoEnvio = agora + kMinuto;
        enviarComandoFecharWS();
      } else if (agora >= horarioPreempcaoEnvioWS && !solicitarInterrupcaoEnvioWS) {
        // Set once per cycle, since the branch requires it to be false. For example, a cycle
        // started at 10:00 by a changed file, with the next send due at 10:30, is asked to stop at
        // the first pass from 10:30 on.
        solicitarInterrupcaoEnvioWS = true;
        horaSolicitacaoInterrupcaoWS = agora;
        enviarComandoFecharWS();
        log("[AGUARDANDO_INTERRUPCAO:ENTRADA] Horario do proximo envio eSocial/Reinf foi atingido com envio ainda em "
            "andamento. Solicitando interrupcao para reiniciar o ciclo.",
            false);
      } else if (agora >= horarioPreempcaoEnvioWS && horaSolicitacaoInterrupcaoWS > 0 &&
                 agora - horaSolicitacaoInterrupcaoWS > k50Min) {
        log("[AGUARDANDO_INTERRUPCAO:TIMEOUT_RECUPERACAO] Interrupcao cooperativa do WebService nao concluida apos 50 "
            "min. Reiniciando estado interno do envio eSocial/Reinf e reenviando FECHAR.",
            false);
        abortarEsperaRetornoWS = true;
        solicitarInterrupcaoEnvioWS = false;
        enviandoWS = false;
        horaSolicitacaoInterrupcaoWS = 0;
        ultimoLogAguardandoInterrupcao = 0;
        proximoEnvio = agora + kMinuto;
        enviarComandoFecharWS();
      } else if (agora >= horarioPreempcaoEnvioWS) {
        // Limits this line to one in 5 minutes; 0 means that none was written yet for this wait.
        if (ultimoLogAguardandoInterrupcao == 0 || agora - ultimoLogAguardandoInterrupcao >= k5Min) {
          ultimoLogAguardandoInterrupcao = agora;
          log("PROCESSANDO: aguardando interrupcao do envio anterior (horario do proximo envio ja atingido).", true);
        }
      } else {
        log("PROCESSANDO, CICLO: " + plat::floatToStr(agora - inicioEnvioWS) + " < " + plat::floatToStr(k50Min), true);
      }
      return false;
    }

    log("Verificando proximo envio eSocial ou Reinf. Hora Atual: " + plat::dateTimeToStr(agora) +
            " - Proximo Envio: " + plat::dateTimeToStr(proximoEnvio),
        true);
    const bool vencido = agora >= proximoEnvio;
    const bool alterada = tarefaAlterada;
    // Called even when the cycle is due anyway, because it also fills baseParaEnvio with the
    // company and task of the changed file.
    const bool arquivo = verificarArquivosAlterados();
    if (!vencido && !alterada && !arquivo) {
      log("DeveIniciar = false", true);
      return false;
    }
    // Cleared only at a start, so a task changed while a cycle runs raises it again and starts
    // another cycle afterwards.
    tarefaAlterada = false;
    abortarEsperaRetornoWS = false;
    enviandoWS = true;
    inicioEnvioWS = agora;
    // The first cycle is number 1, which leaves 0 free as the "whatever is current" value of
    // setFinalEnviosWS.
    ++ciclo;
    // A cycle started early must give way at the send time already planned, but gets at least 15
    // minutes. Started at 10:00, it has until 10:40 if the next send is due then, and until 10:15
    // if that is due at 10:05.
    if (agora < proximoEnvio) {
      horarioPreempcaoEnvioWS = proximoEnvio;
      if (horarioPreempcaoEnvioWS - agora < k15Min) {
        horarioPreempcaoEnvioWS = agora + k15Min;
        log("Ciclo WS: limite de preempcao alargado a 15 min (proximo envio herdado estava demasiado proximo).", true);
      }
    } else {
      horarioPreempcaoEnvioWS = agora + k60Min;
    }
    log("Ciclo de envio e-Social/Reinf iniciado. Limite interno para interrupcao por horario: " +
            plat::dateTimeToStr(horarioPreempcaoEnvioWS) + ".",
        false);
    aguardarArquivo = arquivo;
  }
  // Lets the desktop program that rewrote the file finish its work.
  if (aguardarArquivo) relogio.sleep(std::chrono::milliseconds(3000));
  return true;
}

// The caller holds sessaoCriticaEnvios. The search stops at the first changed file whose folder is
// free. The stored time is not refreshed here, so the entry counts as changed until
// atualizarListaArquivos registers it again.
bool TDMAgendamento::verificarArquivosAlterados() {
  for (const auto& entrada : listaArquivos) {
    if (!arquivoExiste(entrada.NomeArquivo)) continue;
    const auto data = dataArquivo(entrada.NomeArquivo);
    // Compared in whole milliseconds, as fractions of a day in floating point are not exact. A
    // file registered while missing holds 0 and counts as changed once it appears.
    if (plat::toMillis(data) == plat::toMillis(entrada.DataHora)) continue;
    // A busy folder is only passed over; nothing is recorded, so a later check finds the same
    // change.
    if (!podeAcessarDiretorio(entrada.NomeArquivo)) continue;
    baseParaEnvio.CodigoEmpresa = entrada.CodigoEmpresa;
    baseParaEnvio.idTarefa = entrada.idTarefa;
    return true;
  }
  return false;
}

void TDMAgendamento::setFinalEnviosWS(bool preempcaoPorHorarioEnvio, int64_t cicloDaExecucao) {
  {
    std::lock_guard trava(sessaoCriticaEnvios);
    // A run given up by the 50-minute rule may come back long after a newer
    // cycle started: closing that one would cut it short.
    if (cicloDaExecucao != 0 && cicloDaExecucao != ciclo) return;
    const auto agora = relogio.now();
    // Read before the reset below, which wipes the time of the request.
    const bool pediuParada = horaSolicitacaoInterrupcaoWS > 0;
    // Days to minutes: a wait of 0.0125 day is 18. The log line rounds to the nearest whole
    // minute.
    const double espera = pediuParada ? (agora - horaSolicitacaoInterrupcaoWS) * 1440.0 : 0;
    solicitarInterrupcaoEnvioWS = false;
    enviandoWS = false;
    horaSolicitacaoInterrupcaoWS = 0;
    ultimoLogAguardandoInterrupcao = 0;
    abortarEsperaRetornoWS = false;
    if (pediuParada)
      log("[AGUARDANDO_INTERRUPCAO:SAIDA] Espera encerrada apos " +
              std::to_string(static_cast<long long>(std::floor(espera + 0.5))) + " min.",
          false);
    if (preempcaoPorHorarioEnvio) {
      // Due at once, so the next scheduler pass starts the cycle that the interruption made room
      // for.
      proximoEnvio = agora;
      log("Envio eSocial/Reinf interrompido por horario agendado. Proximo ciclo imediato; proximo envio completo: " +
              plat::dateTimeToStr(proximoEnvio) + ".",
          false);
    } else {
      // A cycle closed at 10:00 is followed at 10:15 when no file is monitored, or at 11:00 when
      // changes to monitored files can start one sooner.
      proximoEnvio = agora + (listaArquivos.empty() ? k15Min : k60Min);
      log("Proximo ciclo completo de envio e-Social/Reinf: " + plat::dateTimeToStr(proximoEnvio) +
              ". Envios podem ocorrer antes se houver eventos gerados ou alteracao nos arquivos monitorados.",
          false);
    }
  }
  // getPossuiToken takes sessaoCriticaToken, so it is called after the block above, never with
  // both locks held.
  if (!getPossuiToken()) enviarComandoFecharWS();
}

int64_t TDMAgendamento::cicloAtual() {
  std::lock_guard trava(sessaoCriticaEnvios);
  return ciclo;
}

bool TDMAgendamento::getSolicitarInterrupcaoEnvioWS() {
  std::lock_guard trava(sessaoCriticaEnvios);
  return solicitarInterrupcaoEnvioWS;
}

bool TDMAgendamento::getAbortarEsperaRetornoWS() {
  std::lock_guard trava(sessaoCriticaEnvios);
  return abortarEsperaRetornoWS;
}

bool TDMAgendamento::getEnviandoWS() {
  std::lock_guard trava(sessaoCriticaEnvios);
  return enviandoWS;
}

void TDMAgendamento::atualizarListaArquivos(const std::string& nomeArquivo, int codigoEmpresa, int idTarefa) {
  std::lock_guard trava(sessaoCriticaEnvios);
  // Storing the present file time marks its current content as seen; only a later write makes it
  // count as changed.
  const auto data = dataArquivo(nomeArquivo);
  const auto nome = maiusculas(nomeArquivo);
  for (auto& entrada : listaArquivos) {
    if (entrada.NomeArquivo == nome) {
      entrada.DataHora = data;
      entrada.CodigoEmpresa = codigoEmpresa;
      entrada.idTarefa = idTarefa;
      return;
    }
  }
  listaArquivos.push_back({nome, data, codigoEmpresa, idTarefa});
}

void TDMAgendamento::setEnvioImediato() {
  bool emAndamento;
  {
    std::lock_guard trava(sessaoCriticaEnvios);
    emAndamento = enviandoWS;
    // Only the due time moves; the next deveIniciarEnviosWS finds it reached and starts the cycle
    // with the 60-minute limit.
    if (!emAndamento) proximoEnvio = relogio.now();
  }
  // Shown with the lock released, so the message does not hold up the send cycle.
  if (emAndamento) plat::ui::showMessage({"", "Sistema ja esta executando os Agendamentos."});
}

void TDMAgendamento::setTarefaAlterada() {
  std::lock_guard trava(sessaoCriticaEnvios);
  tarefaAlterada = true;
}

void TDMAgendamento::setPossuiToken(bool PossuiToken) {
  std::lock_guard trava(sessaoCriticaToken);
  possuiToken = PossuiToken;
}

bool TDMAgendamento::getPossuiToken() {
  std::lock_guard trava(sessaoCriticaToken);
  return possuiToken;
}

void TDMAgendamento::limparBaseParaEnvio() {
  baseParaEnvio.CodigoEmpresa = 0;
  baseParaEnvio.idTarefa = 0;
}

bool TDMAgendamento::podeAcessarDiretorio(const std::string& arquivoLog) {
  std::string pasta = maiusculas(arquivoLog);
  // Cuts the log file's part off to leave the company folder: "C:\X\ESOCIAL\ESOCLOG.QD" becomes
  // "C:\X\". A path with none of these endings is checked whole.
  for (const char* fim : {"ESOCIAL-PRE_FICTICIOS\\ESOCLOG.QD", "ESOCIAL\\ESOCLOG.QD", "LOGREINF.QD"})
    pasta = plat::replaceAll(pasta, fim, "");
  return pastaEmpresaLivre(pasta);
}

void TDMAgendamento::setRecarregarAgendamentos(bool Recarregar) {
  std::lock_guard trava(sessaoCriticaRecargaAgendamentos);
  recarregarAgendamentos = Recarregar;
}

bool TDMAgendamento::getRecarregarAgendamentos() {
  std::lock_guard trava(sessaoCriticaRecargaAgendamentos);
  // Reading and clearing under one lock gives each request to a single caller. The flag begins
  // true, so the first call asks for a load.
  const bool r = recarregarAgendamentos;
  recarregarAgendamentos = false;
  return r;
}

bool TDMAgendamento::deveVerificarAtualizacoes() {
  std::lock_guard trava(sessaoCriticaDiversos);
  const auto agora = relogio.now();
  if (agora < proximaVerificacaoAtu) return false;
  // The hour counts from this call, not from the time that was due: a check made at 10:20 allows
  // the next at 11:20.
  proximaVerificacaoAtu = agora + k60Min;
  return true;
}

plat::TDateTime TDMAgendamento::getUltimaDataCertificados() {
  std::lock_guard trava(sessaoCriticaDiversos);
  return UltimaDataCertificados;
}

void TDMAgendamento::setUltimaDataCertificados(plat::TDateTime data) {
  std::lock_guard trava(sessaoCriticaDiversos);
  UltimaDataCertificados = data;
}

plat::TDateTime TDMAgendamento::getProximoEnvio() {
  std::lock_guard trava(sessaoCriticaEnvios);
  return proximoEnvio;
}

plat::TDateTime TDMAgendamento::getHorarioPreempcaoEnvioWS() {
  std::lock_guard trava(sessaoCriticaEnvios);
  return horarioPreempcaoEnvioWS;
}
