#include "qwvcl/report/ui/ProcRel.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "platform/base/Exception.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"

TProcRel1::TProcRel1(QWidget* owner, EstimativaTempo::Relogio relogio)
    : TJanelaProgresso(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint, std::move(relogio)) {
  setObjectName(QStringLiteral("ProcRel1"));
  setWindowTitle(QString::fromUtf8("Prepara\u00e7\u00e4o de Relat\u00f3rios"));
  setFixedSize(361, 178);

  Label1 = criarRotulo(16, 12);
  negrito(Label1, true);
  Gauge = criarBarra(QRect(16, 32, 329, 40));
  Label8 = criarRotulo(16, 80);
  negrito(Label8, false);
  criarTempos(Gauge, emColuna(16, 102, 18));

  BitBtn1 = criarBotaoInterromper(QRect(255, 140, 90, 25));
  Timer1 = criarTimer();
}

void TProcRel1::aoTimer() {
  // A copy: closing the window inside the event clears Timer1OnTimer, which
  // must not destroy the function that is running.
  const auto evento = Timer1OnTimer;
  if (evento) evento(Timer1);
}

TProcRel1::~TProcRel1() = default;

void TProcRel1::iniciar(const std::string& tituloJanela, const std::string& titulo) {
  setWindowTitle(QString::fromStdString(tituloJanela));
  Label1->setText(QString::fromStdString(titulo));
  Gauge->setValue(0);
  Label1->repaint();
  Label8->setText(QString());
  Label8->repaint();
  ProcessaTempo().processar(0);
}

void TProcRel1::executar(std::function<void()> trabalho) {
  Timer1OnTimer = [trabalho = std::move(trabalho)](QObject*) { trabalho(); };
  StartEvolucao();
}

void TProcRel1::parar() { Timer1->stop(); }

void TProcRel1::definirFaixa(int maximo) {
  Gauge->setRange(0, maximo);
  Gauge->setValue(0);
}

void TProcRel1::definirMaximo(int maximo) { Gauge->setMaximum(maximo); }

int TProcRel1::passos() const { return Gauge->value(); }

void TProcRel1::avancar(int n) {
  Gauge->setValue(Gauge->value() + n);
  ProcessaTempo().processar(1);
}

void TProcRel1::reiniciarTempos() { ProcessaTempo().processar(0); }

void TProcRel1::escreverLinha(const std::string& texto, bool redesenhar) {
  Label8->setText(QString::fromStdString(texto));
  if (redesenhar) Label8->repaint();
}

void TProcRel1::fechar() { close(); }

void TProcRel1::StartEvolucao() {
  if (Timer1->isActive()) {
    close();
    return;
  }
  trabalho_ = Timer1OnTimer;
  Timer1OnTimer = [this](QObject* sender) { FuncaoTimer(sender); };
  const std::string erro = rodarModal();
  close();
  if (!erro.empty()) throw plat::Exception(erro);
}

void TProcRel1::FuncaoTimer(QObject* sender) {
  if (trabalho_) rodarTrabalho([&] { trabalho_(sender); });
}

void TProcRel1::showEvent(QShowEvent* event) {
  TJanelaProgresso::showEvent(event);
  BitBtn1->setVisible(true);
  BitBtn1->setEnabled(true);
  BitBtn1->setFocus();
  interrompido_ = false;
}

void TProcRel1::hideEvent(QHideEvent* event) {
  Timer1OnTimer = nullptr;
  TJanelaProgresso::hideEvent(event);
}

void TProcRel1::aoInterromper() {
  Bip();
  interrompido_ = confirmarInterrupcao();
}

TProcRel1* ProcRel1() { return janelaUnica<TProcRel1>(); }
