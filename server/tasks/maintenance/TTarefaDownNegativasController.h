#pragma once
// The clearance-certificate task (kind 10002): for every company, one step
// at a time, the office-manager program GEQW runs with the framework's
// parameter file and fetches the company's certificates itself, with an
// outside capture program beside it. A run that raises is followed by the
// end of every process of ours running GEQW or the capture program, and is
// started again (at most 50 times more); a run that reports failure (the
// watch posts its own message) is started again at once, at most 3 runs in
// all. A company given up after either bound ends with 10005. An error that
// escapes a step ends the whole run with a message naming the step.
//
// The capture program's executable name is conf.ini [CERTIDOES]
// ProgramaCaptura beside the server (empty: none). Its windows and GEQW's
// are closed by title (Processos.h).

#include <set>
#include <string>

#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class TTarefaDownNegativasController : public TTarefaControllerDireruzi {
 public:
  // Reads the capture program's name from the server's conf.ini.
  TTarefaDownNegativasController();

  // Never raises for a company's failure; database errors while recording
  // a failed step propagate.
  void Executar() override;

  // The upper-cased executable names ended after a raised run.
  const std::set<std::string>& getAplicativosAuxiliares() const { return listaAplicativosAuxiliares; }

 private:
  // True when a run succeeded; false when the company was given up.
  bool executarComRepeticao();
  void matarAplicativosAuxiliares();
  void fecharJanelasAuxiliares();

  std::set<std::string> listaAplicativosAuxiliares;
  std::string programaCaptura;  // as the setting names it
};
