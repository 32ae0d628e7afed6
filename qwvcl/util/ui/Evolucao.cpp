#include "qwvcl/util/ui/Evolucao.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/base/Exception.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"

TEvolucao1::TEvolucao1(QWidget* parent, EstimativaTempo::Relogio relogio)
    : TJanelaProgresso(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint, std::move(relogio)) {
  setWindowTitle(QStringLiteral("Evolucao1"));
  setFixedSize(411, 115);

  Label1 = criarRotulo(17, 16);
  negrito(Label1, true);
  Gauge1 = criarBarra(QRect(17, 31, 384, 21));
  QPalette barra = Gauge1->palette();
  barra.setColor(QPalette::Highlight, QColor(0, 0, 128));
  Gauge1->setPalette(barra);

  criarTempos(Gauge1, {.x = 17, .y = 56, .passo = 16, .xValores = {103, 128, 146}});
  // Lines taller than designed make the window grow.
  const int linha = Label7->y() + (Label7->y() - Label6->y());
  if (const int altura = linha + 11; altura > height()) setFixedHeight(altura);

  BitBtn1 = criarBotaoInterromper(QRect(311, 73, 90, 25));
  // A larger font widens the button over the times: it then goes below them.
  for (const QLabel* valor : {Label2, Label3, Label4}) {
    QRect texto = valor->geometry();
    texto.setWidth(std::max(texto.width(), valor->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 4));
    if (!BitBtn1->geometry().intersects(texto)) continue;
    BitBtn1->move(BitBtn1->x(), linha);
    if (const int altura = BitBtn1->geometry().bottom() + 11; altura > height()) setFixedHeight(altura);
    break;
  }
  Timer1 = criarTimer();
}

TEvolucao1::~TEvolucao1() = default;

void TEvolucao1::aoTimer() {
  if (Timer1OnTimer) Timer1OnTimer(Timer1);
}

void TEvolucao1::aoInterromper() { interrompido_ = true; }

void TEvolucao1::iniciarEtapa(const std::string& titulo, const std::string& mensagem) {
  setWindowTitle(QString::fromStdString(titulo));
  Label1->setText(QString::fromStdString(mensagem));
  Label1->adjustSize();
  Gauge1->setValue(0);
  Label1->repaint();
  ajustarLargura();
  ProcessaTempo().processar(0);
}

void TEvolucao1::ajustarLargura() { TJanelaProgresso::ajustarLargura(Label1, Gauge1, BitBtn1); }

void TEvolucao1::executar(const std::string& titulo, const std::string& mensagem, bool rodar) {
  struct Fecha {
    TEvolucao1* w;
    ~Fecha() { w->close(); }
  } fecha{this};

  iniciarEtapa(titulo, mensagem);
  // An interruption belongs to the run it stopped: kept, it would stop every
  // later work at its first check.
  interrompido_ = false;
  if (!rodar) {
    exec();
    return;
  }
  if (Timer1->isActive()) return;
  trabalho_ = Timer1OnTimer;
  Timer1OnTimer = [this](QObject* sender) { rodarTrabalho(sender); };
  const std::string erro = rodarModal();
  // The caller's work goes back in place, so the next executar runs it again
  // and never this window's own wrapper.
  Timer1OnTimer = std::move(trabalho_);
  trabalho_ = nullptr;
  Timer1->stop();
  if (!erro.empty()) throw plat::Exception(erro);
}

void TEvolucao1::rodarTrabalho(QObject* sender) {
  if (trabalho_) TJanelaProgresso::rodarTrabalho([&] { trabalho_(sender); });
}

void TEvolucao1::setMaximo(int maximo) {
  Gauge1->setValue(0);
  Gauge1->setMaximum(std::max(maximo, 0));
}

void TEvolucao1::avancar() {
  Gauge1->setValue(Gauge1->value() + 1);
  ProcessaTempo().processar(1);
  // Near the end, let the last steps be drawn.
  if (Gauge1->maximum() - Gauge1->value() < 3) QCoreApplication::processEvents();
}

void TEvolucao1::pararTimer() { Timer1->stop(); }

bool TEvolucao1::foiInterrompido() const { return interrompido_; }

TEvolucao1* Evolucao1() { return janelaUnica<TEvolucao1>(); }
