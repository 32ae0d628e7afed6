#pragma once
// Without a window the log grid is mirrored on the program's log: each row
// goes out with the level its type column stands for, so an error row reads
// "[erro]" there.

#include <string_view>

#include "platform/base/UiHooks.h"

// "Erro…" → Error, "Aviso…" → Warning, the debug rows → Debug, any other type
// (start-up lines, tasks, schedules) → Info. Surrounding blanks do not matter.
plat::ui::LogLevel nivelConsole(std::string_view tipo);
