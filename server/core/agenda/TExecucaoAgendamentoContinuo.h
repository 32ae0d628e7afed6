#pragma once
// The cycle of the continuous eSocial/EFD-Reinf schedule (installed as the
// run threads' continuous executor): once a day the certificate scan, then
// the schedule's tasks — or only the task and company whose event log file
// changed — with the night rule for the sending tasks and a stop between
// tasks when the send-cycle control asks for it. The cycle is always closed
// through the send-cycle control, whatever happens inside it.
//
// The daily scan rebuilds the certificate list (CERTIFIC, TBCertificados.h)
// in "DADOSGERAIS\" under the systems folder, exports every certificate still
// valid for use to its "Certificados\" folder (a new folder each time, so
// only the present certificates are found there) as <CPF or CNPJ>.pfx,
// protected by vg.SenhaCertificado (without it the folder stays empty and
// the refusal is logged), and warns the payroll users about expired and
// expiring certificates.
//
// The systems folder is the record engine's main data folder of the calling
// thread cut back by two levels, or, as in the run threads where that is
// unset, the systems folder of the server's settings.

#include <cstdint>
#include <filesystem>
#include <string>

namespace plat {
class Clock;
class CertStore;
}  // namespace plat
class TAgendamentoContinuo;
class TDMAgendamento;
class QWDataSource;

class TExecucaoAgendamentoContinuo {
 public:
  // `pastaPrograma`: where conf.ini is read (the server's folder unless a
  // test gives another).
  TExecucaoAgendamentoContinuo(TAgendamentoContinuo& agenda, plat::Clock& relogio, TDMAgendamento& dm, int64_t ciclo,
                               std::filesystem::path pastaPrograma);
  ~TExecucaoAgendamentoContinuo();

  // The cycle; never throws, always closes cycle `ciclo`.
  void executar();
  // The daily certificate scan; at most once per calendar day.
  void verificarCertificados();
  // The text after the first ':' of a certificate name; the whole name
  // without one.
  static std::string extrairInscricao(const std::string& nome);
  // One row of the open certificate list: only for a valid CPF or CNPJ.
  void gravarStatusCertificado(const std::string& inscricao, int status);
  // conf.ini [VORN] DiminuirProcessosNuturnos is "sim" (any case); read at
  // every call.
  bool diminuirProcessosNoturnos() const;
  // The run's task rows not started or running become cancelled.
  void cancelarTarefasPendentes();

  // The server's certificate store: conf.ini [CERTIFICADOS] Pasta, else
  // "certificados" beside the program.
  plat::CertStore lojaCertificados() const;
  // "DADOSGERAIS/" under the systems folder (local form, ending with '/').
  std::string pastaDadosGerais() const;

 private:
  TAgendamentoContinuo& agenda;
  plat::Clock& relogio;
  TDMAgendamento& dm;
  int64_t fCiclo;
  std::filesystem::path pastaPrograma;
  QWDataSource* qwdsCertificados = nullptr;  // during a scan only
};

// The executor the program installs (instalarExecutorAgendamentoContinuo):
// the cycle above on DMAgendamento, conf.ini beside the server. Without
// DMAgendamento nothing runs.
void executarAgendamentoContinuo(TAgendamentoContinuo& agenda, plat::Clock& relogio, int64_t ciclo);
