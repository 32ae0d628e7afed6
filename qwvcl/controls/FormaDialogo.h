#pragma once
// What the library's small modal dialogs share: the form sees every key
// before its controls (the global key hook first, then Shift+F5 opens the
// calculator), the window layout is loaded when shown and saved when closed
// under the form's object name, and the failures of a button are shown the
// way the application shows any error. Main thread only.
#include <QDialog>
#include <exception>

#include "qwvcl/controls/EventoTeclaGlobal.h"

class QLabel;

class FormaDialogo : public QDialog {
 public:
  static constexpr unsigned kMarinho = 0x00800000;  // navy, as a Windows colour

  // nome: the form name the layout store keys on; largura × altura: the
  // client area.
  FormaDialogo(QWidget* owner, const char* nome, int largura, int altura);

  // Shows what a button's handler raised; the dialog stays as it was. A
  // final error, which the message functions raise again, ends in the log:
  // nothing may leave a Qt event handler.
  static void mostrarErro(const std::exception& e);

 protected:
  // The form's key-down handler (Windows key codes); true when the key is
  // consumed and must not reach the control. The base offers the key to the
  // global hook and opens the calculator on Shift+F5.
  virtual bool FormKeyDown(int& tecla, TShiftState shift);
  // For dialogs whose Enter moves between the fields and never presses a
  // button: Enter focuses the next control, Shift+Enter the previous one.
  // True when the key was Enter.
  bool enterMudaCampo(int tecla, TShiftState shift);
  // Called when the dialog is shown and when it closes, with any result.
  virtual void FormShow() {}
  virtual void FormClose() {}

  // A navy caption at x, y whose mnemonic focuses foco.
  QLabel* rotulo(const char* texto, int x, int y, QWidget* foco);

  // The layout store's load and save; their failures are shown, not raised.
  void carregarLayout();
  void salvarLayout();
  // A button's slot: runs the handler and shows what it raises.
  template <class D>
  auto seguro(void (D::*acao)()) {
    return [this, acao] {
      try {
        (static_cast<D*>(this)->*acao)();
      } catch (const std::exception& e) {
        mostrarErro(e);
      }
    };
  }
  // Shows a failure that must not stop the dialog (its saved settings) in
  // an information box.
  static void mostrarAviso(const std::exception& e);

  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  void keyPressEvent(QKeyEvent* e) override;

 public:
  void done(int resultado) override;

 private:
  bool tratarTecla(QKeyEvent* e);
};
