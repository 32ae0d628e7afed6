#pragma once
// The scheduler's data module (the global DMAgendamento): the state of the
// continuous eSocial/EFD-Reinf send cycle — when a cycle starts, when a
// running one is asked to give way to the next, when a hung one is given up
// — and the small shared flags around it: the request to reload today's
// schedules, the long-validity certificate token, the pace of update checks
// and the date of the last certificate scan.
//
// Three locks, never two held at once: sessaoCriticaEnvios (the cycle and
// the monitored files; log lines are written while it is held, so it always
// comes before the message service's lock), sessaoCriticaToken and
// sessaoCriticaRecargaAgendamentos. Any thread may call any operation.
//
// Cycles carry a number: the closing call of a run names the cycle it was
// started for, so a run given up after 50 minutes that returns later never
// closes a newer cycle.
//
// Time comes from the clock given at construction, which must outlive the
// module and be safe to read from every thread that calls it.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "server/persistence/TSinaisAgendamento.h"

namespace plat {
class Clock;
}

// A desktop program's event log file that the send cycle watches.
struct TArquivosLog {
  std::string NomeArquivo;       // Windows form, upper case
  plat::TDateTime DataHora = 0;  // last-write time when registered; 0: missing
  int CodigoEmpresa = 0;
  int idTarefa = 0;
};

class TDMAgendamento : public TSinaisAgendamento {
 public:
  // Installs itself as the scheduler signals' receiver and publishes itself
  // as DMAgendamento; the destructor undoes both when they still point here.
  explicit TDMAgendamento(plat::Clock& relogio);
  ~TDMAgendamento() override;
  TDMAgendamento(const TDMAgendamento&) = delete;
  TDMAgendamento& operator=(const TDMAgendamento&) = delete;

  // The scheduler pass's decision: true when a cycle starts now (the caller
  // then runs the continuous schedule for cicloAtual()). May pause 3 s on the
  // clock after the lock is released when a monitored file started it.
  bool deveIniciarEnviosWS();
  // End of a cycle. `ciclo`: the cycle the closing run was started for; a
  // closing call for an older cycle than the current one changes nothing.
  // 0 closes whatever cycle is current.
  void setFinalEnviosWS(bool preempcaoPorHorarioEnvio, int64_t ciclo = 0);
  // The number of the cycle the last positive deveIniciarEnviosWS started.
  int64_t cicloAtual();

  bool getSolicitarInterrupcaoEnvioWS();
  bool getAbortarEsperaRetornoWS();
  bool getEnviandoWS();
  // Registers or refreshes a monitored log file (Windows-form path).
  void atualizarListaArquivos(const std::string& nomeArquivo, int codigoEmpresa, int idTarefa);
  // "Executar agendamentos agora": a full cycle at the next pass, unless one
  // runs (then the operator is told so and nothing changes).
  void setEnvioImediato();
  void setTarefaAlterada() override;
  void setPossuiToken(bool PossuiToken);
  bool getPossuiToken();
  TArquivosLog& getBaseParaEnvio() { return baseParaEnvio; }
  void limparBaseParaEnvio();
  // True when no desktop program is generating events in the company folder
  // of the event log file `arquivoLog`.
  bool podeAcessarDiretorio(const std::string& arquivoLog);
  void setRecarregarAgendamentos(bool Recarregar) override;
  // Test and clear.
  bool getRecarregarAgendamentos();
  // True at most once an hour.
  bool deveVerificarAtualizacoes();

  plat::TDateTime getUltimaDataCertificados();
  void setUltimaDataCertificados(plat::TDateTime data);

  plat::Clock& getRelogio() const { return relogio; }

  // What the tests look at.
  plat::TDateTime getProximoEnvio();
  plat::TDateTime getHorarioPreempcaoEnvioWS();

 private:
  bool verificarArquivosAlterados();
  void log(const std::string& texto, bool debug);

  plat::Clock& relogio;
  std::mutex sessaoCriticaEnvios;
  std::mutex sessaoCriticaToken;
  std::mutex sessaoCriticaRecargaAgendamentos;
  std::mutex sessaoCriticaDiversos;  // update pace and certificate date, alone

  bool enviandoWS = false;
  bool solicitarInterrupcaoEnvioWS = false;
  bool tarefaAlterada = false;
  bool possuiToken = false;
  bool recarregarAgendamentos = true;
  plat::TDateTime inicioEnvioWS;
  plat::TDateTime horarioPreempcaoEnvioWS;
  plat::TDateTime horaSolicitacaoInterrupcaoWS = 0;
  plat::TDateTime ultimoLogAguardandoInterrupcao = 0;
  bool abortarEsperaRetornoWS = false;
  plat::TDateTime proximoEnvio;
  plat::TDateTime proximaVerificacaoAtu;
  std::vector<TArquivosLog> listaArquivos;
  TArquivosLog baseParaEnvio;
  plat::TDateTime UltimaDataCertificados = 0;
  int64_t ciclo = 0;
};

// The program's module; null before it is created.
extern TDMAgendamento* DMAgendamento;
