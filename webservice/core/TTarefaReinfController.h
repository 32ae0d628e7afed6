#pragma once
// The EFD-Reinf send task of WebServiceVorn: for the company of the command,
// cleans the test registrations the work group asked for, then sends the
// pending events of the company's EFD-Reinf log LOGREINF in asynchronous
// batches and queries the results of the batches sent, under the company's
// EFD-Reinf exclusivity file. A run is bounded (8 minutes on the task's
// clock, 140 exchanges with the service): what is left stays in LOGREINF for
// the next command. It keeps nothing of the command's last three lines.
//
// LOGREINF is read and written by field name through its loaded definition:
// several of its places are our reading of the desktop layout, and the record
// engine refuses writes to such a definition unless the installation accepts
// it. A run checks that before it takes the exclusivity file, so a batch the
// service accepted can always be marked as sent.
//
// One object serves one command on the program's main thread. Its waits are
// the task's clock's, and every wait and loop turn calls pump(); a true
// answer (the program must stop) ends the loops.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/DateTime.h"
#include "webservice/core/TTarefaEnvioController.h"

class TDMReinf;
class TLoteReinfRest;

class TTarefaReinfController : public TTarefaEnvioController {
 public:
  TTarefaReinfController();
  ~TTarefaReinfController() override;

  // The cycle for fCodigoEmpresa of the task's work group. Errors of the
  // online cleanup, of the company record and the refusal of an unconfirmed
  // LOGREINF or PNLREINF layout propagate before the exclusivity file is
  // taken; errors of the send and query steps are posted inside them; an
  // error after the file was taken propagates once it was given back.
  void Executar() override;

  // The limit test at checkpoint `rotulo`: true (one warning per run) once
  // 8 minutes passed since the start or 140 operations were made; latched.
  bool verificarLimiteExecucao(const std::string& rotulo);
  // One "[REINF_CHK] " debug line of the run's state, and of the current
  // record of the step's cursor when `comRegistro` (and a cursor is open).
  void registrarRastreio(const std::string& texto, bool comRegistro = false);
  // Whether the company's EFQW record asks for restricted production
  // (AmbienteReinf 2). Errors of the read propagate.
  bool verificarAmbienteTeste();
  // Releases (status 0) the waiting R-2099 once every other event of codes 1
  // to 16 is final (1, 3 or 5); true when one was released.
  bool liberarSerie2000();
  // Releases the waiting R-4099 when at most one record of the log (itself)
  // is not final; true when one was released.
  bool liberarSerie4000();

  // The send step: due events in send order into batches of one code.
  void enviarEventos(bool Testes);
  // Sets up the view of the open cursor for the next pass; false ends the
  // send step.
  bool prepararDSLog(bool R2099NoFim, int aguardandoSeguidos);
  // True when the current record passed the XSD validation; otherwise it
  // becomes "Erro" with "Arquivo não validado pelo XSD.".
  bool verificarValidacaoXSD();
  // The query step: after `esperaMs`, one query per event in status 7,
  // one second apart; ten queries in a row without a result end it.
  void consultarRetornos(bool Testes, int esperaMs);

  // The cleanup list `arquivo` (Windows form or local) of the work group:
  // read, deleted, one R-1000 clean-up event per line sent to restricted
  // production. Nothing when the file is absent; errors propagate.
  void executarLimpezaOnline(const std::string& arquivo);
  // The clean-up event of an inscription, as one text.
  std::string montarXmlLimpezaOnline(const std::string& inscricao);
  // "1" for 14 characters, "2" for 11, "0" otherwise.
  static std::string retornarTipoInscricao(const std::string& inscricao);
  // "ID" + type + the inscription (a CNPJ's first 8 characters) padded with
  // "0" to 14 + local date and time now + "00001".
  std::string gerarIdEventoLimpeza(const std::string& inscricao);

  // The folder of conf.ini, the certificate store and the "Reinf" folder of
  // the batches; the program's own unless given (tests).
  void setPastaPrograma(const std::filesystem::path& pasta) { fPastaPrograma = pasta; }

  bool getR1000PendenteEnvio() const { return R1000PendenteEnvio; }
  int getOperacoesExecutadas() const { return fOperacoesExecutadas; }
  void setOperacoesExecutadas(int n) { fOperacoesExecutadas = n; }
  // Starts the run's clocks and counters as Executar does (steps called
  // alone).
  void iniciarContagem();

 protected:
  // Closes the cursor of a step however the step ends.
  class PassoDSLog;

  // The step's cursor on LOGREINF of the company folder: controls mode (the
  // return parser's second cursor writes the same file), no posting checks.
  // Null when it does not open.
  std::unique_ptr<QWDataSource> criarDSLog();
  std::unique_ptr<TLoteReinfRest> criarLote();
  TDMReinf& dmReinf();
  // Releases the first record of `evento` in status 6 ("Aguardando") when
  // `serieFinal`, given the open cursor, answers that the rest of its series
  // is final.
  bool liberarFechamento(int evento, const std::function<bool(QWDataSource&)>& serieFinal);
  // A wait on the task's clock, then a pump; true when the program must stop.
  bool esperar(std::chrono::milliseconds duracao);
  // Status and StatusIDX of the cursor's record (in edit).
  void gravarStatus(int status);

  // The current record of the step's cursor (stLogReinf): its fields are
  // read by name from the open DSLog, so there is no buffer pointer of our
  // own here.
  bool R1000PendenteEnvio = false;
  plat::TDateTime fInicioExecucao = 0;
  int fOperacoesExecutadas = 0;
  bool fLimiteProcessamentoAtingido = false;

 private:
  std::filesystem::path fPastaPrograma;
  std::unique_ptr<TDMReinf> fDMReinf;
};
