#pragma once
// The core's own part of the program, first of the subsystems: its remote
// method classes, the scheduler's data module, the run starter that run-now
// requests use, and the continuous send cycle's executor.

#include <memory>

#include "server/core/TSubsistema.h"

std::unique_ptr<TSubsistema> criarSubsistemaNucleo();
