#pragma once
// The top-level windows of the desktop's programs (those of the Windows
// programs run under the launcher's prefix among them), as an X11 window
// manager sees them: found by title or by the process that owns them, and
// asked to close the way a title bar's close button asks.
//
// Each call opens its own connection to the X server named by DISPLAY (or
// setDisplayName), so calls are thread-safe and never share state with the
// program's own windows. Without a display, or when the server cannot be
// reached, nothing is found and nothing is closed. Errors of the X server
// (a window that vanished meanwhile) only leave that window out; nothing
// here throws.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::desktop {

// An X11 window id; 0 is "no window".
using WindowId = std::uint32_t;

// The X server to ask instead of DISPLAY (empty: DISPLAY again). For tests,
// which run their own server; set before the calls that should use it.
void setDisplayName(std::string name);

// The top-level windows whose title (_NET_WM_NAME, else WM_NAME) equals
// `title`: exactly, or without regard to the case of letters (the
// Windows-1252 repertoire, as plat::sameText). The window manager's client
// list when it keeps one, else the root window's children (a reparenting
// manager's frames are looked through to the client window in them); in
// that order.
std::vector<WindowId> findByTitle(std::string_view title, bool ignoreCase);

// The first top-level window, mapped or not, whose _NET_WM_PID is `pid` and
// whose client machine (WM_CLIENT_MACHINE, when set) is this one; 0 when
// none.
WindowId findByProcess(int pid);

// Asks the window to close: WM_DELETE_WINDOW when it takes that protocol,
// otherwise _NET_CLOSE_WINDOW to the window manager. Then waits until the
// window is destroyed or unmapped, up to `limit`. True when it went (also
// when it was gone already); false when it is still there at the limit, or
// when it takes no close request and no window manager handles one.
bool close(WindowId window, std::chrono::milliseconds limit);

}  // namespace plat::desktop
