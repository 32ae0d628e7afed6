/*
 * Runs each schedule on a detached thread and writes the log lines and messages of the runs.
 * Execute loads the schedule, records the execution, then passes it to the installed executor when
 * it is continuous or to executarAgenda when it is not. A counter under a mutex lets
 * aguardarExecucoes wait until no run is left. The clock and the continuous executor are
 * process-wide settings, so they must be in place before the runs that need them.
 */
#include "server/core/agenda/TThreadExecucao.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/base/Clock.h"
#include "server/core/TEscopoTrabalho.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/agenda/TPersisteAgendaDireruzi.h"
#include "server/core/tarefas/TTarefaController.h"
#include "server/model/TAgendamentoContinuo.h"
#include "server/model/TLog.h"
#include "server/model/TMensagem.h"
#include "server/model/TSistema.h"
#include "server/persistence/TPersisteHistoricoAgendamento.h"
#include "server/persistence/TPersisteLog.h"
#include "server/persistence/TPersisteMensagem.h"

namespace {

std::mutex travaExecucoes;
std::condition_variable fimExecucao;
int execucoesAtivas = 0;  // guarded by travaExecucoes

std::atomic<plat::Clock*> relogioExecucoes{nullptr};

std::mutex travaExecutor;
// Callers must hold travaExecutor while they use the returned reference.
TExecutorAgendamentoContinuo& executorContinuo() {
  static TExecutorAgendamentoContinuo executor;
  return executor;
}

plat::Clock& relogioDasExecucoes() {
  auto* r = relogioExecucoes.load();
  return r ? *r : plat::Clock::system();
}

std::string textoAgenda(const TAgendaController& agenda) {
  return "O agendamento " + std::to_string(agenda.getId()) + " - " + agenda.getDescricao();
}

}  // namespace

TThreadExecucao::TThreadExecucao(int idAgendamento, bool isContinuo, plat::Clock& relogio_, int64_t ciclo)
    : fIdAgendamento(idAgendamento), fIsContinuo(isContinuo), relogio(relogio_), fCiclo(ciclo) {}

TThreadExecucao::~TThreadExecucao() = default;

void TThreadExecucao::iniciar(std::unique_ptr<TThreadExecucao> execucao) {
  {
    // Counted before the thread exists, so a wait that begins right after iniciar() already sees
    // this run.
    std::lock_guard trava(travaExecucoes);
    ++execucoesAtivas;
  }
  std::thread([e = std::move(execucao)]() mutable {
    e->Execute();
    // The run object is destroyed before the count goes down, so whoever is waiting does not go on
    // while it still holds resources.
    e.reset();
    std::lock_guard trava(travaExecucoes);
    --execucoesAtivas;
    fimExecucao.notify_all();
  }).detach();
}

// Failures are swallowed at each stage, because an exception that leaves a thread function ends
// the whole process.
void TThreadExecucao::Execute() {
  TEscopoTrabalho escopo;
  bool terminouNormalmente = false;
  int idExecucao = 0;
  try {
    fAgendamento = getAgendamentoById(fIdAgendamento);
    auto* continuo = dynamic_cast<TAgendamentoContinuo*>(fAgendamento.get());
    TExecutorAgendamentoContinuo executor;
    if (continuo) {
      // The executor is copied under the lock and called outside it, so a long cycle does not hold
      // up an installation.
      std::lock_guard trava(travaExecutor);
      executor = executorContinuo();
    }
    // Without its cycle executor the continuous schedule is not run at all:
    // its sending tasks would start the desktop programs at every cycle. The
    // cycle is handed back below.
    if (fAgendamento && (!continuo || executor)) {
      {
        // The block ends the history access before the run, which may take long.
        TPersisteHistoricoAgendamento historico;
        idExecucao = historico.inserirHistoricoAgendamento(*fAgendamento);
      }
      fAgendamento->setIdHistorico(idExecucao);
      fAgendamento->setIdAgendamento(fIdAgendamento);
      if (continuo)
        executor(*continuo, relogio, fCiclo);
      else
        executarAgenda(*fAgendamento, relogio);
      // Stays false when a continuous run was asked for but the loaded schedule is of another
      // type: it ran as a plain schedule, nobody closed the cycle, and the block at the end does
      // so.
      terminouNormalmente = continuo != nullptr || !fIsContinuo;
    }
  } catch (const std::exception& e) {
    try {
      inserirLogAgenda(std::string("TThreadExecucao: ") + e.what(), 10001, relogio);
    } catch (...) {
      // The log itself failed: the pending tasks are still cancelled below.
    }
    // The id is still 0 if the failure came before the execution was recorded, and then there are
    // no tasks to cancel.
    if (idExecucao > 0) {
      try {
        TPersisteHistoricoAgendamento historico;
        historico.cancelarTarefasPendentes(idExecucao);
      } catch (...) {
        // Tasks left pending are cancelled as interrupted at the next start.
      }
    }
  } catch (...) {
    // Not ours to report; the thread ends all the same.
  }
  // Hands the cycle back when the executor did not complete: the schedule has no row, no executor
  // is installed, or an exception came out.
  if (fIsContinuo && !terminouNormalmente && DMAgendamento) {
    try {
      DMAgendamento->setFinalEnviosWS(false, fCiclo);
    } catch (...) {
      // Not ours to report; the thread ends all the same.
    }
  }
  // Freed while escopo still exists; left to the destructor, the schedule would outlive it.
  fAgendamento.reset();
}

