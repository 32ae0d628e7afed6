#pragma once
// How a companion program (the watchdog, the restore tool) starts the server
// of its folder: on its own, in a new session so that it outlives whoever
// started it, with its standard output and error appended to
// "DireruziVorn.log" beside the program (set aside as "DireruziVorn.log.1",
// replacing it, once it has reached 5 MB). The starter's terminal, pipe or
// log is never handed on, so a script's `$(VornRestore …)` ends when the tool
// does, not when the server does.

#include <cstdint>
#include <filesystem>

inline constexpr const char* kArquivoSaidaDireruziVorn = "DireruziVorn.log";
inline constexpr std::uintmax_t kLimiteSaidaDireruziVorn = 5u * 1024 * 1024;

// Starts `executavel` (the server's program) from its own folder, without
// arguments, and lets it run by itself. Throws plat::SpawnError when it
// cannot be started. Thread-safe.
void iniciarDireruziVorn(const std::filesystem::path& executavel);
