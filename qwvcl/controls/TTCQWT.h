#pragma once
// The structure editor's chooser, with two faces: a sorted list from which
// one line is chosen (field types, digit kinds) or a free text (the option
// lines of an option field). It only reports the choice: Transferiu, and the
// selected line or the text, read after exec(). The caller sets the caption,
// the two context lines and shows one face (ListBox1 or Memo1) with its
// contents. Main thread only.
#include "qwvcl/controls/FormaDialogo.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

class TTCQWT : public FormaDialogo {
 public:
  explicit TTCQWT(QWidget* owner = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QListWidget* ListBox1;  // sorted
  QLabel* Label3;
  QPushButton* BitBtn1;  // "&Transferir"
  QPlainTextEdit* Memo1;
  QPushButton* Button1;  // "&Cancelar"

  bool Transferiu = false;

  // Adds a line to the list face, in its place in the list's order (the
  // same on every machine, whatever its language); answers the line.
  QListWidgetItem* AdicionaEscolha(const QString& texto);

 protected:
  void FormShow() override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  // The list and the memo follow every side; the buttons the bottom.
  void resizeEvent(QResizeEvent* e) override;
};
