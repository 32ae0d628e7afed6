#include "qwvcl/controls/TTCQWT.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "qwvcl/controls/Figuras.h"

TTCQWT::TTCQWT(QWidget* owner) : FormaDialogo(owner, "TTCQWT", 510, 556) {
  QFont fonte = font();
  fonte.setPixelSize(13);
  setFont(fonte);
  // A sizeable tool window.
  setWindowFlag(Qt::Tool);
  setMinimumSize(200, 200);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

  Label1 = new QLabel(this);
  Label1->move(8, 8);
  Label2 = new QLabel(this);
  Label2->move(8, 31);
  ListBox1 = new QListWidget(this);
  ListBox1->setGeometry(8, 76, 467, 386);
  ListBox1->setSortingEnabled(true);
  Label3 = new QLabel(QStringLiteral("Tipos:"), this);
  Label3->move(8, 59);
  BitBtn1 = new QPushButton(QStringLiteral("&Transferir"), this);
  BitBtn1->setGeometry(12, 484, 75, 28);
  BitBtn1->setDefault(true);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setGeometry(9, 49, 476, 429);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->installEventFilter(this);
  Button1 = new QPushButton(QStringLiteral("&Cancelar"), this);
  Button1->setGeometry(93, 484, 75, 28);

  qwvcl::vestirBotoes(*this);
  qwvcl::enfileirarBotoes({BitBtn1, Button1});

  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    Transferiu = true;
    accept();
  });
  connect(Button1, &QPushButton::clicked, this, [this] {
    Transferiu = false;
    reject();
  });
  connect(ListBox1, &QListWidget::itemDoubleClicked, BitBtn1, &QPushButton::click);
}

void TTCQWT::FormShow() { Transferiu = false; }

bool TTCQWT::eventFilter(QObject* alvo, QEvent* evento) {
  // Escape in the memo closes, as everywhere else in the dialog.
  if (alvo == Memo1 && evento->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Escape) {
    reject();
    return true;
  }
  return FormaDialogo::eventFilter(alvo, evento);
}

void TTCQWT::resizeEvent(QResizeEvent* e) {
  FormaDialogo::resizeEvent(e);
  const int w = width(), h = height();
  ListBox1->setGeometry(8, 76, w - 510 + 467, h - 556 + 386);
  Memo1->setGeometry(9, 49, w - 510 + 476, h - 556 + 429);
  BitBtn1->move(12, h - 556 + 484);
  Button1->move(93, h - 556 + 484);
}
