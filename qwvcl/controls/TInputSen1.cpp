#include "qwvcl/controls/TInputSen1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TInputSen1::TInputSen1(QWidget* owner) : QDialog(owner) {
  setObjectName("InputSen1");
  setWindowTitle(QStringLiteral("InputSen1"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  setGeometry(268, 263, 331, 83);
  setFixedSize(331, 83);

  Label1 = new QLabel(QStringLiteral("Label1"), this);
  Label1->setTextFormat(Qt::PlainText);
  Label1->move(6, 8);
  Label1->resize(319, 13);

  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(7, 22, 121, 21);
  Edit1->setEchoMode(QLineEdit::Password);

  BitBtn1 = new QPushButton(QStringLiteral("&Confirmar"), this);
  BitBtn1->setGeometry(162, 56, 75, 25);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Ca&ncelar"), this);
  BitBtn2->setGeometry(248, 56, 75, 25);
  BitBtn2->setAutoDefault(false);

  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    Confirmou = true;
    accept();
  });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  Edit1->setFocus();
}
