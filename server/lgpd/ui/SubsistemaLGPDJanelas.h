#pragma once
// The data-protection subsystem's windowed part: its two entries of the main
// window's "Funcionalidades" menu, "Consultar Logs LGPD" (the log viewer,
// modal over the main window) and "Deletar Todos Logs LGPD" (after a
// question whose default is No, the preserved log tables are emptied). The
// task kind is the headless part's (criarSubsistemaLGPD); a program with
// windows lists both.
#include <filesystem>
#include <memory>

#include "server/core/TSubsistema.h"

// `pastaPrograma`: the server program's folder, where the viewer's files go.
std::unique_ptr<TSubsistema> criarSubsistemaLGPDJanelas(std::filesystem::path pastaPrograma);
