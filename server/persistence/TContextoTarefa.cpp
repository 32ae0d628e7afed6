#include "server/persistence/TContextoTarefa.h"

TContextoTarefa& TContextoTarefa::atual() {
  // Built on a thread's first use (empty texts allocate nothing) and freed
  // when the thread ends.
  thread_local TContextoTarefa contexto;
  return contexto;
}

void TContextoTarefa::limpar() {
  diretorioAtual.clear();
  diretorioAtualLog.clear();
  nomeEmpresa.clear();
  cpfCnpj.clear();
}
