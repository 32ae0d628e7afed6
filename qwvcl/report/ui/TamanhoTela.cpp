/*
 * Answers the size held in a function-local static while one is set; otherwise asks the primary
 * screen, or gives 800 by 600 without one.
 */
#include "qwvcl/report/ui/TamanhoTela.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

std::optional<QSize>& tamanhoDefinido() {
  static std::optional<QSize> t;
  return t;
}

}  // namespace

QSize TamanhoTela() {
  if (tamanhoDefinido()) return *tamanhoDefinido();
  const QScreen* tela = QGuiApplication::primaryScreen();
  return tela ? tela->size() : QSize(800, 600);
}

void DefineTamanhoTela(std::optional<QSize> tamanho) { tamanhoDefinido() = tamanho; }
