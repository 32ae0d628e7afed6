#pragma once
// The payment-receipt download task (kind 10014). For every company of one
// work group of EFQW or DPQW that has an open guide it has a helper fetch the
// federal revenue's payment receipts of the months around that guide, then
// writes each receipt's payment into the open guide it fits and files the
// receipt PDFs.
//
// Two helpers, chosen by the form field checkProcessoSerpro:
// - API mode: the government-API communicator, driven through
//   "Parametros.json" with the office's API credentials (SERPCONF of the
//   general data folder);
// - portal mode: the e-CAC receipt helper, driven through "parameters.json"
//   with a certificate of the server's store chosen per company.
// Both are Windows programs in the server program's folder, named by the
// server's conf.ini, [APLICACOES_AUXILIARES] ComunicadorApi and AuxiliarEcac
// (empty: nothing is started, with a warning). The e-CAC helper's page
// address is [APLICACOES_AUXILIARES] PaginaPagamentosEcac (empty by default).
// Each start ends a running instance first and hands the helper its work
// folder in Windows form; the task then polls that folder.
//
// "Parametros.json" carries the API secret and the certificate password in
// the clear because the communicator must read them: it is created readable
// by the service user only and removed as soon as the attempts that read it
// are over. Secrets never reach a log line, a trace or a message.
//
// The task checks no cancellation and writes no per-company history rows.
// Each run builds its own tables (they belong to the run's thread); the
// engine's folders are the thread's. Every wait passes on the task's clock,
// and "today" is the clock's date. The diagnostic markers TESTAR_ECAC.txt
// (a trace in "arquivoTeste_ecac.txt" beside the server) and
// TESTANDO_ECAC.QD (two questions, which never hold a run without a display)
// live in the launcher's test marker folder (AplicativoPortal.h).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class QWDataSource;
class QWTable;
class TDMDownloadPagGuias;

enum TipoSistema { tsEFQW = 0, tsDPQW = 1 };

// "EFQW", "DPQW", or empty for any other value.
std::string siglaTipoSistema(TipoSistema sistema);

// One entry of the company list.
class TInscricoes {
 public:
  std::string inscricaoEmpresa;      // CNPJ (14), CPF (11) or CEI (12) as the registry holds it
  std::string inscricaoCertificado;  // CNPJ or CPF of the certificate (portal mode)
  std::string cpfResponsavel;        // for a CEI company: the responsible person's CPF
  bool permiteCobrancaSerpro = false;
};

// The account codes one guide passes to the guide a receipt pays.
class TDadosContab {
 public:
  int32_t cdPrincipal = 0, cdMulta = 0, cdJuros = 0, cdAcFim = 0;
  int32_t ccPrincipal = 0, ccMulta = 0, ccJutos = 0, ccAcFim = 0;
};

class TTarefaDownloadComprArrecadController : public TTarefaControllerDireruzi {
 public:
  // The form fields comboSistemas (one option per visible system, read from
  // the database) and checkProcessoSerpro. Database errors propagate.
  TTarefaDownloadComprArrecadController();
  ~TTarefaDownloadComprArrecadController() override;

  // Runs over every company of the list; never lets an error of a company's
  // receipts escape, but an error elsewhere (a guide table that cannot be
  // opened) leaves after the closing log line.
  void Executar() override;

  // ---- Settings (read anew at each use) ----
  // The system of comboSistemas: its values joined without line breaks, cut
  // before the first '-'; "DPQW" gives tsDPQW, anything else tsEFQW.
  TipoSistema lerSistema() const;
  // API mode: the values of checkProcessoSerpro joined are exactly "TRUE".
  bool modoSerpro() const;

  // ---- The company list ----
  // Rebuilds the list from the chosen system's EMPRESAS (API mode) or from
  // CERTWIN (portal mode) in the engine's main folder, with its log lines.
  void carregarListaEmpresas();
  const std::vector<std::pair<std::string, TInscricoes>>& getListaEmpresas() const { return listaEmpresas; }

  // ---- Checks of one company (CodigoEmpresa set) ----
  // Whether the company has an open guide; sets DataIni and DataFim.
  bool possuiGuiaEmAberto();
  // Portal mode: a certificate of CnpjCertificado's holder valid today.
  bool possuiCertificadoValido();
  // Judges the helper's result files of PastaProcessamento (the first found
  // decides and is deleted); false with MensagemErro set.
  bool arquivoFoiBaixado();

