#pragma once
// The server-side base of most task controllers: a working folder of the
// task, set by the kinds that use one, with the log writer and the process
// helpers of the task framework.

#include <string>

#include "server/core/TTarefaController.h"

class TTarefaControllerDireruzi : public TTarefaController {
 public:
  TTarefaControllerDireruzi() = default;
  ~TTarefaControllerDireruzi() override;

  void setDiretorioPrincipalDaTarefa(const std::string& v) { DiretorioPrincipalDaTarefa = v; }
  const std::string& getDiretorioPrincipalDaTarefa() const { return DiretorioPrincipalDaTarefa; }

 private:
  std::string DiretorioPrincipalDaTarefa;
};
