/*
 * Drives the schedules from a single loop. Execute first settles what an earlier run left behind,
 * then repeats passes in which verificarAgendamentos takes the due entries out of
 * AgendamentosDoDia and hands their ids to the run starter. carregarAgendamentosDoDia fills that
 * list on a change of date or when dm asks for it. Times are fractions of a day read from relogio,
 * and pararSolicitado is tested between steps, so a stop need not wait for the rest of a pass.
 */
#include "server/core/agenda/TThreadVerificadoraAgendamentos.h"

#include <cmath>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "platform/db/Params.h"
#include "platform/paths/RenameNoReplace.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/agenda/TIniciadorExecucao.h"
#include "server/core/agenda/TThreadExecucao.h"
#include "server/core/tarefas/ControleVNemExecucao.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDataAccessObject.h"
#include "server/persistence/TLimpezaBanco.h"
#include "server/persistence/TPersisteAgenda.h"
#include "server/persistence/TQuery.h"

namespace {

// TDateTime counts in days and a day has 1440 minutes, so five minutes are 5/1440, about 0.00347.
// k6Min only has to exceed k5Min: a last notice dated six minutes back makes the next
// avisarAtividade log at once.
constexpr double k5Min = 5.0 / 1440.0;
constexpr double k6Min = 6.0 / 1440.0;

void logAviso(const std::string& texto) { DMMensagens->inserirLogAviso(texto); }
void logDebug(const std::string& texto) { DMMensagens->inserirLogDebug(texto); }

// Whole milliseconds let the due test compare integers instead of day fractions that may differ in
// their last digits.
int64_t milissegundosDoDia(plat::TDateTime v) { return plat::toMillis(plat::timeOf(v)); }

}  // namespace

TThreadVerificadoraAgendamentos::TThreadVerificadoraAgendamentos(std::filesystem::path pasta_, TDMAgendamento& dm_,
                                                                 plat::Clock& relogio_, TIniciadorExecucao& iniciador_,
                                                                 TReferenciaLimpeza& referencia_)
    : pasta(std::move(pasta_)),
      dm(dm_),
      relogio(relogio_),
      iniciador(iniciador_),
      referencia(referencia_),
      pAgendamento(std::make_unique<TPersisteAgenda>()),
      horarioUltimoAvisoAtividade(relogio_.now() - k6Min) {}

// A std::thread destroyed while still joinable ends the program, so the join must come before the
// members go.
TThreadVerificadoraAgendamentos::~TThreadVerificadoraAgendamentos() { aguardarTermino(); }

// May be called again, as the destructor does after an explicit call: joinable() is false once
// joined. pararSolicitado is not set back, so the object cannot be started for a second round of
// passes.
void TThreadVerificadoraAgendamentos::aguardarTermino() {
  Terminate();
  if (thread.joinable()) thread.join();
}

// Call it once: assigning to a std::thread that is still joinable ends the program.
void TThreadVerificadoraAgendamentos::iniciar() {
  thread = std::thread([this] { Execute(); });
}

void TThreadVerificadoraAgendamentos::iniciarExecucao(int idAgendamento, bool continuo) {
  iniciador.iniciarExecucao(idAgendamento, continuo);
}

void TThreadVerificadoraAgendamentos::Execute() {
  DataHoraInicial = relogio.now();
  // Yesterday as the last day makes the first pass do the daily block, whatever the hour.
  plat::TDateTime ultimoDia = plat::dateOf(DataHoraInicial) - 1;
  bool primeiraCarga = true;

  // The steps before the passes: an error here is posted and the passes
  // begin all the same, so a database hiccup at start never leaves the
  // server without its scheduler.
  try {
    verificarFinalizacaoInesperada();
    // If an error comes before this assignment the id stays -1, and verificarAgendamentos then
    // closes the send cycles that fall due instead of starting them.
    idAgendamentoContinuo = pAgendamento->getIdAgendamentoContinuo();
    pAgendamento->verificarAgendamentosInterrompidos();
    const int interrompido = pAgendamento->getIdAgendamentoFinalizadoInesperadamente();
    std::error_code ec;
    if (interrompido > 0 && std::filesystem::exists(pasta / "DireruziVorn_iniciado_automaticamente", ec))
      reexecutarAgendamentoInterrompido(interrompido);
  } catch (const std::exception& e) {
    DMMensagens->inserirMsgErro(std::string("TThreadVerificadoraAgendamentos::Execute CATCH: ") + e.what(),
                                "Verificação Agendamentos", "");
  }
  // Done outside the try, so the marker is also removed after a failed start step and does not
  // cause a re-run at a later start.
  std::error_code ec;
  std::filesystem::remove(pasta / "DireruziVorn_iniciado_automaticamente", ec);

  while (!pararSolicitado) {
    try {
      gravarArquivoControleVNemExecucao();
      avisarAtividade();
      const plat::TDateTime hoje = plat::dateOf(relogio.now());
      if (hoje != ultimoDia) {
        avisarAtividade();
        const auto dias = static_cast<long long>(std::floor(relogio.now() - DataHoraInicial));
        const std::string aberto = "Sistema esta aberto a " + std::to_string(dias) + " dias";
        if (pararSolicitado) break;
        logDebug(aberto);
        if (pararSolicitado) break;
        limparDadosAntigos();
        if (pararSolicitado) break;
        bufferizarCadastros();
        if (pararSolicitado) break;
        // A new day (not the first load, not a clock set back) takes the
        // whole day, so schedules at the stroke of midnight still run.
        carregarAgendamentosDoDia(!primeiraCarga && hoje > ultimoDia);
        primeiraCarga = false;
        gravarArquivoControleVNemExecucao();
        avisarAtividade();
        // Set last on purpose: an error earlier in the block leaves the old date in place, and the
        // next pass does the whole daily block again.
        ultimoDia = hoje;
      }
      if (pararSolicitado) break;
      gravarArquivoControleVNemExecucao();
      if (pararSolicitado) break;
      avisarAtividade();
      verificarAgendamentos();
      avisarAtividade();
      if (pararSolicitado) break;
    } catch (const std::exception& e) {
      DMMensagens->inserirMsgErro(std::string("TThreadVerificadoraAgendamentos::Execute CATCH: ") + e.what(),
                                  "Verificação Agendamentos", "");
    } catch (...) {
      // Not ours to report; the next pass goes on all the same.
    }
    // Five pauses of one second instead of a single long one, so a stop request is noticed between
    // them.
    for (int i = 0; i < 5 && !pararSolicitado; ++i) relogio.sleep(std::chrono::milliseconds(1000));
  }
}

