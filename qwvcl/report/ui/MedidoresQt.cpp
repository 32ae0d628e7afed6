/*
 * Passes the report engine's bar and counting-line calls straight on to the Qt widgets held by
 * reference, keeping no state of its own.
 */
#include "qwvcl/report/ui/MedidoresQt.h"

#include <QLabel>
#include <QProgressBar>

int MedidorBarra::minimo() const { return barra_.minimum(); }

int MedidorBarra::valor() const { return barra_.value(); }

void MedidorBarra::definirMaximo(int maximo) { barra_.setMaximum(maximo); }

void MedidorBarra::definirValor(int valor) { barra_.setValue(valor); }

void MedidorBarra::mostrar() { barra_.show(); }

void LinhaRotulo::escrever(const std::string& texto) {
  rotulo_.setText(QString::fromStdString(texto));
  // repaint() draws at once, without waiting for the event loop.
  rotulo_.repaint();
}

void LinhaRotulo::mostrar() { rotulo_.show(); }

void LinhaRotulo::esconder() { rotulo_.hide(); }
