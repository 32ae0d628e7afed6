#pragma once
// The screen size the report preview lays itself out on: the primary
// screen's, or the size a test set in its place (a test cannot change the
// offscreen platform's screen). GUI thread only.
#include <QSize>
#include <optional>

QSize TamanhoTela();
// Puts `tamanho` in place of the screen's; none gives the screen back.
void DefineTamanhoTela(std::optional<QSize> tamanho);
