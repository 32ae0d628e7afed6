/*
 * Answers each screen measure from the first source that has one: for size and area, the value set
 * by the caller, then the primary screen, then a fixed fallback. caberNaTela builds on areaDaTela,
 * so a set area also governs how windows are fitted.
 */
#include "qwvcl/controls/AreaTela.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace qwvcl {

namespace {

std::optional<QRect>& areaDefinida() {
  static std::optional<QRect> a;
  return a;
}

std::optional<QSize>& tamanhoDefinido() {
  static std::optional<QSize> t;
  return t;
}

}  // namespace

QSize tamanhoDaTela() {
  if (tamanhoDefinido()) return *tamanhoDefinido();
  const QScreen* tela = QGuiApplication::primaryScreen();
  return tela ? tela->size() : QSize(800, 600);
}

void defineTamanhoDaTela(std::optional<QSize> tamanho) { tamanhoDefinido() = tamanho; }

QRect areaDaTela() {
  if (areaDefinida()) return *areaDefinida();
  const QScreen* tela = QGuiApplication::primaryScreen();
  return tela ? tela->availableGeometry() : QRect(0, 0, 1024, 768);
}

void defineAreaDaTela(std::optional<QRect> area) { areaDefinida() = area; }

QRect telaDaJanela(const QWidget& janela) {
  const QScreen* tela = janela.screen() ? janela.screen() : QGuiApplication::primaryScreen();
  return tela ? tela->geometry() : QRect(0, 0, 1024, 768);
}

void caberNaTela(QWidget& janela) {
  const QRect area = areaDaTela();
  const int largura = std::min(janela.width(), area.width() - 8);
  // On a 1024 × 768 area a window gets at most 1016 × 728: 8 pixels of margin each way, and 32
  // more of height for the title bar.
  const int altura = std::min(janela.height(), area.height() - kMolduraJanela - 8);
  if (largura != janela.width() || altura != janela.height()) janela.resize(largura, altura);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // forbids; a window still too large then starts at the area's left edge.
  const int x = std::clamp(janela.x(), area.left(), std::max(area.left(), area.right() - janela.width()));
  const int y =
      std::clamp(janela.y(), area.top(), std::max(area.top(), area.bottom() - janela.height() - kMolduraJanela));
  if (janela.isWindow() && (x != janela.x() || y != janela.y())) janela.move(x, y);
}

}  // namespace qwvcl
