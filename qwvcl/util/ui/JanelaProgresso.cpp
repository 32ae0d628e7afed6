#include "qwvcl/util/ui/JanelaProgresso.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/ui/QWProcessaTempo.h"

TJanelaProgresso::TJanelaProgresso(QWidget* parent, Qt::WindowFlags flags, EstimativaTempo::Relogio relogio,
                                   EstimativaTempo::Ritmo ritmo)
    : QDialog(parent, flags), tempo_(std::make_unique<QWProcessaTempo>(std::move(relogio), ritmo)) {}

TJanelaProgresso::~TJanelaProgresso() = default;

QLabel* TJanelaProgresso::criarRotulo(int x, int y, const char* texto) {
  auto* l = new QLabel(QString::fromUtf8(texto), this);
  l->setTextFormat(Qt::PlainText);
  l->move(x, y);
  l->adjustSize();
  return l;
}

void TJanelaProgresso::negrito(QLabel* rotulo, bool azulMarinho) {
  QFont f = rotulo->font();
  f.setBold(true);
  rotulo->setFont(f);
  if (azulMarinho) {
    QPalette p = rotulo->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    rotulo->setPalette(p);
  }
}

QProgressBar* TJanelaProgresso::criarBarra(const QRect& lugar) {
  auto* barra = new QProgressBar(this);
  barra->setGeometry(lugar);
  barra->setRange(0, 100);
  barra->setValue(0);
  barra->setAlignment(Qt::AlignCenter);
  return barra;
}

TJanelaProgresso::DisposicaoTempos TJanelaProgresso::emColuna(int x, int y, int passo) {
  return {.x = x, .y = y, .passo = passo, .entrelinha = std::nullopt, .folga = 8, .emColuna = true, .larguraValor = 90};
}

void TJanelaProgresso::criarTempos(QProgressBar* barra, const DisposicaoTempos& d) {
  Label5 = criarRotulo(d.x, d.y, "Tempo Decorrido:");
  Label6 = criarRotulo(d.x, d.y, "Tempo Total Estimado:");
  Label7 = criarRotulo(d.x, d.y, "Tempo Restante Estimado:");
  Label2 = criarRotulo(d.x, d.y);
  Label3 = criarRotulo(d.x, d.y);
  Label4 = criarRotulo(d.x, d.y);
  const std::array<std::pair<QLabel*, QLabel*>, 3> linhas{{{Label5, Label2}, {Label6, Label3}, {Label7, Label4}}};

  // Each time beside its caption: where the caption at the font in use runs
  // past the designed place, the time moves right; where the lines are
  // taller than designed, they move apart.
  const int altura = Label5->fontMetrics().height();
  const int passo = d.entrelinha ? std::max(d.passo, altura + *d.entrelinha) : d.passo;
  std::array<int, 3> xs{};
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const QLabel* rotulo = linhas[i].first;
    xs[i] = std::max(d.xValores[i], rotulo->x() + rotulo->width() + d.folga);
  }
  if (d.emColuna) xs.fill(*std::max_element(xs.begin(), xs.end()));
  int y = d.y;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    auto [rotulo, valor] = linhas[i];
    rotulo->move(d.x, y);
    valor->move(xs[i], y);
    if (d.larguraValor > 0) valor->resize(d.larguraValor, valor->height());
    y += passo;
  }

  tempo_->setGauge(barra);
  tempo_->setLabelDecorrido(Label2);
  tempo_->setLabelTotal(Label3);
  tempo_->setLabelRestante(Label4);
}

QPushButton* TJanelaProgresso::criarBotaoInterromper(const QRect& lugar) {
  auto* botao = new QPushButton(QStringLiteral("&Interromper"), this);
  botao->setGeometry(lugar);
  botao->setDefault(true);
  qwvcl::vestirBotao(*botao, qwvcl::Figura::Interromper);
  qwvcl::alargarParaLegenda(*botao, true);
  connect(botao, &QPushButton::clicked, this, [this] { aoInterromper(); });
  return botao;
}

bool TJanelaProgresso::confirmarInterrupcao() {
  return ShowMensagemBox("ATEN\u00c7\u00c3O: Confirma Interrup\u00e7\u00e3o?", "INTERRUP\u00c7\u00c3O",
                         mb::YesNo | mb::IconQuestion | mb::DefaultButton2) == mb::IdYes;
}

QTimer* TJanelaProgresso::criarTimer() {
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  connect(timer_, &QTimer::timeout, this, [this] { aoTimer(); });
  return timer_;
}

void TJanelaProgresso::rodarTrabalho(const std::function<void()>& trabalho) {
  if (!trabalho) return;
  try {
    trabalho();
    return;
  } catch (const std::exception& e) {
    erro_ = e.what();
  } catch (...) {
    // Nothing may leave a Qt event handler.
    erro_ = "Erro desconhecido durante o processamento.";
  }
  // A failed work never reaches its own close: without this the window, which
  // has no close button, would stay up and its modal loop would never end.
  if (timer_) timer_->stop();
  close();
}

std::string TJanelaProgresso::rodarModal() {
  erro_.clear();
  exec();
  return std::exchange(erro_, {});
}

void TJanelaProgresso::ajustarLargura(QLabel* texto, QProgressBar* barra, QPushButton* botao) {
  const QFontMetrics fm(texto->font());
  const int w1 = fm.horizontalAdvance(texto->text()) + 50;
  const int w2 = fm.horizontalAdvance(windowTitle()) + 50;
  const int w = std::max(w1, w2) + texto->x();
  if (width() < w) setFixedWidth(w);
  barra->resize(width() - 50, barra->height());
  botao->move(width() - botao->width() - 20, botao->y());
  if (x() + width() > qwvcl::telaDaJanela(*this).width()) move(0, y());
}

void TJanelaProgresso::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (timer_) timer_->start();
}

void TJanelaProgresso::hideEvent(QHideEvent* event) {
  // A timer left running by a closed window would make the next run believe
  // a work is already under way.
  if (timer_) timer_->stop();
  QDialog::hideEvent(event);
}

void TJanelaProgresso::keyPressEvent(QKeyEvent* event) {
  // Escape would close the window under a running work; only the work (or
  // its caller) closes it.
  if (timer_ && event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}
