/*
 * Lays out a fixed-size password prompt whose two buttons are fitted to the font in use, and
 * records in Confirmou whether it was confirmed.
 */
#include "qwvcl/controls/TInputSen1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "qwvcl/controls/Figuras.h"

TInputSen1::TInputSen1(QWidget* owner) : QDialog(owner) {
  setObjectName("InputSen1");
  setWindowTitle(QStringLiteral("InputSen1"));
  // With only the title hint besides these, the window has no close button; it is left through the
  // two buttons or the keyboard.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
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

  // Both buttons keep the row's right edge, widened to their caption and
  // picture at the font in use; the window grows when the row needs more.
  qwvcl::vestirBotao(*BitBtn1, qwvcl::Figura::Confirmar);
  qwvcl::vestirBotao(*BitBtn2, qwvcl::Figura::Cancelar);
  // The cancel button is widened first because the other one is placed 11 pixels left of it: 248 -
  // 11 - 75 gives the designed 162 when nothing grows.
  qwvcl::alargarParaLegenda(*BitBtn2, true);
  BitBtn1->move(BitBtn2->x() - 11 - BitBtn1->width(), BitBtn1->y());
  qwvcl::alargarParaLegenda(*BitBtn1, true);
  // The input line ends at x 127, so the confirm button must start at 135 or later. If widening
  // moved it to 120, falta is 15 and the window becomes 346 wide.
  if (const int falta = Edit1->geometry().right() + 8 - BitBtn1->x(); falta > 0) {
    setFixedWidth(width() + falta);
    for (QPushButton* b : {BitBtn1, BitBtn2}) b->move(b->x() + falta, b->y());
    Label1->resize(width() - 12, Label1->height());
  }

  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    // Confirmou is set only here, so cancelling a new dialog leaves it false.
    Confirmou = true;
    accept();
  });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  Edit1->setFocus();
}
