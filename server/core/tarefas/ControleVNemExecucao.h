#pragma once
// The server's heartbeat for VornMonitor: "EmExecucao_gravar.txt" is written
// in the server program's folder and then published by renaming it to
// "EmExecucao_intermediario.txt", which the monitor takes away at each of its
// passes. The rename never replaces: while the monitor has not taken the
// previous file, the new one stays under its first name and the next
// heartbeat overwrites it.
//
// Content: two lines, each ended by CR LF, plain ASCII: the moment as
// "dd/mm/yyyy hh:nn:ss", then the moment as a date-time number in the
// general float text with the decimal comma ("46371,7812384259"); two
// readings of the clock. The monitor relies on the second line.
//
// The scheduler thread and every task thread that waits on a desktop program
// write the same files: one process-wide mutex covers each write and its
// rename, so a heartbeat being written is never published half-written by
// another thread's rename.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace plat {
class Clock;
}

inline constexpr const char* kArqControleVNgravar = "EmExecucao_gravar.txt";
inline constexpr const char* kArqControleVNintermediario = "EmExecucao_intermediario.txt";

// One heartbeat in `pasta`: writes the file, calls `aposGravar` with its first
// line (the scheduler's debug line), pauses `pausa`, publishes it, pauses
// `pausa` again (outside the mutex). Never throws: a heartbeat that cannot be
// written shows up only on the monitor's side.
void gravarControleVNemExecucao(const std::filesystem::path& pasta, plat::Clock& relogio,
                                std::chrono::milliseconds pausa,
                                const std::function<void(const std::string&)>& aposGravar = {});
