#pragma once
// The document distribution program's main object (a window without a window:
// the program is headless). Here it keeps tb_distribuicao_sc, the download
// state of every (work group, company, document kind) the program serves, in
// step with the server's SAT tasks, performs the one-shot NSU resets that
// conf.ini asks for and selects the rows due for a query.
//
// Every statement binds its values and commits on its own: there is no
// enclosing transaction, so a failure half-way leaves the earlier statements
// committed and the tasks still marked changed, and the next pass repeats the
// work. The object is used by one thread (the program's main thread); the
// server edits the tasks meanwhile through its own connections. The debug
// lines and user messages go to the process's DMMensagens, which must exist.
#include <string>

#include "platform/db/Result.h"

class TTarefaWSSatController;

class TfrmPrincipalSat {
 public:
  TfrmPrincipalSat();
  virtual ~TfrmPrincipalSat();
  TfrmPrincipalSat(const TfrmPrincipalSat&) = delete;
  TfrmPrincipalSat& operator=(const TfrmPrincipalSat&) = delete;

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

  // The one-shot reset requests, as read from conf.ini.
  bool resetarNSU = false;
  int empresaResetarNSU = -1;
  std::string grupoResetarNSU;
};
