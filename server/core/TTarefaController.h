#pragma once
// The base of every task controller: a task (TTarefa) that the server can
// validate and run. The factory (TFabricaTarefas, through
// TPersisteTarefaDireruzi) makes the controller of a task's kind; kinds
// without a class of their own get this plain one, whose run starts the
// desktop program of the task's system once per company.
//
// The run itself (executable path, command line, the per-company loop) is
// declared after fromJSON/toJSON/clonar and before validarCampos, with the
// task framework. A controller is used by one thread and destroyed through
// its virtual destructor by whoever created it.

#include <cstdint>
#include <filesystem>

#include "server/model/TTarefa.h"

class TTarefaController : public TTarefa {
 public:
  // No form fields; the parameter file is parametrosTarefa.ini in the
  // server program's folder.
  TTarefaController();
  ~TTarefaController() override;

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
  const std::filesystem::path& getArquivoParametros() const { return arquivoParametros; }

 protected:
  int32_t fIdHistoricoTarefa = 0;
  int32_t fIdAgendamento = 0;
  int32_t ultimaPorcentagem = 0;
  int32_t proximoLimite = 0;
  int32_t fEmpresaEnviar = 0;  // 0: the eSocial/EFD-Reinf send is not limited to one company
  std::filesystem::path arquivoParametros;
};

// The folder of the server's executable (where conf.ini lives).
std::filesystem::path getPastaProgramaServidor();
