/*
 * Runs one EFD-Reinf command as alternating send and consult phases under the company's lock.
 * Executar sets the engine's folders, chooses the environment, then calls enviarEventos and
 * consultarRetornos; afterwards liberarSerie2000 and liberarSerie4000 may each release a waiting
 * closing event, which earns one more send and consult. Steps reach the event log through
 * PassoDSLog, which publishes its cursor in DSLog for its own lifetime, so two steps must not
 * overlap. The time and operation limits counted from iniciarContagem are checked between phases,
 * and reaching one ends the cycle.
 */
#include "webservice/core/TTarefaReinfController.h"

#include <system_error>

#include "platform/base/Clock.h"
#include "platform/base/Program.h"
#include "platform/base/Strings.h"
#include "qwvcl/recordengine/QWVariant.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/persistence/TDMMensagens.h"
#include "server/tasks/government/TDMReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "webservice/core/ApoioWS.h"
#include "webservice/core/PassoDSLogReinf.h"
#include "webservice/core/TLoteReinfRest.h"

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// Eight minutes, 480000 ms. The limit is tested between steps, so a step already running is not
// cut short by it.
constexpr int64_t kLimiteTempoMs = 8 * 60 * 1000;
constexpr int kLimiteOperacoes = 140;
constexpr int kR2099 = 11;
constexpr int kR4099 = 20;
// Engine filter that keeps the records whose Status is none of 3, 1 and 5, that is, those that
// still hold back a closing event.
constexpr const char* kFinais = "Status <> '3' E Status <> '1' E Status <> '5'";

// Whole minutes, half up.
int64_t minutosArredondados(int64_t ms) { return (ms + 30000) / 60000; }

// An empty local path answers false before the file system is asked.
bool pastaExiste(const std::string& pastaWindows) {
  const fs::path local = caminhoLocalDesktop(pastaWindows);
  std::error_code ec;
  return !local.empty() && fs::is_directory(local, ec);
}

// Only a regular file counts; a folder of the same name does not.
bool arquivoExiste(const std::string& arquivoWindows) {
  const fs::path local = caminhoLocalDesktop(arquivoWindows);
  std::error_code ec;
  return !local.empty() && fs::is_regular_file(local, ec);
}

// The record engine takes local folders with their separator.
std::string pastaMotor(const std::string& pastaWindows) {
  // An empty path stays empty instead of turning into the root folder.
  std::string local = caminhoLocalDesktop(pastaWindows).string();
  if (!local.empty() && local.back() != '/') local += '/';
  return local;
}

}  // namespace

// ---- the step's cursor ----------------------------------------------------------

TTarefaReinfController::PassoDSLog::PassoDSLog(std::unique_ptr<QWDataSource> ds, QWDataSource*& publicado)
    : ds_(std::move(ds)), publicado_(publicado) {
  // A log that could not be opened arrives as null and is published as null, so callers test
  // aberto() before using the cursor.
  publicado_ = ds_.get();
}

// The reindex needs the cursor still open, so it comes before Close. Errors are logged because
// they must not leave a destructor. The published pointer is cleared in the body, before the
// member cursor itself is destroyed.
TTarefaReinfController::PassoDSLog::~PassoDSLog() {
  if (ds_) {
    try {
      if (reindexar_) ds_->ReindexaBD(false, false);
      ds_->Close();
    } catch (const std::exception& e) {
      // The next open rebuilds what a failed rebuild left.
      apoio_ws::depurar(std::string("TTarefaReinfController: erro fechando DSLog: ") + e.what());
    }
  }
  publicado_ = nullptr;
}

// ---- the task -------------------------------------------------------------------

TTarefaReinfController::TTarefaReinfController() : fPastaPrograma(plat::programFolder()) {}

TTarefaReinfController::~TTarefaReinfController() = default;

// Made on first use and kept for the controller's life, since cursors hold pointers to its tables.
TDMReinf& TTarefaReinfController::dmReinf() {
  if (!fDMReinf) fDMReinf = std::make_unique<TDMReinf>();
  return *fDMReinf;
}

