#pragma once
// The server's one scheduler thread. It works in passes of about six
// seconds: a heartbeat for VornMonitor, a "still alive" log line every five
// minutes, once a day (and at the first pass) the cleanup of old rows, the
// company registry buffer and the load of the day's schedules, then the
// start of every loaded schedule whose time of day has come (once each,
// through the installed run starter) and of the continuous send cycle when
// the send-cycle control says so.
//
// At its start it reports an unexpected stop of the previous run (the
// monitor's "MonitorUltimaLeitura.txt"), cancels interrupted runs, and after
// an automatic restart (the marker "DireruziVorn_iniciado_automaticamente")
// runs again the one schedule the stop interrupted.
//
// The load after a change of date takes every schedule of the new day, also
// those whose time has already come (a daily schedule at 00:00:00 is not
// missed); the first load and loads on request take only schedules whose
// time has not passed, so nothing runs twice in a day.
//
// Every moment and pause comes from the clock, so tests let days pass in
// seconds. The object owns its thread: Terminate asks it to stop (seen
// within a second), the destructor asks and joins.

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/base/DateTime.h"
#include "server/model/TAgenda.h"
#include "server/model/TListaGenerica.h"

namespace plat {
class Clock;
}
class TDMAgendamento;
class TIniciadorExecucao;
class TPersisteAgenda;
class TReferenciaLimpeza;

class TThreadVerificadoraAgendamentos {
 public:
  // `pasta`: the server program's folder (heartbeat, monitor and marker
  // files). `iniciador` starts the runs the passes find due. The daily
  // cleanup counts ages from `referencia` (the process's own, over the same
  // clock, so the start-up trim and this one agree). `dm`, `relogio`,
  // `iniciador` and `referencia` must outlive the object.
  TThreadVerificadoraAgendamentos(std::filesystem::path pasta, TDMAgendamento& dm, plat::Clock& relogio,
                                  TIniciadorExecucao& iniciador, TReferenciaLimpeza& referencia);
  ~TThreadVerificadoraAgendamentos();
  TThreadVerificadoraAgendamentos(const TThreadVerificadoraAgendamentos&) = delete;
  TThreadVerificadoraAgendamentos& operator=(const TThreadVerificadoraAgendamentos&) = delete;

  // Starts the thread running Execute.
  void iniciar();
  // Asks the work to stop; returns at once.
  void Terminate() { pararSolicitado = true; }
  bool terminado() const { return pararSolicitado; }
  // Terminate, then wait for the thread's end (within about a second unless
  // a database call is under way). From the thread that called iniciar.
  void aguardarTermino();

  // The thread's work, on the calling thread, until Terminate (tests drive
  // it from a clock event).
  void Execute();

  // The heartbeat pause (500 ms each side of the rename); tests shorten it.
  void setPausaControle(std::chrono::milliseconds pausa) { pausaControle = pausa; }

 private:
  void verificarFinalizacaoInesperada();
  void gravarArquivoControleVNemExecucao();
  void avisarAtividade();
  void limparDadosAntigos();
  void carregarAgendamentosDoDia(bool desdeMeiaNoite);
  void verificarAgendamentos();
  void reexecutarAgendamentoInterrompido(int idAgendamento);
  void iniciarExecucao(int idAgendamento, bool continuo);

  std::filesystem::path pasta;
  TDMAgendamento& dm;
  plat::Clock& relogio;
  TIniciadorExecucao& iniciador;
  TReferenciaLimpeza& referencia;
  std::unique_ptr<TPersisteAgenda> pAgendamento;
  TListaGenerica<TAgenda> AgendamentosDoDia;
  plat::TDateTime DataHoraInicial = 0;
  int idAgendamentoContinuo = -1;
  plat::TDateTime horarioUltimoAvisoAtividade;
  std::chrono::milliseconds pausaControle{500};
  std::atomic<bool> pararSolicitado{false};
  std::thread thread;
};
