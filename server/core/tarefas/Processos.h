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
// Windows are the X server's top-level windows (plat::desktop): the desktop
// programs run under the launcher's prefix show theirs there. Without a
// display no window is found and none is closed, as when no window has the
// title.
//
// All functions are thread-safe and never throw.

#include <cstdint>
#include <string_view>

namespace plat {
class ChildProcess;
}

// A window of another program; 0 is "no window".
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

// Asks the first top-level window with that title to close, as its close
// button would, and waits up to 5 s for it to go; nothing when no window has
// that title. fecharJanelaPorTitulo compares titles without regard to case,
// fecharJanela exactly.
void fecharJanelaPorTitulo(std::string_view titulo);
void fecharJanela(std::string_view titulo);

// The first top-level window, shown or not, of the process; 0 when it has
// none.
HJanela buscarJanelaDoProcesso(const plat::ChildProcess& processo);
HJanela buscarJanelaPorIdProcesso(int pid);
