#pragma once
// The integration task (kind 10006): one of the desktop programs runs one of
// its integration routines for every company of the task. The kind chosen in
// the form names the program that owns it; the task points its system at
// that program and lets the framework run it per company with the parameter
// file, whose [CAMPOS] section carries the form's values.
//
// The kind 10002 runs once, for the first company the registry
// (DMCadastroEmpresas) gives for the task's work group; the work group,
// which the client sets, reaches a path only as one plain folder name.

#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class TTarefaInterligacaoController : public TTarefaControllerDireruzi {
 public:
  // The form: comboTiposInterligacao (the kinds of the integration-kind
  // table whose system is not GEQW, read from the database now),
  // comboMesCompetencia, comboTipoGeracaoEFQW, checkRateioTomadorDPQW,
  // checkBloquear. Database errors propagate.
  TTarefaInterligacaoController();

  // An error in finding the kind's program or the companies is posted as
  // "Erro na execução em uma tarefa de interligação:" + the error, and
  // nothing runs; otherwise the framework's run.
  void Executar() override;

 private:
  int getTipoInterligacao();
  bool identificarSistemaDaInterligacao();
  void restringirPrimeiraEmpresaDoGrupo();
};
