#pragma once
// The base of every task controller: a task (TTarefa) that the server can
// validate and run. The factory (TFabricaTarefas, through
// TPersisteTarefaDireruzi) makes the controller of a task's kind; kinds
// without a class of their own get this plain one, whose run starts the
// desktop program of the task's system once per company.
//
// What every task gets from here: the status rows of its run per company
// (tb_tarefa_execucao), the stop check of its run, the folders of the desktop
// systems and of the server, the exchange with a desktop program (parameter
// file, start, watch, answer), the heartbeat that keeps VornMonitor quiet
// while a task waits, a recursive folder delete and the reader of the FGTS
// guide downloader's answers.
//
// Desktop programs: the parameter file is "parametrosTarefa_<run id>.ini" in
// the server program's folder (one per run, so two runs at once never write
// the same file; removed when the task object is destroyed). The program is
// started through plat::ProgramLauncher (Windows programs under the command
// prefix), with its output thrown away, and watched by its process state: a
// probe fails while the program is stopped or a zombie, and its 101st failed
// probe ends it.
//
// Time (the moments written and every pause) comes from the task's clock, the
// machine's unless setRelogio gave another. A controller is used by one
// thread and destroyed through its virtual destructor by whoever created it.
// Paths of the desktop systems are in Windows form, reached through the
// process-wide plat::PathMapper; names are found without regard to case.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "server/model/THistoricoTarefa.h"
#include "server/model/TTarefa.h"

namespace plat {
class ChildProcess;
class Clock;
enum class ChildOutput;
}  // namespace plat

class TTarefaController : public TTarefa {
 public:
  // No form fields; the parameter files live in the server program's folder.
  TTarefaController();
  // Removes the parameter file this task wrote.
  ~TTarefaController() override;

  // The desktop program of the task's system, in Windows form:
  // getPastaSistemas + sigla + "\SISTEMA\" + sigla + ".EXE".
  virtual std::string getCaminhoExecutavel();
  // "\"" + getCaminhoExecutavel() + "\" _VORN# TAREFA \"" + parameter file +
  // "\"": the parameter file in Windows form when a launcher prefix is set
  // (the program then runs under it), else as a local path.
  virtual std::string getLinhaComando();
  // Per company of the list, in order: status 10002, the parameter file, the
  // desktop program run and watched, its answer posted, status 10004 (10005
  // when the program failed). Stops before a company when the run was asked
  // to stop. Errors of one company give it 10005 and the next one follows;
  // a missing program or an error of the watch ends the task (that company
  // 10005, those not reached 10003). An error while recording 10005, or a
  // company code that is not a whole number, leaves Executar.
  virtual void Executar();
  // Checks the form fields before a task is stored; nothing here. A kind
  // that checks its fields raises plat::Exception saying what is wrong.
  virtual void validarCampos();

  void setIdAgendamento(int32_t v) { fIdAgendamento = v; }
  int32_t getIdAgendamento() const { return fIdAgendamento; }
  void setEmpresaEnviar(int32_t v) { fEmpresaEnviar = v; }
  int32_t getEmpresaEnviar() const { return fEmpresaEnviar; }
  void zerarEvolucao() {
    ultimaPorcentagem = 0;
    proximoLimite = 0;
  }
  // The parameter file of the task's run (set the run's id first).
  std::filesystem::path getArquivoParametros() const;

  // The clock of the task's waits and stamps; it must outlive the task.
  void setRelogio(plat::Clock& relogio) { fRelogio = &relogio; }
  plat::Clock& getRelogio() const { return *fRelogio; }

  // The desktop systems' root (Windows form) with a trailing backslash, read
  // from the task settings on every call.
  std::string getPastaSistemas();
  // The server program's folder (local) with a trailing '/'.
  std::string getPastaDireruziVORN();
  // getPastaSistemas + sigla + "\" + base + "\": the task's work group.
  // Throws plat::Exception when the base, which the client sets, is not one
  // plain folder name.
  std::string getDiretorioPrincipal();
  // False once the run was asked to stop; true for a run without a row.
  bool podeContinuarExecucao();

