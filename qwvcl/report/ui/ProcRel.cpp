#include "qwvcl/report/ui/ProcRel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "platform/base/Exception.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/report/ui/JanelaProgresso.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/ui/Evolucao.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"

TProcRel1::TProcRel1(QWidget* owner, EstimativaTempo::Relogio relogio)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      tempo_(std::make_unique<QWProcessaTempo>(std::move(relogio))) {
  setObjectName(QStringLiteral("ProcRel1"));
  setWindowTitle(QString::fromUtf8("Prepara\u00e7\u00e4o de Relat\u00f3rios"));
  setFixedSize(361, 178);

  Label1 = janelaprogresso::rotulo(this, 16, 12);
  janelaprogresso::negrito(Label1, true);
  Gauge = new QProgressBar(this);
  Gauge->setGeometry(16, 32, 329, 40);
  Gauge->setRange(0, 100);
  Gauge->setValue(0);
  Gauge->setAlignment(Qt::AlignCenter);
  Label8 = janelaprogresso::rotulo(this, 16, 80);
  janelaprogresso::negrito(Label8, false);
  janelaprogresso::Tempos t = janelaprogresso::tempos(this, 16, 102, 18);
  Label5 = t.rotuloDecorrido;
  Label2 = t.decorrido;
  Label6 = t.rotuloTotal;
  Label3 = t.total;
  Label7 = t.rotuloRestante;
  Label4 = t.restante;

  BitBtn1 = new QPushButton(QStringLiteral("&Interromper"), this);
  BitBtn1->setGeometry(255, 140, 90, 25);
  BitBtn1->setDefault(true);
  qwvcl::vestirBotao(*BitBtn1, qwvcl::Figura::Interromper);
  qwvcl::alargarParaLegenda(*BitBtn1, true);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] {
    // A copy: closing the window inside the event clears Timer1OnTimer, which
    // must not destroy the function that is running.
    const auto evento = Timer1OnTimer;
    if (evento) evento(Timer1);
  });

  janelaprogresso::ligar(*tempo_, Gauge, t);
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
  erro_.clear();
  trabalho_ = Timer1OnTimer;
  Timer1OnTimer = [this](QObject* sender) { FuncaoTimer(sender); };
  exec();
  close();
  if (!erro_.empty()) throw plat::Exception(erro_);
}

void TProcRel1::FuncaoTimer(QObject* sender) { rodarTrabalhoDaJanela(trabalho_, sender, *this, *Timer1, erro_); }

void TProcRel1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  BitBtn1->setVisible(true);
  BitBtn1->setEnabled(true);
  BitBtn1->setFocus();
  interrompido_ = false;
  Timer1->start();
}

void TProcRel1::hideEvent(QHideEvent* event) {
  Timer1->stop();
  Timer1OnTimer = nullptr;
  QDialog::hideEvent(event);
}

void TProcRel1::keyPressEvent(QKeyEvent* event) {
  // Only the work closes the window: Escape would end the modal loop under it.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TProcRel1::BitBtn1Click() {
  Bip();
  const int resposta = ShowMensagemBox("ATEN\u00c7\u00c3O: Confirma Interrup\u00e7\u00e3o?", "INTERRUP\u00c7\u00c3O",
                                       mb::YesNo | mb::IconQuestion | mb::DefaultButton2);
  interrompido_ = resposta == mb::IdYes;
}

namespace {
std::unique_ptr<TProcRel1> g_procRel1;  // constant-initialised: nothing allocated before main
}

TProcRel1* ProcRel1() {
  if (!g_procRel1) {
    g_procRel1 = std::make_unique<TProcRel1>();
    // Widgets must go before the QApplication does.
    qAddPostRoutine([] { g_procRel1.reset(); });
  }
  return g_procRel1.get();
}
