#include "tests/GuiTestSupport.h"

#include <chrono>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <atomic>
#include <utility>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/inicio/ui/QtDialogs.h"
#include "qwvcl/util/ui/PlataformaQt.h"

namespace vorn::gui {

namespace {

// Watches of onNextModal not yet ended: a modal window opened meanwhile is
// the one the test waits for, not one to close as unexpected.
std::atomic<int> g_esperasModais{0};

}  // namespace

void onNextModal(std::function<void(QWidget*)> action, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  const auto start = std::chrono::steady_clock::now();
  timer->setInterval(5);
  ++g_esperasModais;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, start, action = std::move(action), timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    const bool expired = std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs);
    if (!modal && !expired) return;
    timer->stop();
    timer->deleteLater();
    // Ended only after the action: one that waits for the window's contents
    // runs events, and the window is still the one the test waits for.
    if (modal) action(modal);
    --g_esperasModais;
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

// What a word-wrapped label shows wrong: lines that need more height than
// it has, or a line that ends inside a word (after a hyphen or a slash, or
// a word longer than the line) where a reader sees a broken word.
std::string quebraDoTexto(const QLabel& l) {
  const QRect c = l.contentsRect();
  const int largura = c.width() - 2 * std::max(0, l.margin()) - std::max(0, l.indent());
  QTextLayout layout(l.text(), l.font());
  QTextOption opcao;
  opcao.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(opcao);
  layout.beginLayout();
  qreal altura = 0;
  QString quebrada;
  for (QTextLine linha = layout.createLine(); linha.isValid(); linha = layout.createLine()) {
    linha.setLineWidth(largura);
    altura += linha.height();
    const int fim = linha.textStart() + linha.textLength();
    if (fim < l.text().size() && !l.text().at(fim - 1).isSpace() && !l.text().at(fim).isSpace() && quebrada.isEmpty())
      quebrada = l.text().mid(linha.textStart(), linha.textLength());
  }
  layout.endLayout();
  if (!quebrada.isEmpty()) return "breaks a word at the end of \"" + quebrada.toStdString() + "\"";
  if (qCeil(altura) > c.height()) return "wrapped text taller than the label";
  return {};
}

// The visible siblings of w in its parent that are not windows.
std::vector<QWidget*> irmaosVisiveis(const QWidget* w, const QWidget& janela) {
  std::vector<QWidget*> irmaos;
  if (!w->parentWidget()) return irmaos;
  for (QObject* o : w->parentWidget()->children()) {
    auto* outro = qobject_cast<QWidget*>(o);
    if (!outro || outro == w || outro->isWindow() || !outro->isVisibleTo(&janela)) continue;
    if (outro->width() <= 0 || outro->height() <= 0) continue;
    irmaos.push_back(outro);
  }
  return irmaos;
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
  std::vector<std::pair<const QAbstractButton*, QRect>> botoes;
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
      if (mostrado.trimmed().isEmpty()) continue;
      if (l->wordWrap()) {
        if (const std::string quebra = quebraDoTexto(*l); !quebra.empty()) falta(l, quebra, l->text());
      }
      const QRect area = l->wordWrap() ? l->contentsRect().translated(l->pos()) : areaDoTexto(*l, mostrado);
      // A field, a list or a button drawn over the text, as a label sized
      // for a smaller font meets the field placed beside it. What counts is
      // the ink of a one-line text, not the room above and below it.
      QRect tinta = area;
      if (!l->wordWrap() && !mostrado.contains(QLatin1Char('\n'))) {
        const int linhaBase = area.top() + (area.height() - fm.height()) / 2 + fm.ascent();
        const QRect glifos = fm.tightBoundingRect(mostrado);
        tinta = QRect(area.left(), linhaBase + glifos.top(), area.width(), glifos.height()).intersected(area);
      }
      for (QWidget* irmao : irmaosVisiveis(l, janela))
        if (!qobject_cast<QLabel*>(irmao) && irmao->geometry().intersects(tinta))
          falta(l, "covered by " + nomeDe(irmao), l->text());
      if (l->wordWrap()) continue;
      for (const auto& [outro, areaOutro] : textos)
        if (outro->parentWidget() == l->parentWidget() && area.intersects(areaOutro))
          falta(l, "drawn over \"" + outro->text().toStdString() + "\"", l->text());
      textos.emplace_back(l, area);
      continue;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      // Buttons moved one by one (widened for their captions, kept at a
      // designed place on a resize) end up one over the other.
      for (const auto& [outro, areaOutro] : botoes)
        if (outro->parentWidget() == b->parentWidget() && b->geometry().intersects(areaOutro))
          falta(b, "over the button \"" + outro->text().toStdString() + "\"", b->text());
      botoes.emplace_back(b, b->geometry());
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

std::vector<std::string> faltasNoTamanhoRestaurado(QWidget& janela) {
  std::vector<std::string> faltas = faltasVisuais(janela);
  auto tamanho = [](QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); };
  const QSize precisa = janela.minimumSizeHint().expandedTo(janela.minimumSize());
  if (precisa.isValid() && (janela.width() < precisa.width() || janela.height() < precisa.height()))
    faltas.push_back(nomeDe(&janela) + " opens at " + tamanho(janela.size()) + ", below the " + tamanho(precisa) +
                     " its widgets need");
  // A layout given less room than its widgets' minimums squeezes them into
  // each other: the status bar's panels, a toolbar's buttons.
  for (QWidget* w : janela.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&janela) || w->isWindow()) continue;
    if (w->width() < w->minimumWidth() || w->height() < w->minimumHeight())
      faltas.push_back(nomeDe(w) + " squeezed to " + tamanho(w->size()) + ", below its minimum " +
                       tamanho(w->minimumSize()));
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

void mostrarJanela(QWidget& janela) {
  janela.show();
  QApplication::processEvents();
  if (qwvcl::ui::isWindowless()) return;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  if (!QTest::qWaitForWindowExposed(&janela, 5000)) return;
  QRect antes = janela.geometry();
  int quietas = 0;
  while (std::chrono::steady_clock::now() < limite) {
    QTest::qWait(10);
    const bool fixa = janela.minimumSize() == janela.maximumSize();
    const bool noTamanho = !fixa || janela.size() == janela.minimumSize();
    quietas = janela.geometry() == antes && noTamanho ? quietas + 1 : 0;
    antes = janela.geometry();
    if (quietas >= 5) return;
  }
}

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

QString salvarTelaComMoldura(QWidget& janela, const QString& nome) {
  const QString arquivo = salvarTela(janela, nome);
  const QRect moldura = janela.frameGeometry();
  if (QScreen* tela = janela.screen(); tela && moldura != janela.geometry()) {
    const QPixmap foto = tela->grabWindow(0, moldura.x(), moldura.y(), moldura.width(), moldura.height());
    if (!foto.isNull()) foto.save(arquivo);
  }
  return arquivo;
}

QString sufixoDaTela(const Tela& tela) {
  QString sufixo = QString("-%1x%2").arg(tela.largura).arg(tela.altura);
  if (tela.fonte != 1) sufixo += QString("-fonte%1").arg(qRound(tela.fonte * 100));
  return sufixo;
}

}  // namespace vorn::gui