  // ---- The communicator (API mode) ----
  bool consultarComprovantesSerpro();
  void lerConfiguracaoSerpro();
  // Writes W + "Parametros.json" (mode 0600). W in Windows form.
  void gravarParametrosSerpro(const std::string& W, const std::string& subServico, const std::string& identificador);
  bool realizarDownloadEcacSerpro(const std::string& W);
  bool aguardarRetornoSerpro(const std::string& W);
  // The path (Windows form) where the receipt's PDF is expected.
  std::string emitirComprovanteSerpro(const std::string& numero);

  // ---- The e-CAC helper (portal mode) ----
  bool baixarComprovantesEcac();
  void gravarParametrosEcac();
  bool iniciarDownloadEcac();
  bool aguardarRetornoEcac();

  // ---- Receipts and guides ----
  bool processarComprovantes();
  bool conciliarComprovanteEFQW(const std::string& codigo, const std::vector<std::string>& valores);
  bool conciliarComprovanteDPQW(const std::string& codigo, const std::vector<std::string>& valores);
  // The codes of the latest guide of the company and collection code whose
  // CDPrincipal is not 0; false (dados untouched) when there is none.
  bool buscarDadosContabeisEFQW(int ano, const std::string& codRecolhimento, const std::string& codigo,
                                TDadosContab& dados);
  bool buscarDadosContabeisDPQW(int ano, const std::string& codRecolhimento, const std::string& codigo,
                                TDadosContab& dados);
  // Files the PDF (Windows form or local) of a receipt that fit no guide.
  void arquivarComprovanteBaixado(const std::string& arquivo);
  // The clock's date and time as "dd_mm_yyyy_hh_nn_ss" (no time at 00:00:00).
  std::string gerarCarimboDataHora();

  // Appends "<now> | Empresa: <code> -> <text>" to the trace file when the
  // marker TESTAR_ECAC.txt exists.
  void gravarTesteEcac(const std::string& texto);

  // Per-company state, set by Executar; public for the tests of the steps.
  std::string MensagemErro;
  std::string CodigoEmpresa;
  std::string CnpjCertificado;
  std::string CnpjEmpresa;
  bool dataPreenchida = false;
  TipoSistema sistemaAtual = tsEFQW;
  std::string PastaComprovantes;  // Windows form, as the folders below
  std::string PastaProcessamento;
  std::string PastaPDF;
  std::string PastaPaginas;
  std::string DataIni, DataFim;  // yyyymmdd
  std::string TipoEmpresa;
  int32_t ComprovantesEncontrados = 0;
  std::string InscricaoContratante, InscricaoAutorPedidoDados, InscricaoContribuinte, ConsumerKey, ConsumerSecret,
      CaminhoCertificado, SenhaCertificado;

  // The group folder G (Windows form, with its backslash); throws
  // plat::Exception "Grupo inválido: <base>" when the base is not one plain
  // folder name.
  std::string pastaGrupo();
  // Sets the engine's main folder to G and the company folder to G + code.
  void definirPastasEmpresa();

 private:
  TDMDownloadPagGuias& dm();
  void processarEmpresa(std::size_t indice, const std::string& codigo, const TInscricoes& inscricoes);
  // Starts the helper named by the conf.ini key on the work folder W, after
  // ending a running instance and asking `pergunta` when the test marker
  // says so (empty: no question). Without a name: a warning, nothing else.
  void iniciarAuxiliar(const char* chave, const std::string& W, const std::string& pergunta);
  // [APLICACOES_AUXILIARES] of the server's conf.ini.
  std::string configuracaoAuxiliar(const char* chave);
  bool perguntarTeste(const std::string& texto);
  bool conciliar(bool efqw, const std::string& codigo, const std::vector<std::string>& valores);
  bool buscarDadosContabeis(QWTable& tabela, int ano, const std::string& codRecolhimento, const std::string& codigo,
                            TDadosContab& dados);

  std::vector<std::pair<std::string, TInscricoes>> listaEmpresas;
  std::unique_ptr<TDMDownloadPagGuias> dm_;
  std::string documentoComprovante;  // the current receipt's PDF (or number, API mode)
  std::string textoMulta, textoJuros;
};
