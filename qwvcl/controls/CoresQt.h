#pragma once
// Colours as the desktop programs and vg keep them, on Qt widgets. A value is
// 0x00BBGGRR, or 0x800000nn for the system colour nn (clWindow, clGrayText,
// clBtnFace …), which follows the application's palette.
#include <QColor>
#include <cstdint>

class QWidget;

namespace qwvcl::cores {

// The colour a value stands for now (system colours from the application's
// palette).
QColor corQt(uint32_t cor);

// Background and text of a control: the palette roles of both its base
// (edits, lists) and its window, so every widget kind shows them.
void aplicarCorFundo(QWidget& w, uint32_t cor);
void aplicarCorTexto(QWidget& w, uint32_t cor);

}  // namespace qwvcl::cores
