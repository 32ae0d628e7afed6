#pragma once
// Qt keys as the Windows virtual-key codes the forms' key handlers compare
// (VK_TAB 9, VK_RETURN 13, VK_ESCAPE 27, VK_F5 116 …), and the modifiers as
// a TShiftState.
#include <Qt>

#include "qwvcl/controls/EventoTeclaGlobal.h"

namespace qwvcl::teclas {

// 0 for a key that has no virtual-key code here. With the keypad modifier
// the operator keys are the keypad's own codes (VK_ADD 107, VK_SUBTRACT 109).
int teclaVirtual(int teclaQt, Qt::KeyboardModifiers m = {});
TShiftState estadoShift(Qt::KeyboardModifiers m);

inline constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_ESCAPE = 27, VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35,
                     VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45,
                     VK_DELETE = 46, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DIVIDE = 111, VK_F5 = 116,
                     VK_F12 = 123;

}  // namespace qwvcl::teclas
