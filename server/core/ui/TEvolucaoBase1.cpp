/*
 * Runs a piece of work inside a modal window and shows how far it has got. exibir sets the texts
 * and enters the modal loop; a timer tick then runs Timer1OnTimer, which moves the gauge through
 * avancarPassos and polls the flag set by BitBtn1Click. The work occupies the main thread, so
 * painting and button presses during it depend on the events that avancarPassos pumps.
 */
#include "server/core/ui/TEvolucaoBase1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "platform/base/Exception.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"

TEvolucaoBase1::TEvolucaoBase1(QWidget* owner, EstimativaTempo::Relogio relogio)
    : TJanelaProgresso(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint, std::move(relogio),
                       EstimativaTempo::Ritmo::CadaSegundo) {
  setWindowTitle("EvolucaoBase1");
  setFixedSize(411, 127);
  Label1 = criarRotulo(12, 8);
  negrito(Label1, false);
  Label1->resize(384, 16);
  CGauge1 = criarBarra(QRect(12, 28, 384, 21));
  criarTempos(CGauge1,
              {.x = 12, .y = 56, .passo = 18, .entrelinha = 2, .xValores = {165, 165, 165}, .larguraValor = 80});
  LBEvEsp = criarRotulo(250, 56);
  negrito(LBEvEsp, false);
  LBEvEsp->resize(150, 16);
  LBEvEsp->hide();
  BitBtn1 = criarBotaoInterromper(QRect(300, 92, 96, 25));
  Timer1 = criarTimer();
}

TEvolucaoBase1::~TEvolucaoBase1() = default;

void TEvolucaoBase1::aoTimer() {
  // A copy: the work's close removes Timer1OnTimer, which must not destroy
  // the function that is running.
  const auto trabalho = Timer1OnTimer;
  rodarTrabalho(trabalho);
}

void TEvolucaoBase1::iniciar(const std::string& legenda, const std::string& texto) {
  setWindowTitle(QString::fromStdString(legenda));
  Label1->setText(QString::fromStdString(texto));
  CGauge1->setValue(0);
  Label1->repaint();
  ajustarLargura();
  ProcessaTempo().processar(0);
}

void TEvolucaoBase1::exibir(const std::string& legenda, const std::string& texto) {
  // Closes the window on leaving, by return or by exception, including one raised in iniciar.
  struct Fecha {
    TEvolucaoBase1* w;
    ~Fecha() { w->close(); }
  } fecha{this};
  iniciar(legenda, texto);
  if (const std::string erro = rodarModal(); !erro.empty()) throw plat::Exception(erro);
}

void TEvolucaoBase1::setTotalPassos(int n) {
  CGauge1->setValue(0);
  // A negative total becomes 0, which QProgressBar treats as a busy indicator.
  CGauge1->setMaximum(std::max(n, 0));
}

void TEvolucaoBase1::avancarPassos(int n) {
  // QProgressBar ignores a value above its maximum, so the sum is capped: at 98 of 100, a step of
  // 5 lands on 100 instead of being dropped.
  CGauge1->setValue(std::min(CGauge1->value() + n, CGauge1->maximum()));
  if (ProcessaTempo().processar(1)) {
    QApplication::processEvents();
    QThread::msleep(1);
  }
  // The last steps pump events whatever processar answered, so the end of the gauge gets painted:
  // with a maximum of 100, at 98, 99 and 100.
  if (CGauge1->maximum() - CGauge1->value() < 3) QApplication::processEvents();
}

void TEvolucaoBase1::pararTemporizador() { Timer1->stop(); }

void TEvolucaoBase1::ajustarLargura() {
  TJanelaProgresso::ajustarLargura(Label1, CGauge1, BitBtn1);
  Label1->resize(width() - Label1->x() - 12, Label1->height());
}

void TEvolucaoBase1::showEvent(QShowEvent* event) {
  TJanelaProgresso::showEvent(event);
  BitBtn1->show();
  BitBtn1->setEnabled(true);
  BitBtn1->setFocus();
  interrompido_ = false;
  for (QWidget* w : std::initializer_list<QWidget*>{CGauge1, Label2, Label3, Label4, Label5, Label6, Label7}) w->show();
}

void TEvolucaoBase1::closeEvent(QCloseEvent* event) {
  Timer1->stop();
  // The work belongs to one run; another exibir needs Timer1OnTimer assigned again.
  Timer1OnTimer = nullptr;
  QDialog::closeEvent(event);
}

void TEvolucaoBase1::BitBtn1Click() {
  // A press counts only once the gauge has moved; setTotalPassos returns it to 0 and so disarms
  // the button until the next step.
  if (CGauge1->value() <= 0) return;
  if (QWidget* principal = window(); principal && principal->isMinimized()) principal->showNormal();
  activateWindow();
  raise();
  interrompido_ = confirmarInterrupcao();
}
