#pragma once
// The DCTFWeb guide download task (kind 10024, "Download Guias DCTFWeb -
// SERPRO"). For the companies of one DPQW work group enabled for automatic
// DCTFWeb guides, each unpaid INSS/e-Social guide whose competence was not
// fetched yet has the government-API communicator (the payment-receipt
// task's, named by conf.ini [APLICACOES_AUXILIARES] ComunicadorApi) obtain
// the declaration's three PDFs; they are filed under the group's
// "ESOCIAL\<MM>_<AAAA>\" and recorded in GUIADCTF for the payroll program.
//
// Folders are kept in Windows form (they go into the communicator's request)
// and reached through the process-wide path mapping. The work group (`base`,
// from the client) reaches a path only as one plain folder name. Each run
// builds its own tables (they belong to the run's thread); every wait and
// every date is the task's clock's. "Parametros.json" carries the API secret
// and the certificate password in the clear because the communicator reads
// them: it is created readable by the service user only and removed when
// each communicator run ends. The test marker TESTANDO_SERPRO.QD (the
// launcher's marker folder, AplicativoPortal.h) asks before every start.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class QWDataSource;
class TDMDownloadPagGuias;

class TDadosEmpresa {
 public:
  std::string inscricaoEmpresa;  // CNPJ/CPF as the registry holds it
};

class TTarefaDownloadGuiasDCTFWeb : public TTarefaControllerDireruzi {
 public:
  TTarefaDownloadGuiasDCTFWeb();
  ~TTarefaDownloadGuiasDCTFWeb() override;

  // The whole run: status rows of company 1 (10002, then 10004; 10005 when
  // the body or a company failed) and the stage's start and end log lines.
  // Never lets an exception escape.
  void Executar() override;

  // ---- Steps, public for the tests ----
  // The body: settings, companies, and each company's guides. Throws
  // plat::Exception "Grupo inválido: <base>" before any folder is set when
  // the base is no plain folder name.
  void processar();
  // The work-group folder "<sistemas>DPQW\<base>\" (Windows form).
  std::string pastaGrupo();
  // Reads SERPCONF and checks it; false after posting the failing check's
  // message.
  bool lerConfiguracaoSerpro();
  // Fills ListaEmpProcessar with the enabled companies in code order.
  void carregarEmpresas();
  // Whether the company CodigoEmpresa has an unpaid INSS/e-Social guide due
  // in the last 90 days (January and February: also in last year's file).
  bool possuiGuiaEmAberto();
  // (Re)creates "<grupo>\<código>\DCTFWEB_SERPRO_VORN\PROCESSANDO\" and sets
  // PastaProcessamento to it.
  bool criarPastaProcessamento();
  // The guide loops of the company CodigoEmpresa.
  void processarGuias();
  // Whether GUIADCTF holds the competence (yyyymm) for the displayed code.
  bool guiaJaBaixada(const std::string& codEmpresa, int competencia);
  // One communicator run for the sub-service; the wait's answer.
  bool executarComunicador(const std::string& subServico);
  // Polls the work folder every second until the run is over.
  bool aguardarComunicador();
  // Reports the first answer file present; true when one ended the guide.
  bool relatarArquivosRetorno();
  // Files the three PDFs and writes the GUIADCTF row; false at the first
  // missing copy.
  bool arquivarPDFs();
  // The clock's "yyyy_mm_dd_hh_nn_ss".
  std::string carimbo();

  std::string InscricaoContratante, InscricaoAutorPedidoDados, InscricaoContribuinte, ConsumerKey, ConsumerSecret,
      CaminhoCertificado, SenhaCertificado;
  std::string CodigoEmpresa;
  std::vector<std::pair<std::string, TDadosEmpresa>> ListaEmpProcessar;
  std::string CnpjEmpresa;
  std::string PastaProcessamento;  // Windows form, with its backslash
  std::string MensagemErro;
  std::string PeriodoApuracao;  // AAAAMM
  std::string Competencia;      // AAAAMM

 private:
  TDMDownloadPagGuias& dm();
  void definirPastasEmpresa();
  // One walk over a year's guide file with the filter; `final` ends the
  // success message.
  void percorrerGuias(int ano, const std::string& filtro, const std::string& final);
  bool perguntarTeste();
  // Opens the year's guide file read-only, filtered with option texts.
  void abrirGuias(QWDataSource& ds, int ano, const std::string& filtro);

  std::unique_ptr<TDMDownloadPagGuias> dm_;
  bool empresaFalhou = false;
};
