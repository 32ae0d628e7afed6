/*
 * Keeps one process-wide pointer to the installed receiver and forwards signals to it.
 */
#include "server/persistence/TSinaisAgendamento.h"

#include <atomic>

namespace {
std::atomic<TSinaisAgendamento*> instalado{nullptr};
}

TSinaisAgendamento* TSinaisAgendamento::atual() { return instalado.load(); }

void TSinaisAgendamento::instalar(TSinaisAgendamento* sinais) { instalado.store(sinais); }

void sinalizarRecarregarAgendamentos(bool recarregar) {
  // Loaded once, so the null test and the call use the same pointer.
  if (auto* s = TSinaisAgendamento::atual()) s->setRecarregarAgendamentos(recarregar);
}

void sinalizarTarefaAlterada() {
  if (auto* s = TSinaisAgendamento::atual()) s->setTarefaAlterada();
}
