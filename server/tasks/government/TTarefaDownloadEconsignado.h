#pragma once
// The e-Consignado download task (kind 10026, "Download Econsignado"). For
// every company of every work group of the payroll system DPQW that is due,
// it has the e-Consignado downloader (the portal helper of
// AplicativoPortal.h, profile e-Consignado) fetch the payroll-loan data of
// one competence from the employer portal into a CSV per company:
// "<grupo>\DOWNLOADSPORTALEMPREGABRASIL\ECONSIGNADO\<MMAAAA>\<first 8
// characters of the inscription>_<MMAAAA>.csv", whose last line tells the
// outcome. It queries only after the 20th, for the next month (02/2026
// itself from 1 to 20 February 2026), and takes no group or company once
// 06:00 of the day after the task was built has come.
//
// The groups are the folders of the payroll folder (not the task's base);
// company folders are plain decimal names 1 to 999 holding EMPRESAS.QD.
// conf.ini [APLICACOES_AUXILIARES] PortalEmpregador (the portal's address,
// empty by default) and CaminhoNavegador (the browser the helper drives)
// are handed to the helper only. A company counts as having a certificate
// when the server's store holds one of the CPF or CNPJ its CERTWIN row names,
// valid today. Every date and wait is the task's clock's; each run builds
// its own tables. Runs in the thread of its schedule run.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"

namespace plat {
class Clock;
}
class TDMESocial;
class TDMDownloadPagGuias;

class TTarefaDownloadEconsignado : public TTarefaControllerDireruzi {
 public:
  // Takes `relogio` (the system clock when null) as the task's clock and
  // sets HoraLimite from its present moment.
  explicit TTarefaDownloadEconsignado(plat::Clock* relogio = nullptr);
  ~TTarefaDownloadEconsignado() override;

  // The run: status rows of company 0 (10002, then 10004, or 10005 with the
  // message "Erro na tarefa:..." after any error). Never lets an exception
  // escape.
  void Executar() override;

  // ---- Steps, public for the tests ----
  void processarDownloadEconsignado();
  // Deletes the 02/2026 CSV of every company once; the marker
  // "LIMPECONS0226.QD" beside the server says it ran.
  void limparCompetencia022026();
  // The upper-cased names of the payroll folder's sub-folders but SISTEMA,
  // in name order; names that are no plain folder name are left out.
  static std::vector<std::string> listarGruposDoSistema(const std::filesystem::path& pastaDPQW);
  // Line 9 of the group's "__CONFGERAL.QD".
  static int getOpcaoGeralEconsignado(const std::string& pastaGrupo);
  // CERTWIN's InscricaoCertificado of the company in the group; "" without
  // a row.
  std::string getInscricaoCertificado(int empresa, const std::string& pastaGrupo);
  bool possuiCertificadoValido(const std::string& inscricao);
  // The CSV (local path) exists and its last line holds "SUCESSO".
  static bool competenciaJaProcessada(const std::filesystem::path& csv);
  // Deletes a pending CSV ("Consulta pendente") until the 25th.
  void verificarConsultaPendente(const std::filesystem::path& csv);
  std::string getCompetenciaAtual();
  std::string getCompetenciaSeguinte();
  bool passouDoDia20();
  bool atingiuHoraLimite();
  // [APLICACOES_AUXILIARES] CaminhoNavegador, by default Chrome's usual path.
  std::string getCaminhoNavegador();

  plat::TDateTime HoraLimite = 0;
  std::string CaminhoNavegador;
  std::string DiretorioExe;  // Windows form
  bool BuscarCompetencia022026 = false;

 private:
  void processarGruposEconsignado();
  bool processarEmpresasDoGrupo(const std::string& pastaGrupo);
  void processarEmpresaEconsignado(int empresa, const std::string& pastaGrupo);
  // "parameters.json" of the processing folder of the base folder.
  void gravarParametrosEconsignado(const std::string& pastaBase, const std::string& competencia,
                                   const std::string& inscricao, const std::string& certificado, bool caepf);
  std::string pastaDPQW();
  // Two seconds, every running helper ended, two seconds more.
  void pausaComParada(const std::string& executavel);

  // The run's tables, built at their first use (they belong to the thread
  // of the run that builds the task).
  TDMESocial& dmESocial();
  TDMDownloadPagGuias& dmGuias();

  std::unique_ptr<TDMESocial> dmESocial_;
  std::unique_ptr<TDMDownloadPagGuias> dmGuias_;
};
