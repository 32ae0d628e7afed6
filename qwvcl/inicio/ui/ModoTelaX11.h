#pragma once
// The display-mode handler of plat::ui under an X server, through XRandR:
// the screen sizes the server offers are searched from the last to the
// first, and the first of the asked width (and height, when given) is
// applied to the whole desktop. The size in use before the first change is
// kept, and a restore request goes back to it. XRandR sizes carry no colour
// depth, so none is chosen. GUI thread only; installed by
// installDialogHandlers under the xcb platform.
#include "platform/base/UiHooks.h"

namespace qwvcl::ui {

// True when the server took the size; false (with a log line when the
// server could not be asked) otherwise.
bool trocaModoTelaX11(const plat::ui::DisplayModeRequest& pedido);

}  // namespace qwvcl::ui
