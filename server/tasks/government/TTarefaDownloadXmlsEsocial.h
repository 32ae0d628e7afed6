#pragma once
// The eSocial XML download task (kind 10025): starts the outside downloader
// when it is not running and a request is pending: a folder whose name holds
// "_INICIO" or "_INICIADO" (in any case) under "DOWNLOADESOCIAL" of a payroll
// work group. It neither waits for the downloader nor reads anything back.
#include "server/core/tarefas/TTarefaControllerDireruzi.h"

class TTarefaDownloadXmlsEsocial : public TTarefaControllerDireruzi {
 public:
  // Never lets an exception escape: the row of company 1 ends 10004, and
  // after a failure (posted) 10005.
  void Executar() override;
  // Whether a request folder is pending in any work group of the payroll
  // system ("SISTEMA" is no group).
  bool existeSolicitacaoDownloadEsocial();
};
