#pragma once
// What the windows of the library ask about the Qt platform they run on.

namespace qwvcl::ui {

// True when the Qt platform cannot show a window to anybody (offscreen,
// minimal). Needs the QApplication.
bool isWindowless();

}  // namespace qwvcl::ui
