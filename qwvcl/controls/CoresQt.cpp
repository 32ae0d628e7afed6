/*
 * Turns the 32-bit colour numbers of the forms into Qt colours and puts them on widgets. corQt
 * decides between a palette lookup and plain colour bytes, and both setters go through it. They
 * change a copy of the widget's palette, so roles they do not name keep their colours.
 */
#include "qwvcl/controls/CoresQt.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace qwvcl::cores {

namespace {

// The system colours the forms name, by their index in the low byte.
QColor corDoSistema(uint32_t indice) {
  // Read at each call, so a changed application palette shows in the next lookup.
  const QPalette p = QApplication::palette();
  switch (indice) {
    case 0x05: return p.color(QPalette::Base);                      // clWindow
    case 0x08: return p.color(QPalette::Text);                      // clWindowText
    case 0x0D: return p.color(QPalette::Highlight);                 // clHighlight
    case 0x0E: return p.color(QPalette::HighlightedText);           // clHighlightText
    case 0x0F: return p.color(QPalette::Button);                    // clBtnFace
    case 0x10: return p.color(QPalette::Dark);                      // clBtnShadow
    case 0x11: return p.color(QPalette::Disabled, QPalette::Text);  // clGrayText
    case 0x12: return p.color(QPalette::ButtonText);                // clBtnText
    case 0x18: return p.color(QPalette::ToolTipBase);               // clInfoBk
    case 0x17: return p.color(QPalette::ToolTipText);               // clInfoText
    default: return p.color(QPalette::Window);
  }
}

}  // namespace

QColor corQt(uint32_t cor) {
  if (cor & 0x80000000u) return corDoSistema(cor & 0xFFu);
  // Red is in the lowest byte and blue in the third: 0x00FFFF00 gives red 0, green 255, blue 255.
  return QColor(static_cast<int>(cor & 0xFF), static_cast<int>((cor >> 8) & 0xFF),
                static_cast<int>((cor >> 16) & 0xFF));
}

void aplicarCorFundo(QWidget& w, uint32_t cor) {
  QPalette p = w.palette();
  const QColor c = corQt(cor);
  // Disabled is included so that a disabled field shows the colour too.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(g, QPalette::Base, c);
    p.setColor(g, QPalette::Window, c);
  }
  w.setPalette(p);
}

void aplicarCorTexto(QWidget& w, uint32_t cor) {
  QPalette p = w.palette();
  const QColor c = corQt(cor);
  // Disabled is left out, so disabled text keeps its own colour.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Text, c);
    p.setColor(g, QPalette::WindowText, c);
    p.setColor(g, QPalette::ButtonText, c);
  }
  w.setPalette(p);
}

}  // namespace qwvcl::cores