namespace vorn::gui {

namespace {

std::string textoDaJanela(QWidget* janela) {
  std::string t = janela->metaObject()->className();
  if (!janela->windowTitle().isEmpty()) t += " \"" + janela->windowTitle().toStdString() + "\"";
  if (auto* caixa = qobject_cast<QMessageBox*>(janela)) t += ": " + caixa->text().toStdString();
  return t;
}

// Closes a modal window nobody waits for: a dialog is rejected, anything
// else closed.
void fecharJanelaModal(QWidget* janela) {
  if (auto* d = qobject_cast<QDialog*>(janela))
    d->reject();
  else
    janela->close();
}

void instalarGanchosQueFalham() {
  plat::ui::setMessageHandler([](const plat::ui::MessageRequest& r) {
    ADD_FAILURE() << "message box \"" << r.title << "\": " << r.text;
    return r.defaultButton;
  });
  plat::ui::setInputHandler([](const plat::ui::InputRequest& r) -> std::optional<std::string> {
    ADD_FAILURE() << "input dialog \"" << r.title << "\": " << r.prompt;
    return std::nullopt;
  });
  plat::ui::setSaveFileHandler([](const plat::ui::SaveFileRequest& r) -> std::optional<std::string> {
    ADD_FAILURE() << "save dialog \"" << r.title << "\" for " << r.fileName;
    return std::nullopt;
  });
  plat::ui::setOpenFileHandler([](const plat::ui::OpenFileRequest& r) -> std::optional<std::string> {
    ADD_FAILURE() << "open dialog \"" << r.title << "\" for " << r.fileName;
    return std::nullopt;
  });
  plat::ui::setLogSink([](plat::ui::LogLevel nivel, const std::string& linha) {
    if (nivel == plat::ui::LogLevel::Error) ADD_FAILURE() << "error logged: " << linha;
  });
}

// Polls for a modal window: a modal loop runs the application's timers, so
// the watch runs while the window waits.
QObject* vigiarJanelasModais() {
  auto* vigia = new QTimer(qApp);
  vigia->setInterval(20);
  QObject::connect(vigia, &QTimer::timeout, vigia, [] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || g_esperasModais > 0) return;
    ADD_FAILURE() << "modal window nobody waited for: " << textoDaJanela(modal);
    fecharJanelaModal(modal);
  });
  vigia->start();
  return vigia;
}

// The watch of the whole run on a real display.
QObject* g_vigiaDoProcesso = nullptr;

}  // namespace

SemErrosNaTela::SemErrosNaTela() : vigia_(g_vigiaDoProcesso ? nullptr : vigiarJanelasModais()) {
  instalarGanchosQueFalham();
}

SemErrosNaTela::~SemErrosNaTela() {
  delete vigia_;
  instalarDialogosDoProcesso();
}

void instalarDialogosDoProcesso() {
  if (qwvcl::ui::isWindowless()) {
    qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::Automatic);
    plat::ui::setLogSink({});
    return;
  }
  instalarGanchosQueFalham();
  if (!g_vigiaDoProcesso) g_vigiaDoProcesso = vigiarJanelasModais();
}

}  // namespace vorn::gui
