#pragma once
// The fiscal-document tasks' part of the server program: their task kinds.
#include <memory>

#include "server/core/TSubsistema.h"

std::unique_ptr<TSubsistema> criarSubsistemaFiscal();
