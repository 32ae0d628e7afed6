#pragma once
// The order dialog of a list: the user picks an index of the list's table,
// or the record order (the key field's line, or "(Gravação)" when the table
// has no key field); the dialog sets the data source's IndiceNome.
//
// Use: set the caption and QWDS; exec(). Main thread only.
#include "qwvcl/controls/FormaDialogo.h"

class QLabel;
class QListWidget;
class QPushButton;
class QWDataSource;

class Tordem1 : public FormaDialogo {
 public:
  explicit Tordem1(QWidget* owner = nullptr);

  QListWidget* ListBox1;
  QLabel* Label1;
  QPushButton* BitBtn1;          // "&Aplicar"
  QPushButton* BitBtn2;          // "&Fechar"
  QWDataSource* QWDS = nullptr;  // not owned

  // Fills the list (at every activation).
  void FormActivate();
  // Applies the selected line and closes; what the data source raises is
  // raised again, the list focused and the dialog open.
  void BitBtn1Click();

 protected:
  void FormShow() override;
  void FormClose() override;
  bool event(QEvent* e) override;
};