void TThreadVerificadoraAgendamentos::verificarFinalizacaoInesperada() {
  std::error_code ec;
  const auto ultima = pasta / "MonitorUltimaLeitura.txt";
  const auto ler = pasta / "MonitorUltimaLeituraLer.txt";
  if (std::filesystem::exists(ultima, ec)) {
    std::filesystem::rename(ultima, ler, ec);
    std::string primeira;
    bool temLinha = false;
    {
      // The inner block closes the file before the remove below, as Windows does not delete a file
      // held open this way. Binary mode keeps the '\r' of a CRLF line, which is cut here; an empty
      // file yields no line and so no log.
      std::ifstream arquivo(ler, std::ios::binary);
      if (arquivo && std::getline(arquivo, primeira)) {
        temLinha = true;
        if (!primeira.empty() && primeira.back() == '\r') primeira.pop_back();
      }
    }
    std::filesystem::remove(ler, ec);
    if (temLinha) logDebug("Voduzedo VORN foi finalizado inesperadamente, dia " + primeira);
  }
  gravarArquivoControleVNemExecucao();
}

void TThreadVerificadoraAgendamentos::gravarArquivoControleVNemExecucao() {
  gravarControleVNemExecucao(pasta, relogio, pausaControle,
                             [](const std::string& linha) { DMMensagens->inserirLogNoArqDebug(linha); });
}

void TThreadVerificadoraAgendamentos::avisarAtividade() {
  const auto agora = relogio.now();
  double d = agora - horarioUltimoAvisoAtividade;
  // A negative difference means the clock was set back. From a notice at 10:00 and a clock now at
  // 09:00, waiting would silence the notice for over an hour; dating it six minutes back logs at
  // once.
  if (d < 0) {
    horarioUltimoAvisoAtividade = agora - k6Min;
    d = k6Min;
  }
  if (d >= k5Min) {
    logAviso("Voduzedo ativo: Verificação de agendamentos em execução (" + plat::dateTimeToStr(agora) + ").");
    horarioUltimoAvisoAtividade = agora;
  }
}

void TThreadVerificadoraAgendamentos::limparDadosAntigos() {
  logDebug("Deletando Log's antigos");
  TQuery q;
  const auto fechar = q.fecharAoSair();
  TLimpezaBanco(q.conexao(), pasta, referencia).limparDadosAntigos();
}

void TThreadVerificadoraAgendamentos::carregarAgendamentosDoDia(bool desdeMeiaNoite) {
  AgendamentosDoDia.clear();
  logAviso("Carregando agendamentos do dia...");
  const auto agora = relogio.now();
  pAgendamento->getAgendamentosDoDia(AgendamentosDoDia, plat::dateOf(agora),
                                     desdeMeiaNoite ? 0.0 : plat::timeOf(agora));
}

void TThreadVerificadoraAgendamentos::verificarAgendamentos() {
  if (dm.getRecarregarAgendamentos()) carregarAgendamentosDoDia(false);
  // Goes from the end down, so that remove(i) shifts only entries already visited.
  for (int i = AgendamentosDoDia.count() - 1; i >= 0; --i) {
    if (pararSolicitado) return;
    auto* agenda = AgendamentosDoDia.get(i);
    // An entry for 08:00:00 is 28,800,000 ms into the day: a pass at 07:59:58 leaves it in the
    // list, one at 08:00:03 starts it.
    if (milissegundosDoDia(agenda->getHora()) > milissegundosDoDia(relogio.now())) continue;
    logAviso("Executar agendamento: " + std::to_string(agenda->getId()) + " - " + agenda->getDescricao());
    const int id = agenda->getId();
    // Removed before the start, so a start that throws is not tried again on the next pass. The id
    // is copied first because agenda must not be relied on after the removal.
    AgendamentosDoDia.remove(i);
    iniciarExecucao(id, false);
  }
  if (!pararSolicitado && dm.deveIniciarEnviosWS()) {
    // With no continuous schedule there is no run to close the cycle that dm has just declared
    // due, so it is closed here.
    if (idAgendamentoContinuo < 1)
      dm.setFinalEnviosWS(false);
    else
      iniciarExecucao(idAgendamentoContinuo, true);
  }
}

void TThreadVerificadoraAgendamentos::reexecutarAgendamentoInterrompido(int idAgendamento) {
  iniciarExecucao(idAgendamento, false);
  logAviso("O Agendamento " + std::to_string(idAgendamento) +
           ", que foi finalizado inesperadamente, será executado agora.");
}
