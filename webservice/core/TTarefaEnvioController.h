#pragma once
// The common base of WebServiceVorn's two send tasks (eSocial and
// EFD-Reinf): the numbers a command of the server carries, the three codes
// of its last lines, the task's work group, and the program's wait.
//
// The base's setIdAgendamento is not virtual: this class keeps a field and
// setter of that name of its own, which hide the base's; the base's field
// stays 0 in this program. The schedule run's id is the model's
// (setIdHistoricoAgendamento), which the history and status rows use.
//
// A controller lives for one command, on the program's main thread.

#include <cstdint>
#include <functional>
#include <string>

#include "server/core/tarefas/TTarefaController.h"

class QWDataSource;

class TTarefaEnvioController : public TTarefaController {
 public:
  TTarefaEnvioController();
  ~TTarefaEnvioController() override;

  void setIdAgendamento(int32_t idAgendamento) { fIdAgendamento = idAgendamento; }
  int32_t getIdAgendamento() const { return fIdAgendamento; }
  void setIdTarefa(int32_t idTarefa) { fIdTarefa = idTarefa; }
  int32_t getIdTarefa() const { return fIdTarefa; }
  void setCodigoEmpresa(int32_t codigoEmpresa) { fCodigoEmpresa = codigoEmpresa; }
  int32_t getCodigoEmpresa() const { return fCodigoEmpresa; }

  // The initialisation record's code, its send code and its initial-events
  // code (command lines 6 to 8). Nothing here.
  virtual void setInicializacao(int codReg, int envio, int eventosIniciais);

  // The work group of the task: the column base of its tb_tarefas row, read
  // on a connection of its own. A task without a row raises plat::Exception
  // "ID da tarefa não encontrado:<id>". Empty when the base is NULL, the id
  // matches more than one row, or the base is not one plain folder name (it
  // comes from the client and becomes part of folder paths); the caller's
  // folder checks then report the missing folder. Database errors propagate.
  std::string getBaseTarefa();

  // The program's wait: every wait of a send task calls pump() once per
  // turn, which writes the heartbeat when it is due and answers true when
  // the program must stop (the task should then end at once). Without an
  // installed pump (tests of the task alone) it answers false.
  void setPump(std::function<bool()> pump) { fPump = std::move(pump); }
  bool pump() { return fPump ? fPump() : false; }

 protected:
  // Cursor over the task's event log; made, placed and freed by the derived
  // task.
  QWDataSource* DSLog = nullptr;
  int32_t fIdAgendamento = 0;
  int32_t fIdTarefa = 0;
  int32_t fCodigoEmpresa = 0;

 private:
  std::function<bool()> fPump;
};
