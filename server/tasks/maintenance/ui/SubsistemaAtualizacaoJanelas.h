#pragma once
// The maintenance subsystem's windowed part: the main window's "Restaurar
// Cópias" (in "Funcionalidades", "Cópias de Segurança") opens the backup
// history, TfrmArquivosRestauracao, modal over the main window. The task
// kinds and hooks are the headless part's (criarSubsistemaAtualizacao); a
// program with windows lists both.
#include <memory>

#include "server/core/TSubsistema.h"

std::unique_ptr<TSubsistema> criarSubsistemaAtualizacaoJanelas();