// Returns null when the log does not open. No explicit folder is given, so the engine's folders
// must be set by Executar first.
std::unique_ptr<QWDataSource> TTarefaReinfController::criarDSLog() {
  auto ds = std::make_unique<QWDataSource>("DSLog");
  ds->SetTabela(&dmReinf().TBLogReinf);
  ds->SetDiretorioTipo(tdsSecundario);
  ds->SetControles(true);
  ds->SetValidarCampos(false);
  if (!ds->Open(false, true)) return nullptr;
  return ds;
}

std::unique_ptr<TLoteReinfRest> TTarefaReinfController::criarLote() {
  return std::make_unique<TLoteReinfRest>(getRelogio(), fPastaPrograma);
}

// The whole duration is slept before pump is asked once. True means the program must stop.
bool TTarefaReinfController::esperar(milliseconds duracao) {
  getRelogio().sleep(duracao);
  return pump();
}

// Writes through the published DSLog, so a PassoDSLog must be alive and its record in edit. Status
// is given as text and StatusIDX as a number.
void TTarefaReinfController::gravarStatus(int status) {
  DSLog->SV("Status", std::to_string(status));
  DSLog->SV("StatusIDX", status);
}

void TTarefaReinfController::iniciarContagem() {
  fInicioExecucao = getRelogio().now();
  fOperacoesExecutadas = 0;
  fLimiteProcessamentoAtingido = false;
}

bool TTarefaReinfController::verificarLimiteExecucao(const std::string& rotulo) {
  // The flag stays set until iniciarContagem, so the warning appears once per run and later checks
  // answer true at once.
  if (fLimiteProcessamentoAtingido) return true;
  const int64_t decorrido = plat::toMillis(getRelogio().now()) - plat::toMillis(fInicioExecucao);
  const std::string fim = ". Encerrando o ciclo atual para seguir com as proximas tarefas.";
  if (decorrido >= kLimiteTempoMs) {
    fLimiteProcessamentoAtingido = true;
    // Minutes are rounded half up: 510000 ms, or 8.5 minutes, is shown as 9.
    apoio_ws::avisar("TTarefaReinfController: limite de tempo por execucao atingido (" +
                     std::to_string(minutosArredondados(decorrido)) + " min) em " + rotulo + fim);
    return true;
  }
  // The 140th operation already trips the limit, since the comparison includes equality.
  if (fOperacoesExecutadas >= kLimiteOperacoes) {
    fLimiteProcessamentoAtingido = true;
    apoio_ws::avisar("TTarefaReinfController: limite de operacoes por execucao atingido (" +
                     std::to_string(fOperacoesExecutadas) + ") em " + rotulo + fim);
    return true;
  }
  return false;
}

void TTarefaReinfController::registrarRastreio(const std::string& texto, bool comRegistro) {
  const plat::TDateTime agora = getRelogio().now();
  std::string linha = "[REINF_CHK] " + plat::dateToStr(agora) + " " + plat::timeToStr(agora) + " " + texto +
                      " | tarefa=" + std::to_string(fIdTarefa) + " | ag=" + std::to_string(fIdAgendamento) +
                      " | histAg=" + std::to_string(getIdHistoricoAgendamento()) +
                      " | empresa=" + std::to_string(fCodigoEmpresa) + " | op=" + std::to_string(fOperacoesExecutadas);
  // Event fields are added only while a cursor is published, and they describe its current record.
  if (comRegistro && DSLog != nullptr) {
    linha += " | evt=" + std::to_string(DSLog->GV("Evento").inteiro()) + " | cod=" + DSLog->GV("Codigo").texto() +
             " | idEv=" + DSLog->GV("IDEvento").texto() + " | prot=" + plat::trim(DSLog->GV("Protocolo").texto()) +
             " | st=" + std::to_string(DSLog->GV("Status").inteiro());
  }
  apoio_ws::depurar(linha);
}