void executarAgendamentoById(int idAgendamento, bool isContinuo) {
  // The cycle number is taken on the caller's thread, so a thread that starts late still closes
  // the cycle it was launched for. It is 0 for other runs.
  const int64_t ciclo = isContinuo && DMAgendamento ? DMAgendamento->cicloAtual() : 0;
  TThreadExecucao::iniciar(std::make_unique<TThreadExecucao>(idAgendamento, isContinuo, relogioDasExecucoes(), ciclo));
}

bool aguardarExecucoes(std::chrono::milliseconds limite) {
  std::unique_lock trava(travaExecucoes);
  // Gives true at once when nothing is running, and false if the limit passes with a run still
  // active.
  return fimExecucao.wait_for(trava, limite, [] { return execucoesAtivas == 0; });
}

// Only the address is kept, so the clock must outlive the runs. Runs already started keep the one
// they were given.
void setRelogioExecucoes(plat::Clock& relogio) { relogioExecucoes.store(&relogio); }

void instalarExecutorAgendamentoContinuo(TExecutorAgendamentoContinuo executor) {
  std::lock_guard trava(travaExecutor);
  // Takes effect for runs that have not yet made their copy. An empty function uninstalls the
  // executor, and continuous schedules are then not run.
  executorContinuo() = std::move(executor);
}

void inserirLogAgenda(const std::string& mensagem, int tipo, plat::Clock& relogio) {
  TLog log;
  log.setDataHora(relogio.now());
  log.setMensagem(mensagem);
  log.setTipo(tipo);
  TPersisteLog persiste;
  persiste.inserir(log);
}

void inserirMensagemAgenda(const std::string& titulo, const std::string& mensagem, int tipo,
                           const std::string& sistemaDestino, plat::Clock& relogio) {
  // Read once so that date and time belong to the same instant; two readings around midnight could
  // join the old date to 00:00.
  const auto agora = relogio.now();
  TMensagem m;
  m.setData(plat::dateOf(agora));
  m.setHora(plat::timeOf(agora));
  m.setTipo(tipo);
  m.setTitulo(titulo);
  m.setMensagem(mensagem);
  m.getSistemaDestino().setSigla(sistemaDestino);
  m.getSistemaOrigem().setSigla("VORN");
  m.setOperacao(tovnOutros);
  TPersisteMensagem persiste;
  persiste.inserirMensagem(m);
}

bool podeContinuarExecucaoAgenda(const TAgendaController& agenda) {
  TPersisteHistoricoAgendamento historico;
  return historico.podeContinuarExecucao(agenda.getIdAgendamentoTemporario());
}

void executarAgenda(TAgendaController& agenda, plat::Clock& relogio) {
  inserirLogAgenda(textoAgenda(agenda) + " foi iniciado.", 10006, relogio);
  // The closing text assumes a normal end and is replaced on cancellation. The check also follows
  // the last task, so a cancellation during that one is reported too. An exception skips the
  // closing line and is logged by Execute.
  std::string fim = textoAgenda(agenda) + " foi finalizado.";
  auto& tarefas = agenda.getTarefas();
  for (int i = 0; i < tarefas.count(); ++i) {
    auto* controller = dynamic_cast<TTarefaController*>(tarefas.get(i));
    if (!controller) continue;  // a plain task read from JSON cannot run
    controller->setRelogio(relogio);
    controller->setIdHistoricoAgendamento(agenda.getIdAgendamentoTemporario());
    controller->setIdAgendamento(agenda.getIdAgendamento());
    controller->Executar();
    if (!podeContinuarExecucaoAgenda(agenda)) {
      fim = textoAgenda(agenda) + " foi cancelado.";
      break;
    }
  }
  inserirLogAgenda(fim, 10007, relogio);
}
