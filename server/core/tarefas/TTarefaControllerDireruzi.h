#pragma once
// The server-side base of most task controllers: a working folder of the
// task, set by the kinds that use one, with a direct log writer and the
// process helpers of the task framework.

#include <string>
#include <string_view>

#include "server/core/tarefas/TTarefaController.h"
#include "server/model/TLog.h"

class TTarefaControllerDireruzi : public TTarefaController {
 public:
  TTarefaControllerDireruzi() = default;
  ~TTarefaControllerDireruzi() override;

  void setDiretorioPrincipalDaTarefa(const std::string& v) { DiretorioPrincipalDaTarefa = v; }
  const std::string& getDiretorioPrincipalDaTarefa() const { return DiretorioPrincipalDaTarefa; }

  // One line of the server log, stamped now, bypassing the message service
  // (10001 error, 10002 warning, 10003/10004 start and end, 10999 debug);
  // raises the new-log flag. Database errors propagate.
  void inserirLog(const std::string& mensagem, TipoLog tipo);
  // conf.ini [MIQW] PastaPreProcessados is "SIM" in any case of letters.
  bool usarPastaPreProcessados();
  // See Processos.h: every process of ours running that program ends; the
  // window of that title in any case is asked to close.
  void matarProcessosPorNome(std::string_view nomeExecutavel);
  void fecharJanelaPorTitulo(std::string_view titulo);
  // Posts the error message of a task forced to stop in its stage 1 ("Problemas
  // na execução da etapa 1, referente a tarefa '<id> - <descrição>. ..." with
  // the error's text) and records status 10005 for company code 1.
  void postarFalhaEtapa1(const std::string& erro);

 private:
  std::string DiretorioPrincipalDaTarefa;
};

// The folder of a company's eSocial files: the base folder with a trailing
// backslash, the company, and "ESOCIAL\" in production (ambiente 1), else
// "ESOCIAL-PRE_FICTICIOS\".
std::string getDiretorioEsocialEmpresa(const std::string& pastaBase, const std::string& empresa, int ambiente);
