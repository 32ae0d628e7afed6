#pragma once
// Process and window helpers of the task framework and the main window: end a
// process, find one by the name of its program, end every process of a name,
// close a window.
//
// Only processes of the server's own user are ever found or ended (a server
// run by root must not reach the office's other users' programs). A name
// matches without regard to case, ".exe" ignored, Windows programs under the
// launcher's prefix by their own name (plat::ProgramLauncher).
//
// Windows of other programs cannot be reached from here: there are no window
// titles to search and no window to probe. The window functions do nothing;
// callers end programs through the process functions, and the watch of a
// desktop program judges it by its process state instead.
//
// All functions are thread-safe and never throw.

#include <cstdint>
#include <string_view>

namespace plat {
class ChildProcess;
}

// A window of another program; 0 is "no window", the only value here.
using HJanela = std::uintptr_t;

// Ends the process at once when it is one of ours; nothing when it is gone,
// another user's, or the id is not a process id (0 or less, as the -1 of a
// failed search).
void matarProcesso(int pid);

// The lowest id of a process of ours that runs the named program; -1 when none.
int retornarPIDdoProcesso(std::string_view nomeExecutavel);

// Ends every process of ours that runs the named program, also those started
// by something else than the caller.
void matarProcessosPorNome(std::string_view nomeExecutavel);

// Nothing: no window titles here.
void fecharJanelaPorTitulo(std::string_view titulo);
void fecharJanela(std::string_view titulo);

// 0: no window is found for any process here.
HJanela buscarJanelaDoProcesso(const plat::ChildProcess& processo);
HJanela buscarJanelaPorIdProcesso(int pid);
