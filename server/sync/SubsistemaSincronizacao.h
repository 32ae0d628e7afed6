#pragma once
// The company registry synchronisation's part of the server program: its
// remote methods on TTarefaMetodos (MetodosSincronizacao.h).

#include <memory>

#include "server/core/TSubsistema.h"

std::unique_ptr<TSubsistema> criarSubsistemaSincronizacao();
