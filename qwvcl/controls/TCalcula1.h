#pragma once
// The library's pop-up calculator: a thin window over CalculadoraFita. Every
// key typed anywhere in it, and every keypad button, goes through the form's
// key handling (the form sees keys before its controls). Esc, the "ESC"
// button or the close icon close it; the result stays in Acumulador.
//
// The memory tape lives in "__MCAL<user>.QD" of vg's main data folder; the
// marker "__SCAL<user>.QD" there hides it. The window keeps its layout per
// user. Ctrl with the arrows, Page Up/Down, Home and End moves it.
#include <QDialog>
#include <array>

#include "qwvcl/controls/CalculadoraFita.h"

class QLabel;
class QListWidget;
class QToolButton;

class TCalcula1 : public QDialog {
  Q_OBJECT

 public:
  explicit TCalcula1(QWidget* owner = nullptr);

  // The opener's preload (before the window is shown).
  double ValorInicial = 0;
  char OperacaoInicial = 0;

  // The form's key handling, as if the key were typed (27 Esc, 13 Enter, 8
  // Backspace).
  void FormKeyPress(char tecla);
  const CalculadoraFita& calculadora() const { return calc_; }
  // The keypad button of a key ('7', '+', ',' …, 27 for ESC); null for none.
  QToolButton* botaoDaTecla(char tecla) const;

  QListWidget* ListBox1;
  QListWidget* ListBox2;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QToolButton* SPDec;
  std::array<QToolButton*, 20> SpeedButtons{};  // SpeedButton1 … SpeedButton20

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void keyPressEvent(QKeyEvent* e) override;

 public slots:
  void done(int r) override;

 private:
  bool FormKeyDown(int tecla, unsigned shift);
  void AlternaMemoria(bool inicial);
  void PiscaBotao(char tecla);
  void mostrar();
  void tratarTecla(QKeyEvent* e);

  CalculadoraFita calc_;
  std::string ArquivoMemoria, ArquivoPainel;
};
