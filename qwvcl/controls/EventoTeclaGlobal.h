#pragma once
// The library's process-wide key hook: when a program assigns it, the key-down
// handlers of the library's dialogs offer it every key first. Nobody assigns
// it by default. Keys are the Windows virtual-key codes (TeclasQt.h), which
// the handler may change (0 = swallowed). Set it before the windows open; GUI
// thread only.
#include <functional>

enum TShiftFlag : unsigned { ssShift = 1u, ssAlt = 2u, ssCtrl = 4u };
using TShiftState = unsigned;
using TEventoTecla = std::function<void(int& Key, TShiftState Shift)>;

extern TEventoTecla EventoTeclaGlobal;
