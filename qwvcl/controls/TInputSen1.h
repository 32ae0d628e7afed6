#pragma once
// A small modal prompt with a masked input line, for a password. The caller
// sets the caption and the prompt (Label1), shows it modally and reads
// Edit1's text and Confirmou; Enter confirms. The text typed is never logged.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TInputSen1 : public QDialog {
  Q_OBJECT

 public:
  explicit TInputSen1(QWidget* owner = nullptr);

  QLabel* Label1;
  QPushButton* BitBtn1;  // confirm
  QPushButton* BitBtn2;  // cancel
  QLineEdit* Edit1;
  bool Confirmou = false;  // the user pressed BitBtn1
};
