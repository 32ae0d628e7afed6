#pragma once
// The government-service tasks' part of the server program: the bridge
// object of the send-cycle control, built when the program's modules are
// made (its channel cleaned then), and the close-command hook that publishes
// through it.

#include <filesystem>
#include <memory>
#include <string>

#include "server/core/TSubsistema.h"
#include "server/tasks/government/CanalWS.h"

// `pastaCanal` and `nomePrograma` as for TTarefaWSController (empty: the
// server program's folder).
std::unique_ptr<TSubsistema> criarSubsistemaGoverno(std::filesystem::path pastaCanal = {},
                                                    std::string nomePrograma = kProgramaWS);
