#pragma once
// The scope of one piece of work on a thread that serves many: a remote call
// on a connection thread (which keep-alive reuses for the next call) or a
// schedule run. It opens the task context of the message service and the
// record engine's folders, company and user, all empty at the start, and puts the
// thread back as it found it at the end, exceptions included, so nothing one
// call chose is seen by the next.

#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/persistence/TContextoTarefa.h"

class TEscopoTrabalho {
 public:
  TEscopoTrabalho() { VARIAVEISGLOBAIS::ContextoPastas::limpar(); }
  TEscopoTrabalho(const TEscopoTrabalho&) = delete;
  TEscopoTrabalho& operator=(const TEscopoTrabalho&) = delete;

 private:
  // Declared in this order: the folders are saved before they are cleared.
  TEscopoContextoTarefa contexto_;
  VARIAVEISGLOBAIS::ContextoPastas pastas_;
};
