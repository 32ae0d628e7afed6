#pragma once
// The part of the screen a window may cover, and the fitting of a window
// into it. A window that its design sizes in pixels keeps that size unless
// the screen is smaller. Main thread only.
#include <QRect>
#include <optional>

class QWidget;

namespace qwvcl {

// The primary screen's available area, or the one set below.
QRect areaDaTela();
// Sets the area areaDaTela answers (nullopt: the screen's again); for
// checking windows at the screen sizes of an office.
void defineAreaDaTela(std::optional<QRect> area);

// The height a window's title bar and frame add to its client area.
constexpr int kMolduraJanela = 32;

// Shrinks janela so that it, with its title bar, fits areaDaTela(), and
// keeps it inside that area.
void caberNaTela(QWidget& janela);

}  // namespace qwvcl
