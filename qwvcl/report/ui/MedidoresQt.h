#pragma once
// A Qt bar and a Qt label as the report engine's bar and counting line
// (JanelasRelatorio.h). Each holds its widget, which must outlive it. Main
// thread only.
#include <string>

#include "qwvcl/report/JanelasRelatorio.h"

class QLabel;
class QProgressBar;

class MedidorBarra : public MedidorRelatorio {
 public:
  explicit MedidorBarra(QProgressBar& barra) : barra_(barra) {}
  int minimo() const override;
  int valor() const override;
  void definirMaximo(int maximo) override;
  void definirValor(int valor) override;
  void mostrar() override;
  QProgressBar& barra() const { return barra_; }

 private:
  QProgressBar& barra_;
};

class LinhaRotulo : public LinhaEvolucao {
 public:
  explicit LinhaRotulo(QLabel& rotulo) : rotulo_(rotulo) {}
  // The text set and repainted.
  void escrever(const std::string& texto) override;
  void mostrar() override;
  void esconder() override;
  QLabel& rotulo() const { return rotulo_; }

 private:
  QLabel& rotulo_;
};
