#pragma once
// The Qt handlers behind plat::ui: message boxes, input, save and open
// dialogs, the display mode (under X11), the warning sound and the orderly
// end of the program. In a save or open dialog a name typed without an
// extension takes that of the type chosen (its first pattern's), or the
// request's defaultExtension when that type takes any extension ("*.*").
//
// On a platform that shows nobody a window (offscreen, minimal) a modal box
// would wait forever, so in the automatic mode the boxes and input dialogs
// keep the headless behaviour: a log line and the default answer. A call from
// any thread other than the GUI thread is answered the same way: a worker of
// the server must never wait for a click at an unattended screen, and a
// blocking hop to the GUI thread could deadlock a thread the GUI joins.

#include "platform/base/UiHooks.h"

class QMessageBox;

namespace qwvcl::ui {

enum class DialogMode {
  Automatic,   // real dialogs unless the platform is windowless
  AlwaysShow,  // real dialogs even offscreen (widget tests answer them)
};

// Installs the handlers; needs the QApplication. removeDialogHandlers puts the
// headless behaviour back (call it before the QApplication goes).
void installDialogHandlers(DialogMode mode = DialogMode::Automatic);
void removeDialogHandlers();

// The box a request is shown in, with Portuguese button texts and the
// application's name as title when the request has none, wide enough for
// that title in a window manager's title bar. Not yet shown.
void setUpMessageBox(QMessageBox& box, const plat::ui::MessageRequest& request);

}  // namespace qwvcl::ui
