#pragma once
// The server program's subsystems as the main window runs them: the headless
// list of Costuras (subsistemasDoPrograma), then the windowed parts that the
// subsystems keep in their ui libraries, which the headless program library
// does not link. Each windowed part only adds menu entries, so listing them
// last changes no start-up order; their entries come after the others'.

#include <filesystem>
#include <memory>
#include <vector>

#include "server/core/TSubsistema.h"

// `pastaPrograma`: the server program's folder.
std::vector<std::unique_ptr<TSubsistema>> subsistemasDoProgramaComJanelas(const std::filesystem::path& pastaPrograma);
