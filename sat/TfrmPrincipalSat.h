#pragma once
// The document distribution program's main object (a window without a window:
// the program is headless). It runs the program's cycle: each pass keeps
// tb_distribuicao_sc, the download state of every (work group, company,
// document kind) the program serves, in step with the server's SAT tasks,
// then runs every due row through the controller of its kind, then rests.
// Before the first pass it performs the one-shot NSU resets that conf.ini
// asks for.
//
// Every statement binds its values and commits on its own: there is no
// enclosing transaction, so a failure half-way leaves the earlier statements
// committed and the tasks still marked changed, and the next pass repeats the
// work. The object is used by one thread (the program's main thread), except
// FormClose, which any thread may call; the server edits the tasks meanwhile
// through its own connections. The debug lines and user messages go to the
// process's DMMensagens; the cycle's connection definition
// comes from the process's DMRecursosDB.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/base/Clock.h"
#include "platform/db/Result.h"

class TTarefaWSSatController;

class TfrmPrincipalSat {
 public:
  // The controller of a due row of one document kind; a new one per row.
  using CriadorControlador = std::function<std::unique_ptr<TTarefaWSSatController>()>;

  // Confines the process to its share of the processors (ajustarAfinidade).
  // `relogio` gives the cycle's time and pauses and is handed to every
  // controller; it must outlive the object. `pastaPrograma` holds conf.ini
  // (empty: the running program's folder).
  explicit TfrmPrincipalSat(plat::Clock& relogio = plat::Clock::system(), std::filesystem::path pastaPrograma = {});
  virtual ~TfrmPrincipalSat();
  TfrmPrincipalSat(const TfrmPrincipalSat&) = delete;
  TfrmPrincipalSat& operator=(const TfrmPrincipalSat&) = delete;

  // The program's whole run: the connection definition, the one-shot
  // requests and resets, then passes until three whole hours have passed
  // since the start (tested when a pass begins), the stop flag is set or the
  // table upkeep answers false. Answers the program's exit status: 0 for
  // those ends; 1 when an exception escaped a step, which is written as a
  // user message (or, when even that fails, to standard error) and ends the
  // run at once. Call it once.
  int timerInicioTimer();
  // Reads the one-shot requests of conf.ini [VORN] (ResetarNSU,
  // EmpresaResetarNSU, GrupoResetarNSU) and deletes each key, and Versao2,
  // as soon as it is read, so a request acts on one run only; every other
  // line keeps its bytes. A missing file asks for nothing.
  void carregarConfig();
  // Runs every due row through executarTarefaById, in the database's order,
  // until the stop flag is set after a row. Looks the continuous schedule up
  // once. Errors of the selection reach the caller.
  void receberNovosDfes();
  // Runs one due row with the controller of its kind ("CTE", "NFCE",
  // "NFCOM", exactly; anything else NF-e). An exception of the controller
  // becomes a user message with the kind's prefix and title and the run ends
  // normally; the history id is carried only (controllers get 1).
  void executarTarefaById(int idAgendamento, int idTarefa, int idHistorico, int codigoEmpresa, const std::string& grupo,
                          const std::string& tipoDocumento);
  // The end of a run that an exception escaped: the user message "Erro
  // capturado no ServicoSat:" + `mensagem` (standard error when the message
  // cannot be written), the stop flag, the debug line of the close.
  void ApplicationEvents1Exception(const std::string& mensagem);
  // Asks the cycle to end at its next check; a company's run in progress
  // finishes first. Any thread, a signal watcher's included.
  void FormClose() { encerrarAplicativo = true; }

  // Replaces the controller of one kind ("NFE", "CTE", "NFCE", "NFCOM"),
  // by default the kind's own (TTarefaWSSatNfeController and its siblings).
  void registrarControlador(const std::string& tipoDocumento, CriadorControlador criador);

  // Brings the table in step with the SAT tasks (kinds 10009 NF-e, 10021
  // CT-e, 10028 NFC-e): rows for the companies of each changed task, rows of
  // companies that left a task and of groups without any SAT task deleted,
  // the tasks' `alterada` set back to false. True when it completes; a
  // database error reaches the caller.
  bool atualizarTabelaDistribuicao();
  // The CNPJ a new row of the company gets, from the company registry of the
  // task's work group; empty (with a user message) when the company folder
  // does not exist or the registry has no record. Points the record engine's
  // current folders and company (the calling thread's) at the company.
  virtual std::string obterCnpjEmpresa(TTarefaWSSatController& tarefa, int codigoEmpresa);
  // Only when resetarNSU is set: every row back to NSU 0, due at once.
  void resetarUltimoNSU();
  // Only when empresaResetarNSU is 1 or more: the rows of that company of
  // grupoResetarNSU back to NSU 0, due at once, when the company folder
  // exists (a user message otherwise). The request is spent either way.
  void resetarNSUEmpresa();
  // Every column of the rows due for a query: due time passed by the
  // database's clock, kind other than "NFSE" (a NULL kind is never due).
  plat::db::Result selecionarDistribuicoesPendentes();

  // The continuous schedule's id handed to every controller: -1 until the
  // first pass looks it up, then that id or 0 when there is none.
  int idAgendamento = -1;
  // -1 for the whole run; carried along with each due row.
  int idHistorico = -1;
  std::atomic<bool> encerrarAplicativo{false};

  // The one-shot reset requests, as read from conf.ini.
  bool resetarNSU = false;
  int empresaResetarNSU = -1;
  std::string grupoResetarNSU;

 private:
  plat::Clock& fRelogio;
  std::filesystem::path fPastaPrograma;
  std::map<std::string, CriadorControlador> fControladores;
};
