#include "server/core/ui/TEvolucaoBase1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/controls/Figuras.h"

TEvolucaoBase1::TEvolucaoBase1(QWidget* owner, TTemposEvolucao::Relogio relogio)
    : QDialog(owner), fTempos(std::move(relogio)) {
  setWindowTitle("EvolucaoBase1");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(411, 127);
  Label1 = new QLabel(this);
  QFont negrito = Label1->font();
  negrito.setBold(true);
  Label1->setFont(negrito);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setGeometry(12, 8, 384, 16);
  CGauge1 = new QProgressBar(this);
  CGauge1->setGeometry(12, 28, 384, 21);
  CGauge1->setRange(0, 100);
  CGauge1->setValue(0);
  Label5 = new QLabel("Tempo Decorrido:", this);
  Label6 = new QLabel("Tempo Total Estimado:", this);
  Label7 = new QLabel("Tempo Restante Estimado:", this);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  Label4 = new QLabel(this);
  // Captions as wide as their text at the font in use, each time beside
  // its caption, the lines as tall as the font.
  const QFontMetrics fm(Label5->font());
  const int passo = std::max(18, fm.height() + 2);
  int y = 56;
  for (auto [legenda, valor] : {std::pair{Label5, Label2}, {Label6, Label3}, {Label7, Label4}}) {
    legenda->setGeometry(12, y, std::max(150, fm.horizontalAdvance(legenda->text()) + 4), std::max(16, fm.height()));
    valor->setGeometry(std::max(165, legenda->geometry().right() + 4), y, 80, std::max(16, fm.height()));
    y += passo;
  }
  LBEvEsp = new QLabel(this);
  LBEvEsp->setFont(negrito);
  LBEvEsp->setGeometry(250, 56, 150, 16);
  LBEvEsp->hide();
  BitBtn1 = new QPushButton("&Interromper", this);
  BitBtn1->setDefault(true);
  BitBtn1->setGeometry(300, 92, 96, 25);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] {
    if (!Timer1OnTimer) return;
    try {
      Timer1OnTimer();
    } catch (const std::exception& e) {
      // Qt must not see the exception: keep it for exibir and end the loop.
      fErro = e.what();
      Timer1->stop();
      close();
    }
  });
  qwvcl::vestirBotoes(*this);
  qwvcl::alargarParaLegenda(*BitBtn1, true);
}

TEvolucaoBase1::~TEvolucaoBase1() = default;

void TEvolucaoBase1::iniciar(const std::string& legenda, const std::string& texto) {
  setWindowTitle(QString::fromStdString(legenda));
  Label1->setText(QString::fromStdString(texto));
  CGauge1->setValue(0);
  Label1->repaint();
  ajustarLargura();
  fTempos.iniciar();
  mostrarTempos();
  for (QLabel* l : {Label2, Label3, Label4}) {
    l->show();
    l->repaint();
  }
}

void TEvolucaoBase1::exibir(const std::string& legenda, const std::string& texto) {
  fErro.clear();
  struct Fecha {
    TEvolucaoBase1* w;
    ~Fecha() { w->close(); }
  } fecha{this};
  iniciar(legenda, texto);
  exec();
  if (!fErro.empty()) throw plat::Exception(fErro);
}

void TEvolucaoBase1::setTotalPassos(int n) {
  CGauge1->setValue(0);
  CGauge1->setMaximum(std::max(n, 0));
}

void TEvolucaoBase1::avancarPassos(int n) {
  CGauge1->setValue(std::min(CGauge1->value() + n, CGauge1->maximum()));
  if (fTempos.atualizar(CGauge1->value(), CGauge1->maximum())) {
    mostrarTempos();
    QApplication::processEvents();
    QThread::msleep(1);
  } else {
    mostrarTempos();
  }
  if (CGauge1->maximum() - CGauge1->value() < 3) QApplication::processEvents();
}

void TEvolucaoBase1::pararTemporizador() { Timer1->stop(); }

void TEvolucaoBase1::mostrarTempos() {
  Label2->setText(QString::fromStdString(fTempos.decorrido()));
  Label3->setText(QString::fromStdString(fTempos.total()));
  Label4->setText(QString::fromStdString(fTempos.restante()));
}

void TEvolucaoBase1::ajustarLargura() {
  const QFontMetrics fm(Label1->font());
  const int w1 = fm.horizontalAdvance(Label1->text()) + 50;
  const int w2 = fm.horizontalAdvance(windowTitle()) + 50;
  const int w = std::max(w1, w2) + Label1->x();
  if (width() < w) setFixedWidth(w);
  Label1->resize(width() - Label1->x() - 12, Label1->height());
  CGauge1->resize(width() - 50, CGauge1->height());
  BitBtn1->move(width() - BitBtn1->width() - 20, BitBtn1->y());
  if (QScreen* tela = screen(); tela && x() + width() > tela->geometry().width()) move(0, y());
}

void TEvolucaoBase1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  BitBtn1->show();
  BitBtn1->setEnabled(true);
  BitBtn1->setFocus();
  fInterrupcaoSolicitada = false;
  Timer1->start();
  for (QWidget* w : std::initializer_list<QWidget*>{CGauge1, Label2, Label3, Label4, Label5, Label6, Label7}) w->show();
}

void TEvolucaoBase1::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  Timer1OnTimer = nullptr;
  QDialog::closeEvent(event);
}

void TEvolucaoBase1::keyPressEvent(QKeyEvent* event) {
  // Escape must not close the window under a running work; only the work
  // closes it.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TEvolucaoBase1::BitBtn1Click() {
  if (CGauge1->value() <= 0) return;
  if (QWidget* principal = window(); principal && principal->isMinimized()) principal->showNormal();
  activateWindow();
  raise();
  const auto resposta = plat::ui::showMessage({.title = "INTERRUPÇÃO",
                                               .text = "ATENÇÃO: Confirma Interrupção?",
                                               .icon = plat::ui::Icon::Question,
                                               .buttons = plat::ui::Yes | plat::ui::No,
                                               .defaultButton = plat::ui::No});
  fInterrupcaoSolicitada = resposta == plat::ui::Yes;
}
