#pragma once
// The SAT distribution tasks (kinds 10009 NF-e and 10028 NFC-e; 10021 CT-e
// is TTarefaDistribuiSATCteController, which behaves the same): they hand
// the download of the fiscal documents to the separate program ServicoSat,
// which finds its work in the database and runs until it closes itself. A
// run only makes sure ServicoSat is running: when no process of ours runs
// it, the task starts it and waits until it is seen.
//
// ServicoSat is the program beside the server's executable; it is started
// directly (never through a shell or a batch file) in its own process group
// and detached, so it outlives the task. The wait polls every 200 ms of the
// task's clock; after 301 polls without it a new start follows, and after
// the sixth new start the task gives up with a debug line (no user message).
// Only debug log lines are written; nothing is raised of its own.

#include <string>

#include "server/core/tarefas/TTarefaController.h"

class TTarefaDistribuiSATController : public TTarefaController {
 public:
  TTarefaDistribuiSATController() = default;

  void Executar() override;

 protected:
  // The program's file name beside the server (tests run a stand-in of
  // their own name, so they never meet a real one).
  std::string nomePrograma = "ServicoSat";

 private:
  void iniciarProgramaDistribuicao();
  // Starts the program; false (after the debug line) when it cannot start.
  bool abrirPrograma();
  bool programaEmExecucao() const;
};
