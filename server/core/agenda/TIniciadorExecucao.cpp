/*
 * Keeps one process-wide pointer to the run starter, atomic so threads can read it.
 */
#include "server/core/agenda/TIniciadorExecucao.h"

#include <atomic>

namespace {
std::atomic<TIniciadorExecucao*> instalado{nullptr};
}

TIniciadorExecucao* TIniciadorExecucao::atual() { return instalado.load(); }

void TIniciadorExecucao::instalar(TIniciadorExecucao* iniciador) { instalado.store(iniciador); }
