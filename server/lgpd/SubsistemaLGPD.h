#pragma once
// The data-protection subsystem's part of the server program: the log
// preservation task kind (10018). It creates no process-wide module: each
// run builds its own user tables. Its menu entries open windows, so they are
// the windowed part's, in ui/ (criarSubsistemaLGPDJanelas).
#include <memory>

#include "server/core/TSubsistema.h"

std::unique_ptr<TSubsistema> criarSubsistemaLGPD();
