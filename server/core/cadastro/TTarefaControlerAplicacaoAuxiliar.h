#pragma once
// The base of the tasks that hand each company to an auxiliary console
// program (a document converter, a consumer of a national document service)
// which prints its result and ends. Per company: the company's name and
// registration number from the EFQW company table of the work group, the
// command line from the subclass, the program run without a shell under the
// launcher's Windows prefix with its output captured and a time limit, and
// the output posted to the users as a success or an error.
//
// The task works in the EFQW folder of its work group, whatever its own
// system: getPastaSistemas() + "EFQW\" + base + "\" (the base must be one
// plain folder name). Status per company: 10002 at its start, then 10004, or
// 10005 when its program could not be started, ran out of time, printed
// nothing or printed ERRO, when executarAplicacao raised, or when the company
// is not in the company table (the next company follows). Any other error
// ends the loop: that company gets 10005 and the "Erro na execução da etapa"
// message; the companies after it are not processed.
//
// The program's exit code is not looked at: only its output decides. The
// time limit runs on the task's clock; on time-out every program of that
// name of ours is killed, and the child's process group too. Used by one
// thread, as every task.

#include <cstdint>
#include <string>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"

namespace plat {
class ChildProcess;
}
class QWDataSource;

class TTarefaControlerAplicacaoAuxiliar : public TTarefaControllerDireruzi {
 public:
  // `Aplicacao`: the program's name without extension (the factory's
  // creator argument, from [APLICACOES_AUXILIARES]).
  explicit TTarefaControlerAplicacaoAuxiliar(std::string Aplicacao);
  ~TTarefaControlerAplicacaoAuxiliar() override;

  void Executar() override;

  // Loads the company's name and registration number from the group's EFQW
  // company table into the message service and InscricaoEmpresa; false (with
  // nothing loaded) when the code is not in the table. The engine's errors
  // propagate.
  virtual bool carregarDadosEmpresa(int codigo);
  // Called by carregarDadosEmpresa on the company's record (the data source
  // stands on it) for what a subclass reads besides; nothing here.
  virtual void lerRegistroEmpresa(QWDataSource& ds);
  // The program's command line for the company, in Windows form (the program
  // path first, mapped when started); empty (here) runs nothing. Only its
  // first 1023 characters are used.
  virtual std::string getParametrosAplicacao(int codigo);
  // Called with the output of a run that succeeded; nothing here.
  virtual void processarRetornoSucesso(const std::string& saida);
  // Runs the program for the company and posts its answer; true when the
  // company's work succeeded (an empty command line included).
  virtual bool executarAplicacao(int codigo);
  // The class's name for log lines; each subclass gives its own.
  virtual std::string ClassName() const { return "TTarefaControlerAplicacaoAuxiliar"; }

  void setDiretorioTrabalho(const std::string& v) { DiretorioTrabalho = v; }
  const std::string& getDiretorioTrabalho() const { return DiretorioTrabalho; }
  void setInscricaoEmpresa(const std::string& v) { InscricaoEmpresa = v; }
  const std::string& getInscricaoEmpresa() const { return InscricaoEmpresa; }
  void setAplicacao(const std::string& v) { Aplicacao = v; }
  const std::string& getAplicacao() const { return Aplicacao; }
  void setTempoMinutosLimite(int16_t v) { TempoMinutosLimite = v; }
  int16_t getTempoMinutosLimite() const { return TempoMinutosLimite; }

  // DiretorioTrabalho := DiretorioPrincipalDaTarefa + the code in decimal.
  void definirDiretorioTrabalho(int codigo);
  void processarEmpresa(int codigo, int indice);
  // A user message titled with the task's description, carrying
  // DiretorioTrabalho.
  void inserirMensagemRetorno(const std::string& texto, bool sucesso);
  // The captured bytes as text: blocks of 4095 bytes, each cut at its first
  // zero byte, decoded from Windows-1252.
  static std::string lerSaidaAplicacao(const std::string& bytes);
  void encerrarAplicacaoPorTempo(plat::ChildProcess& processo);
  // True when the last Executar ended its loop by an error (an invalid
  // group, a company table that could not be read) rather than by the end
  // of the list or a stop request: what a subclass does after the loop may
  // depend on it.
  bool getExecucaoInterrompida() const { return ExecucaoInterrompida; }

 private:
  bool ExecucaoInterrompida = false;
  std::string DiretorioTrabalho;
  std::string InscricaoEmpresa;
  std::string Aplicacao;
  int16_t TempoMinutosLimite = 0;
};