bool TTarefaReinfController::verificarAmbienteTeste() {
  TTabelasCadastroEmpresas tabelas;
  QWDataSource DSEmpresa("DSEmpresa");
  DSEmpresa.SetTabela(&tabelas.TBEmpresasEFQW);
  DSEmpresa.SetDiretorioTipo(tdsSecundario);
  DSEmpresa.SetValidarCampos(false);
  bool restrita = false;
  try {
    DSEmpresa.Open(true);
    DSEmpresa.First();
    // The stored code itself: the engine reads a code outside the field's
    // options as its first option, which is restricted production, and only
    // a 2 may select it.
    DSEmpresa.GV("AmbienteReinf");  // the engine's error for a table without it
    const int campo = DSEmpresa.CodCampoTabela("AmbienteReinf");
    const auto& registro = DSEmpresa.BufferRegistro();
    // The field's offset is compared with the buffer's length before the byte is read. An empty
    // table or a short record gives false.
    const auto posicao = static_cast<std::size_t>(tabelas.TBEmpresasEFQW.CamposDef[campo].Offset);
    restrita = DSEmpresa.CountReg() > 0 && posicao < registro.size() && registro[posicao] == 2;
  } catch (...) {
    // Closes the cursor before passing the error on. Executar calls this before taking the lock,
    // so such an error ends the run with nothing sent.
    DSEmpresa.Close();
    throw;
  }
  DSEmpresa.Close();
  return restrita;
}

// Looks for a closing event waiting with Status 6, lets serieFinal reshape the same cursor to
// judge the other events, then finds the closing event again and sets it to Status 0. True means
// it was released and a new send is worthwhile.
bool TTarefaReinfController::liberarFechamento(int evento, const std::function<bool(QWDataSource&)>& serieFinal) {
  PassoDSLog passo(criarDSLog(), DSLog);
  if (!passo.aberto()) return false;
  QWDataSource& ds = passo.ds();
  ds.SetRangeIndice("EventoStatus");
  // Both ends of the range are the same composite key, for example "11;6" for R-2099, so only
  // waiting records of that event are seen.
  ds.SetRangeStart(std::to_string(evento) + ";6");
  ds.SetRangeEnd(std::to_string(evento) + ";6");
  ds.SetRange(true);
  ds.First();
  if (ds.CountReg() == 0) return false;
  // Copied now because serieFinal changes range, filter and position, and the cursor will no
  // longer stand on this record.
  const std::string idEvento = ds.GV("IDEvento").texto();
  if (!serieFinal(ds)) return false;
  // The series filter has to go before the search by key. The 2000 series leaves its range of 1 to
  // 16 in place, which contains event 11.
  ds.SetFiltrado(false);
  if (!ds.BuscaKeyBD("IDEvento", idEvento, true, true)) return false;
  ds.Edit();
  gravarStatus(0);
  ds.Post();
  // Asks for a reindex when passo is destroyed, after the change has been posted.
  passo.marcarReindexar();
  return true;
}

bool TTarefaReinfController::liberarSerie2000() {
  // Event 11 is itself within 1 to 16, so the filter excludes it and the count must be zero. A
  // single event with Status 0 or 6 keeps R-2099 waiting.
  return liberarFechamento(kR2099, [](QWDataSource& ds) {
    ds.SetRangeIndice("EventoIDX");
    ds.SetRangeStart("1");
    ds.SetRangeEnd("16");
    ds.SetFiltroExpr(std::string("Evento <> '11' E ") + kFinais);
    ds.SetFiltrado(true);
    ds.First();
    return ds.CountReg() == 0;
  });
}

bool TTarefaReinfController::liberarSerie4000() {
  return liberarFechamento(kR4099, [](QWDataSource& ds) {
    // With the range off, open events of every type count. The waiting R-4099 alone gives 1 and is
    // released; an R-2099 still at Status 0 makes it 2 and holds it back.
    ds.SetRange(false);
    ds.SetFiltroExpr(kFinais);
    ds.SetFiltrado(true);
    ds.First();
    // The waiting R-4099 passes the filter itself.
    return ds.CountReg() <= 1;
  });
}

