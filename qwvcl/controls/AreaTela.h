#pragma once
// The screen's two measures and the fitting of a window into it: the whole
// screen's size, which the report preview lays itself out on, and the part
// of it a window may cover (the screen less the desktop's panels). Each can
// be set in place of the screen's, since a test cannot change the offscreen
// platform's screen. A window that its design sizes in pixels keeps that size
// unless the screen is smaller. Main thread only.
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

namespace qwvcl {

// The primary screen's whole size, or the one set below.
QSize tamanhoDaTela();
// Sets the size tamanhoDaTela answers (nullopt: the screen's again).
void defineTamanhoDaTela(std::optional<QSize> tamanho);

// The primary screen's available area, or the one set below.
QRect areaDaTela();
// Sets the area areaDaTela answers (nullopt: the screen's again); for
// checking windows at the screen sizes of an office.
void defineAreaDaTela(std::optional<QRect> area);

// The whole of the screen janela is on (the primary one while it is on none),
// or 0, 0, 1024 × 768 without a screen; never the size set above.
QRect telaDaJanela(const QWidget& janela);

// The height a window's title bar and frame add to its client area.
constexpr int kMolduraJanela = 32;

// Shrinks janela so that it, with its title bar, fits areaDaTela(), and
// keeps it inside that area.
void caberNaTela(QWidget& janela);

}  // namespace qwvcl
