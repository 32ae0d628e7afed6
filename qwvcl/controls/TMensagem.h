#pragma once
// The library's one-label message window: the caller sets the caption and
// Label1's text and shows it, normally without waiting; it sizes itself to
// the text when shown (wide enough for its longest line, at most the screen,
// centred; a short text centred in a 96-pixel window).
//
// In a namespace: the model's TMensagem (server/model/TMensagem.h) holds the
// global name, and the server links both; two classes of one name in one
// program would break the one-definition rule.
#include <QDialog>

class QLabel;

namespace qwvcl {

class TMensagem : public QDialog {
 public:
  explicit TMensagem(QWidget* owner = nullptr);
  QLabel* Label1;
  // The sizing rule (run when shown, unless turned off by a caller that lays
  // the window out itself).
  void FormShow();
  bool DimensionaAoMostrar = true;

 protected:
  void showEvent(QShowEvent* e) override;
};

}  // namespace qwvcl
