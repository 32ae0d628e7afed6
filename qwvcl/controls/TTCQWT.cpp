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

namespace {

// A line of the list face. The list reads in one order on every machine:
// letters compared without their case, as a sorted list box shows them,
// then by code where only the case differs; the language's own collation
// (Qt's default for a sorted list) would give another order per machine.
class LinhaEscolha : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  bool operator<(const QListWidgetItem& outra) const override {
    const QString a = text(), b = outra.text();
    const int semCaixa = a.compare(b, Qt::CaseInsensitive);
    return semCaixa != 0 ? semCaixa < 0 : a < b;
  }
};

}  // namespace

QListWidgetItem* TTCQWT::AdicionaEscolha(const QString& texto) {
  // Added once whole: a line made inside the list would take its place by
  // the plain line's order, before its own exists.
  auto* linha = new LinhaEscolha(texto);
  ListBox1->addItem(linha);
  return linha;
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
  // Only down: the buttons' places across were set when they were widened
  // for their captions.
  BitBtn1->move(BitBtn1->x(), h - 556 + 484);
  Button1->move(Button1->x(), h - 556 + 484);
}
