#pragma once
// The task kinds of the eSocial and EFD-Reinf data: 10007 eSocial send,
// 10008 EFD-Reinf send, 10022 monthly FGTS guide download and 10025 eSocial
// XML download. Registered by the subsystem's plug-in at start-up.
#include <filesystem>
#include <string>

// `pastaCanal` and `nomePrograma` as for TTarefaWSController (empty: the
// server program's folder).
void registrarTarefasEsocialReinf(const std::filesystem::path& pastaCanal, const std::string& nomePrograma);