void TTarefaReinfController::Executar() {
  // Started first, so the task query and the clean-up also use up the run's time.
  iniciarContagem();

  const std::string base = getBaseTarefa();
  const std::string principal = getPastaSistemas() + "EFQW\\" + base + "\\";
  const std::string empresa = principal + std::to_string(fCodigoEmpresa) + "\\";
  VARIAVEISGLOBAIS::DiretorioPrincipal = pastaMotor(principal);
  VARIAVEISGLOBAIS::DiretorioSecundario = pastaMotor(empresa);
  VARIAVEISGLOBAIS::DiretorioDadosGerais = pastaMotor(getPastaSistemas() + "DADOSGERAIS\\");
  VARIAVEISGLOBAIS::CodigoEmpresa = fCodigoEmpresa;
  DMMensagens->setDiretorioAtual(empresa);

  // Without a work group the doubled separator would fold the path onto the
  // system's own folder: no company folder is looked for there.
  if (base.empty() || !pastaExiste(empresa)) {
    apoio_ws::erro("Não foi possível encontrar o diretório da empresa: '" + empresa + "'", getDescricao());
    return;
  }

  // Done before the CONREINF.QD test and before the lock, so a request is handled even for a
  // company without an event log.
  executarLimpezaOnline(principal + "ExcluirDoReinf.txt");

  if (!arquivoExiste(empresa + "CONREINF.QD")) return;

  const bool Testes = verificarAmbienteTeste();

  // A batch the service accepted must be marked as sent, or its events would
  // go again: refuse the run before anything is sent when the engine would
  // refuse those writes.
  dmReinf().TBLogReinf.exigirGravacao();
  dmReinf().TBPainelReinf.exigirGravacao();

  std::string carimbo;
  // Returning here skips the guard below, which must release only a lock this run has taken.
  if (!bloquearDiretorioControleReinf(empresa, true, carimbo, getRelogio())) {
    apoio_ws::avisar("Diretório:" + empresa + " está sendo utilizado pelo EFQW.");
    return;
  }

  // Runs on every way out from here on, including exceptions raised in a phase. Its own errors are
  // caught, as throwing during unwinding would end the program.
  struct Encerramento {
    TTarefaReinfController& tarefa;
    ~Encerramento() {
      try {
        liberarDiretorioControleReinf(true, tarefa.getRelogio());
        const int64_t decorrido = plat::toMillis(tarefa.getRelogio().now()) - plat::toMillis(tarefa.fInicioExecucao);
        apoio_ws::depurar(
            "TTarefaReinfController::Executar - fim. Operacoes: " + std::to_string(tarefa.fOperacoesExecutadas) +
            " | duracao min: " + std::to_string(minutosArredondados(decorrido)));
      } catch (const std::exception& e) {
        // Whatever the run raised goes on to the command's answer.
        apoio_ws::depurar(std::string("TTarefaReinfController::Executar - erro no encerramento: ") + e.what());
      }
    }
  } encerramento{*this};

  // Cleared before the first send because the first consult's argument depends on it: 10000 when
  // it is set by then, 2000 otherwise.
  R1000PendenteEnvio = false;
  apoio_ws::depurar("TTarefaReinfController::Executar - inicio do envio/consulta.");

  enviarEventos(Testes);
  if (verificarLimiteExecucao("apos enviarEventos (fase inicial)")) return;

  apoio_ws::depurar("TTarefaReinfController::Executar - inicio da consulta de retornos.");
  consultarRetornos(Testes, R1000PendenteEnvio ? 10000 : 2000);
  if (verificarLimiteExecucao("apos consultarRetornos (fase inicial)")) return;

  // False means a limit was reached, and the caller must start nothing more.
  const auto fase = [&](const char* serie) {
    apoio_ws::depurar(std::string("TTarefaReinfController::Executar - serie ") + serie + " habilitada, novo envio.");
    enviarEventos(Testes);
    if (verificarLimiteExecucao(std::string("apos enviarEventos (serie ") + serie + ")")) return false;
    consultarRetornos(Testes, 1000);
    return !verificarLimiteExecucao(std::string("apos consultarRetornos (serie ") + serie + ")");
  };
  // When R-2099 is not released, the 4000 series is still tried. It comes second because its check
  // counts all open events, including those the 2000 phase may just have finished.
  if (liberarSerie2000() && !fase("2000")) return;
  if (liberarSerie4000()) fase("4000");
}
