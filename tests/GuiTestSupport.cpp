#include "tests/GuiTestSupport.h"

#include <chrono>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "qwvcl/controls/Figuras.h"

namespace vorn::gui {

void onNextModal(std::function<void(QWidget*)> action, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  const auto start = std::chrono::steady_clock::now();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, start, action = std::move(action), timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool expired = std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs);
    if (!modal && !expired) return;
    timer->stop();
    timer->deleteLater();
    if (modal) action(modal);
  });
  timer->start();
}

JanelaModal janelaModalDe(const std::function<void()>& acao) {
  // Shared with the watch: a window that opens only after acao returns
  // must not write into a result already handed back.
  auto aberta = std::make_shared<JanelaModal>();
  onNextModal([aberta](QWidget* janela) {
    aberta->titulo = janela->windowTitle();
    aberta->pai = janela->parentWidget();
    janela->close();
  });
  acao();
  return *aberta;
}

}  // namespace vorn::gui

namespace vorn::gui {

namespace {

QString semMnemonico(QString t) {
  t.replace(QLatin1String("&&"), QLatin1String("\x01"));
  t.remove(QLatin1Char('&'));
  t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return t;
}

bool mostraEComercial(const QString& t) {
  QString s = t;
  s.remove(QLatin1String("&&"));
  return s.contains(QLatin1Char('&'));
}

std::string nomeDe(const QWidget* w) {
  std::string n = w->metaObject()->className();
  if (!w->objectName().isEmpty()) n += " " + w->objectName().toStdString();
  return n;
}

int maiorLinha(const QFontMetrics& fm, const QString& texto) {
  int maior = 0;
  for (const QString& linha : texto.split(QLatin1Char('\n'))) maior = std::max(maior, fm.horizontalAdvance(linha));
  return maior;
}

// Where a one-line label's text is drawn inside its parent, by its alignment.
QRect areaDoTexto(const QLabel& l, const QString& mostrado) {
  const QFontMetrics fm = l.fontMetrics();
  const QRect c = l.contentsRect().translated(l.pos());
  const int largura = std::min(c.width(), maiorLinha(fm, mostrado));
  const int altura = std::min(c.height(), fm.height() * static_cast<int>(mostrado.count(QLatin1Char('\n')) + 1));
  const Qt::Alignment a = QStyle::visualAlignment(l.layoutDirection(), l.alignment());
  int x = c.left();
  if (a & Qt::AlignRight)
    x = c.right() + 1 - largura;
  else if (a & Qt::AlignHCenter)
    x = c.left() + (c.width() - largura) / 2;
  int y = c.top() + (c.height() - altura) / 2;
  if (a & Qt::AlignTop)
    y = c.top();
  else if (a & Qt::AlignBottom)
    y = c.bottom() + 1 - altura;
  return {x, y, largura, altura};
}

}  // namespace

std::vector<std::string> faltasVisuais(QWidget& janela) {
  std::vector<std::string> faltas;
  auto falta = [&](const QWidget* w, const std::string& o_que, const QString& texto) {
    faltas.push_back(nomeDe(w) + " \"" + texto.toStdString() + "\": " + o_que);
  };
  const QRect dentro = janela.rect();
  // One-line labels already read, by parent, to find one drawn over another.
  std::vector<std::pair<const QLabel*, QRect>> textos;
  for (QWidget* w : janela.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&janela) || w->width() <= 0 || w->height() <= 0) continue;
    // Inside a scrolled area the view decides what shows.
    bool rolado = false;
    for (QWidget* p = w->parentWidget(); p && p != &janela && !rolado; p = p->parentWidget())
      rolado = p->inherits("QAbstractScrollArea") && !w->inherits("QScrollBar");
    const QRect r(w->mapTo(&janela, QPoint(0, 0)), w->size());
    if (!rolado && !w->isWindow() && !dentro.contains(r) && w->parentWidget() == &janela)
      falta(w,
            QString("reaches outside the window (%1,%2 %3x%4 in %5x%6)")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(dentro.width())
                .arg(dentro.height())
                .toStdString(),
            QString());
    const QFontMetrics fm = w->fontMetrics();
    if (auto* l = qobject_cast<QLabel*>(w)) {
      const bool rico =
          l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
      if (rico || l->text().isEmpty()) continue;
      QString mostrado = l->text();
      if (l->buddy())
        mostrado = semMnemonico(mostrado);
      else if (mostraEComercial(mostrado))
        falta(l, "shows a lone &", l->text());
      if (!l->wordWrap() && maiorLinha(fm, mostrado) > l->contentsRect().width())
        falta(l, "text wider than the label", l->text());
      if (l->wordWrap() || mostrado.trimmed().isEmpty()) continue;
      const QRect area = areaDoTexto(*l, mostrado);
      for (const auto& [outro, areaOutro] : textos)
        if (outro->parentWidget() == l->parentWidget() && area.intersects(areaOutro))
          falta(l, "drawn over \"" + outro->text().toStdString() + "\"", l->text());
      textos.emplace_back(l, area);
      continue;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      const bool botao = b->inherits("QPushButton") || b->inherits("QToolButton");
      const QString texto = semMnemonico(b->text());
      if (botao && texto.trimmed().isEmpty() && b->icon().isNull()) {
        auto* t = qobject_cast<QToolButton*>(b);
        if (!t || t->arrowType() == Qt::NoArrow) falta(b, "button without picture or text", b->text());
        continue;
      }
      if (botao && b->icon().isNull() && qwvcl::figuraDoTexto(b->text()))
        falta(b, "button without its picture", b->text());
      int largura = maiorLinha(fm, texto);
      bool soFigura = false;
      if (auto* t = qobject_cast<QToolButton*>(b))
        soFigura = t->toolButtonStyle() == Qt::ToolButtonIconOnly && !b->icon().isNull();
      if (soFigura) continue;
      if (!b->icon().isNull() && !texto.isEmpty()) largura += b->iconSize().width() + 4;
      if (!botao)
        largura += 20;  // the check mark or the radio circle
      else
        largura += 4;
      if (!texto.isEmpty() && largura > b->width()) falta(b, "text wider than the button", b->text());
      continue;
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
      if (maiorLinha(fm, semMnemonico(g->title())) + 12 > g->width()) falta(g, "title wider than the box", g->title());
    }
  }
  return faltas;
}

FonteAmpliada::FonteAmpliada(double fator) : anterior_(QApplication::font()) {
  QFont maior = anterior_;
  if (maior.pointSizeF() > 0)
    maior.setPointSizeF(maior.pointSizeF() * fator);
  else
    maior.setPixelSize(qRound(maior.pixelSize() * fator));
  QApplication::setFont(maior);
}

FonteAmpliada::~FonteAmpliada() { QApplication::setFont(anterior_); }

QString salvarTela(QWidget& janela, const QString& nome) {
  // The folder the shared main recorded: a test may have changed the
  // working folder to a temporary one by now.
  const QByteArray definida = qgetenv("VORN_PASTA_TELAS");
  QDir pasta(definida.isEmpty() ? QDir::current().filePath(QStringLiteral("telas")) : QString::fromLocal8Bit(definida));
  pasta.mkpath(QStringLiteral("."));
  const QString arquivo = pasta.filePath(nome + QStringLiteral(".png"));
  janela.grab().save(arquivo);
  return arquivo;
}

QString sufixoDaTela(const Tela& tela) {
  QString sufixo = QString("-%1x%2").arg(tela.largura).arg(tela.altura);
  if (tela.fonte != 1) sufixo += QString("-fonte%1").arg(qRound(tela.fonte * 100));
  return sufixo;
}

}  // namespace vorn::gui
