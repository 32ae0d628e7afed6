#include "qwvcl/util/ui/Evolucao.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/base/Exception.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"

namespace {

const QColor kAzulMarinho(0, 0, 128);

QLabel* criaLabel(QWidget* pai, const char* texto, int x, int y) {
  auto* l = new QLabel(QString::fromUtf8(texto), pai);
  l->setTextFormat(Qt::PlainText);
  l->move(x, y);
  l->adjustSize();
  return l;
}

}  // namespace

TEvolucao1::TEvolucao1(QWidget* parent, EstimativaTempo::Relogio relogio)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      tempo_(std::make_unique<QWProcessaTempo>(std::move(relogio))) {
  setWindowTitle(QStringLiteral("Evolucao1"));
  setFixedSize(411, 115);

  Label1 = criaLabel(this, "", 17, 16);
  QFont negrito = Label1->font();
  negrito.setBold(true);
  Label1->setFont(negrito);
  QPalette azul = Label1->palette();
  azul.setColor(QPalette::WindowText, kAzulMarinho);
  Label1->setPalette(azul);

  Gauge1 = new QProgressBar(this);
  Gauge1->setGeometry(17, 31, 384, 21);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setAlignment(Qt::AlignCenter);
  QPalette barra = Gauge1->palette();
  barra.setColor(QPalette::Highlight, kAzulMarinho);
  Gauge1->setPalette(barra);

  Label5 = criaLabel(this, "Tempo Decorrido:", 17, 56);
  Label2 = criaLabel(this, "", 103, 56);
  Label6 = criaLabel(this, "Tempo Total Estimado:", 17, 72);
  Label3 = criaLabel(this, "", 128, 72);
  Label7 = criaLabel(this, "Tempo Restante Estimado:", 17, 88);
  Label4 = criaLabel(this, "", 146, 88);

  // Each time beside its caption: where the caption at the font in use runs
  // past the designed place, the time moves right; where the lines are
  // taller than the designed 16 pixels, they move apart and the window grows.
  const int passo = std::max(16, Label5->fontMetrics().height());
  int linha = 56;
  for (auto [rotulo, valor] : {std::pair{Label5, Label2}, {Label6, Label3}, {Label7, Label4}}) {
    rotulo->move(rotulo->x(), linha);
    valor->move(std::max(valor->x(), rotulo->geometry().right() + 5), linha);
    linha += passo;
  }
  if (const int altura = linha + 11; altura > height()) setFixedHeight(altura);

  BitBtn1 = new QPushButton(QStringLiteral("&Interromper"), this);
  BitBtn1->setGeometry(311, 73, 90, 25);
  BitBtn1->setDefault(true);
  qwvcl::vestirBotao(*BitBtn1, qwvcl::Figura::Interromper);
  qwvcl::alargarParaLegenda(*BitBtn1, true);
  // A larger font widens the button over the times: it then goes below them.
  for (const QLabel* valor : {Label2, Label3, Label4}) {
    QRect texto = valor->geometry();
    texto.setWidth(std::max(texto.width(), valor->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 4));
    if (!BitBtn1->geometry().intersects(texto)) continue;
    BitBtn1->move(BitBtn1->x(), linha);
    if (const int altura = BitBtn1->geometry().bottom() + 11; altura > height()) setFixedHeight(altura);
    break;
  }
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] {
    if (Timer1OnTimer) Timer1OnTimer(Timer1);
  });

  tempo_->setGauge(Gauge1);
  tempo_->setLabelDecorrido(Label2);
  tempo_->setLabelTotal(Label3);
  tempo_->setLabelRestante(Label4);
}

TEvolucao1::~TEvolucao1() = default;

void TEvolucao1::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The work starts at the first tick; its first act stops the timer.
  Timer1->start();
}

void TEvolucao1::hideEvent(QHideEvent* event) {
  // A timer left running by a closed window would make the next executar
  // with a work believe a work is already under way and show nothing.
  Timer1->stop();
  QDialog::hideEvent(event);
}

void TEvolucao1::keyPressEvent(QKeyEvent* event) {
  // Escape would close the window under a running work; only the work (or
  // its caller) closes it.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TEvolucao1::BitBtn1Click() { interrompido_ = true; }

void TEvolucao1::iniciarEtapa(const std::string& titulo, const std::string& mensagem) {
  setWindowTitle(QString::fromStdString(titulo));
  Label1->setText(QString::fromStdString(mensagem));
  Label1->adjustSize();
  Gauge1->setValue(0);
  Label1->repaint();
  ajustarLargura();
  tempo_->processar(0);
}

void TEvolucao1::ajustarLargura() {
  const QFontMetrics fm(Label1->font());
  const int w1 = fm.horizontalAdvance(Label1->text()) + 50;
  const int w2 = fm.horizontalAdvance(windowTitle()) + 50;
  const int w = std::max(w1, w2) + Label1->x();
  if (width() < w) setFixedWidth(w);
  Gauge1->resize(width() - 50, Gauge1->height());
  BitBtn1->move(width() - BitBtn1->width() - 20, BitBtn1->y());
  if (QScreen* tela = screen(); tela && x() + width() > tela->geometry().width()) move(0, y());
}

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
  erro_.clear();
  trabalho_ = Timer1OnTimer;
  Timer1OnTimer = [this](QObject* sender) { rodarTrabalho(sender); };
  exec();
  // The caller's work goes back in place, so the next executar runs it again
  // and never this window's own wrapper.
  Timer1OnTimer = std::move(trabalho_);
  trabalho_ = nullptr;
  Timer1->stop();
  if (!erro_.empty()) throw plat::Exception(erro_);
}

void TEvolucao1::rodarTrabalho(QObject* sender) { rodarTrabalhoDaJanela(trabalho_, sender, *this, *Timer1, erro_); }

void rodarTrabalhoDaJanela(const std::function<void(QObject*)>& trabalho, QObject* sender, QDialog& janela,
                           QTimer& timer, std::string& erro) {
  if (!trabalho) return;
  try {
    trabalho(sender);
    return;
  } catch (const std::exception& e) {
    erro = e.what();
  } catch (...) {
    // Nothing may leave a Qt event handler.
    erro = "Erro desconhecido durante o processamento.";
  }
  // A failed work never reaches its own close: without this the window, which
  // has no close button, would stay up and its modal loop would never end.
  timer.stop();
  janela.close();
}

void TEvolucao1::setMaximo(int maximo) {
  Gauge1->setValue(0);
  Gauge1->setMaximum(std::max(maximo, 0));
}

void TEvolucao1::avancar() {
  Gauge1->setValue(Gauge1->value() + 1);
  tempo_->processar(1);
  // Near the end, let the last steps be drawn.
  if (Gauge1->maximum() - Gauge1->value() < 3) QCoreApplication::processEvents();
}

void TEvolucao1::pararTimer() { Timer1->stop(); }

bool TEvolucao1::foiInterrompido() const { return interrompido_; }

namespace {
std::unique_ptr<TEvolucao1> g_evolucao1;  // constant-initialised: nothing allocated before main
}

TEvolucao1* Evolucao1() {
  if (!g_evolucao1) {
    g_evolucao1 = std::make_unique<TEvolucao1>();
    // Widgets must go before the QApplication does; post routines run first
    // thing in its destructor.
    qAddPostRoutine([] { g_evolucao1.reset(); });
  }
  return g_evolucao1.get();
}