  // The execution row of the task, company and run; 0 when there is none.
  int getIdHistoricoTarefaEmpresa(int codigoEmpresa);
  // The execution row of the task and run, whatever the company; 0 when none.
  int getIdHistoricoTarefa();
  // Sets the status of the rows of the task, company and run (company 0: the
  // row of a task not run per company). Database errors propagate.
  void atualizarStatusTarefaEmpresa(int codigoEmpresa, TipoStatusExecucao status);
  void atualizarStatusTarefa(TipoStatusExecucao status);

  // Writes the parameter file for one company (an old file is removed
  // first): sections TAREFA, PARAMETROS and CAMPOS, Windows-1252, CR LF. An
  // error (a kind without a title) propagates; what was written stays.
  void gravarArquivoParametros(const std::string& empresa, int idTarefaExecucao);
  // [VORN] Port of the server's conf.ini. A missing file or port is posted
  // as an error and the program is asked to end; the text (maybe empty) is
  // still returned.
  std::string getPortaDireruzi();
  // Starts the desktop program and watches it until it ends. True when it
  // ended with exit code 0; false (with an error message posted) when it
  // could not start, ended otherwise, or was ended after its 101st failed
  // probe. Errors that are not the program's (the clock, the database)
  // propagate.
  bool executarSistema();
  // [RETORNO] Mensagens of the parameter file, when not empty, as a user
  // message (inserirMensagemRetornoSistema).
  void lerRetornoTarefa();
  // A message of kind 10001 from the task's system to the server's users.
  void inserirMensagemRetornoSistema(const std::string& retorno);
  // One heartbeat (see ControleVNemExecucao.h), with the pauses of a task.
  void gravarArquivoControleVNemExecucao();

  // Asks the window of exactly that title to close (see Processos.h).
  void fecharJanela(const std::string& titulo);
  // n + 1 pauses of one second (one for n <= 0); for n > 600, a heartbeat
  // after every 301st pause.
  void aguardarSegundos(int n);
  // Deletes the folder (Windows form or local; a trailing separator is
  // allowed) with its sub-folders and files, except hidden entries (names
  // starting with '.'), which stay with the folders holding them. True also
  // when the folder does not exist; false on any error.
  bool deletarDiretorio(const std::string& pasta);
  // Posts the answers the FGTS guide downloader left in
  // py/PROCESSANDO_FD/ (Erro.txt, ListaRetorno_FD.txt) and deletes them.
  void processarListaRetornosFGTSDigital();

 protected:
  // Waits up to `limite` for the program to end, in slices of the clock.
  bool aguardarProcesso(plat::ChildProcess& processo, std::chrono::milliseconds limite);
  // Starts the Windows program of a command line in Windows form, never
  // through a shell: split as the program's runtime splits it (`padrao` when
  // it has no word), the first word mapped to a local path (kept as given on
  // an unmapped drive, so the start reports it), under the launcher's
  // prefix. Throws plat::SpawnError when it cannot start.
  plat::ChildProcess iniciarLinhaComando(const std::string& linha, plat::ChildOutput saida,
                                         const std::string& padrao = {});
  // Posts an error message titled with the task's description, no folder.
  void postarErro(const std::string& mensagem);
  // The sigla of the task's system in upper case.
  std::string siglaMaiuscula() const;

  int32_t fIdHistoricoTarefa = 0;
  int32_t fIdAgendamento = 0;
  int32_t ultimaPorcentagem = 0;
  int32_t proximoLimite = 0;
  int32_t fEmpresaEnviar = 0;  // 0: the eSocial/EFD-Reinf send is not limited to one company
  // The server program's folder + "parametrosTarefa.ini"; the file of a run
  // is named after it (getArquivoParametros).
  std::filesystem::path arquivoParametros;

 private:
  plat::Clock* fRelogio;
  std::filesystem::path fArquivoGravado;  // the parameter file to remove at the end
};

// The folder of the server's executable (where conf.ini lives).
std::filesystem::path getPastaProgramaServidor();

// A Windows-form path as a local one, found without regard to case; empty
// when its drive is not mapped.
std::filesystem::path caminhoLocalDesktop(const std::string& caminhoWindows);
