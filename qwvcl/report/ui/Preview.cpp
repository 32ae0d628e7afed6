/*
 * Shows a report's spooled pages full screen, with paging, zoom and scrolling by mouse or
 * keyboard, and lets the user print, save, load or mail the report. QWReport::Preview prepares the
 * spool when there is none, lends it to the dialog through SetSpool and runs the dialog modally;
 * the show event then reaches FormShow, which sets sizes, starting zoom and page 1. Changing page
 * just sets paginaAtual_ and asks for a repaint: painting loads the page when it differs from
 * paginaMostrada_, so -1 there forces a reload. A zoom change goes through AjustaZoom, which sizes
 * the page, and then AtualizaPos, which places it. Printing, file and mail actions run through
 * seguro, which shows their exceptions instead of letting them into Qt's event loop.
 */
#include "qwvcl/report/ui/Preview.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/LittleEndian.h"
#include "platform/base/UiHooks.h"
#include "platform/emf/Picture.h"
#include "platform/emf/Player.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/Figuras.h"
#include "qwvcl/controls/FormaDialogo.h"
#include "qwvcl/controls/TCalcula1.h"
#include "qwvcl/controls/TMensagem.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/report/ConfiguracaoEnvioRelatorio.h"
#include "qwvcl/report/DesenhoCodigoBarras.h"
#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/report/Visualizacao.h"
#include "qwvcl/report/ui/SendMail.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Substr.h"
#include "qwvcl/util/ui/Miscelan.h"

namespace {

// The bytes run blue, green, red from the high end: blue E1, green FF, red FF.
constexpr uint32_t kCorInfo = 0x00E1FFFF;  // the info-tip colour (light yellow)

// The paint box: its painting is the form's.
class QuadroPagina : public QWidget {
 public:
  QuadroPagina(TPreview1* form, QWidget* pai) : QWidget(pai), form_(form) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // A page that cannot be drawn leaves a blank; nothing may leave a paint event.
    try {
      form_->PaintBox1Paint(p);
    } catch (const std::exception& e) {
      plat::ui::log(plat::ui::LogLevel::Error, e.what());
    }
  }

 private:
  // Not owned. The form is this widget's ancestor through the scroll area, so Qt destroys the
  // widget along with it.
  TPreview1* form_;
};

// Windows' FrameRect: a one-pixel outline inside the rectangle.
void moldura(QPainter& p, const QRect& r, const QColor& cor) {
  // Reached when the page is very small: the inner frame of an 8-pixel-wide page, taken in by 4 on
  // each side, has width 0.
  if (r.width() <= 0 || r.height() <= 0) return;
  p.fillRect(QRect(r.left(), r.top(), r.width(), 1), cor);
  // QRect's bottom() and right() are the last row and column inside the rectangle (top + height -
  // 1), so no correction by one is needed.
  p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), cor);
  p.fillRect(QRect(r.left(), r.top(), 1, r.height()), cor);
  p.fillRect(QRect(r.right(), r.top(), 1, r.height()), cor);
}

// Minimised windows come back and the window comes to the front, so the
// preview never opens behind the program.
void trazAplicacaoFrente(QWidget* janela) {
  // The visibility test keeps windows that were hidden on purpose from being brought up.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->isMinimized()) w->showNormal();
  }
  janela->raise();
  janela->activateWindow();
}

// The label is fitted to its text at once because the placing methods read its width. The parent
// owns it.
QLabel* rotulo(QWidget* pai, const char* nome, const char* texto, int x, int y) {
  auto* l = new QLabel(QString::fromUtf8(texto), pai);
  l->setObjectName(QString::fromUtf8(nome));
  l->move(x, y);
  l->adjustSize();
  return l;
}

// The height and row stay as set here; x is provisional, as posicionaLinhaPaginas spreads the
// buttons by their real widths. Without focus, a click on a button does not take the keyboard from
// the form.
QToolButton* botao(QWidget* pai, const char* nome, const char* texto, const char* dica, int x, qwvcl::Figura f) {
  auto* b = new QToolButton(pai);
  b->setObjectName(QString::fromUtf8(nome));
  b->setText(QString::fromUtf8(texto));
  b->setToolTip(QString::fromUtf8(dica));
  b->setIcon(qwvcl::figura(f));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setGeometry(x, 28, std::max(70, b->sizeHint().width()), 24);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A read-only field showing the value of the arrows beside it. Its 36 by 20 size stays, while
// posicionaLinhaPaginas moves it down to the second row.
QLineEdit* campoFixo(QWidget* pai, const char* nome, const char* texto, int x) {
  auto* e = new QLineEdit(QString::fromUtf8(texto), pai);
  e->setObjectName(QString::fromUtf8(nome));
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  e->setGeometry(x, 4, 36, 20);
  return e;
}

QSpinBox* setas(QWidget* pai, const char* nome, int x, int minimo, int maximo, int passo, int posicao) {
  auto* s = new QSpinBox(pai);
  s->setObjectName(QString::fromUtf8(nome));
  // The range goes before the value: a new QSpinBox allows 0 to 99, so a start value of 100 would
  // be cut to 99.
  s->setRange(minimo, maximo);
  s->setSingleStep(passo);
  s->setValue(posicao);
  s->setFocusPolicy(Qt::NoFocus);  // the arrow keys belong to the form
  s->setGeometry(x, 4, 16, 20);    // only its arrows show: the number is in the field beside it
  return s;
}

// A dot before the last slash belongs to a folder: "/tmp/a.QWR" gives "/tmp/a", while "/tmp.d/a"
// comes back unchanged.
std::string semExtensao(const std::string& nome) {
  const std::size_t ponto = nome.rfind('.');
  const std::size_t barra = nome.find_last_of('/');
  return ponto == std::string::npos || (barra != std::string::npos && ponto < barra) ? nome : nome.substr(0, ponto);
}

}  // namespace

// Builds the controls at their designed places and connects the signals last, so the starting
// values set off no handler. Nothing here needs a spool; what depends on the report waits for
// FormShow.
TPreview1::TPreview1(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("Preview1"));
  setWindowTitle(QStringLiteral("Preview"));
  qwvcl::cores::aplicarCorFundo(*this, kCorInfo);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, 800, 55);
  qwvcl::cores::aplicarCorFundo(*Panel1, kCorInfo);
  Label5 = rotulo(Panel1, "Label5", "Relat\u00f3rio:", 48, 8);
  Label4 = rotulo(Panel1, "Label4", "", std::max(104, Label5->x() + Label5->width() + 4), 8);
  QFont negrito = Label4->font();
  negrito.setBold(true);
  Label4->setFont(negrito);
  Label1 = rotulo(Panel1, "Label1", "P\u00e1gina:", 48, 32);
  // Keeps the default focus policy, unlike the fields, arrows and buttons around it, so page
  // numbers can be typed into it.
  MaskEdit3 = new QLineEdit(Panel1);
  MaskEdit3->setObjectName(QStringLiteral("MaskEdit3"));
  MaskEdit3->setMaxLength(4);
  MaskEdit3->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]{0,4}")), MaskEdit3));
  MaskEdit3->setGeometry(96, 30, 36, 20);
  MaskEdit1 = campoFixo(Panel1, "MaskEdit1", "1", 136);
  UpDown1 = setas(Panel1, "UpDown1", 172, 1, 1, 1, 1);
  StaticText1 = rotulo(Panel1, "StaticText1", "", 192, 32);
  Label2 = rotulo(Panel1, "Label2", "Zoom:", 240, 32);
  MaskEdit2 = campoFixo(Panel1, "MaskEdit2", "100", 280);
  UpDown2 = setas(Panel1, "UpDown2", 316, 10, 300, 10, 100);
  using qwvcl::Figura;
  SpeedButton1 = botao(Panel1, "SpeedButton1", "Im&prime", "Imprime Relat\u00f3rio", 340, Figura::Imprimir);
  SpeedButton2 = botao(Panel1, "SpeedButton2", "&Salva", "Salva relat\u00f3rio em arquivo.", 412, Figura::Salvar);
  SpeedButton3 =
      botao(Panel1, "SpeedButton3", "&Carrega", "Carrega novo relat\u00f3rio de arquivo.", 484, Figura::Abrir);
  SpeedButton5 = botao(Panel1, "SpeedButton5", "&e-mail", "Envia relat\u00f3rio por e-mail", 556, Figura::EMail);
  SpeedButton4 = botao(Panel1, "SpeedButton4", "&Fecha", "Fecha Visualiza\u00e7\u00e3o", 628, Figura::Fechar);
  // Must follow the creation of the whole row, since it measures the labels, fields and all five
  // buttons.
  posicionaLinhaPaginas();
  Label3 = new QLabel(Panel1);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
  Image1 = new QLabel(Panel1);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(4, 4, 32, 32);
  Label6 = rotulo(Panel1, "Label6", "QW", 8, 38);
  Label6->setFont(negrito);
  Label6->adjustSize();  // the bold face is wider
  // Inside the 55-pixel panel also in a larger font.
  Label6->move(8, std::min(38, 55 - Label6->height()));
  qwvcl::cores::aplicarCorTexto(*Label6, 0x00008000);
  Label7 = rotulo(Panel1, "Label7", "Visualiza\u00e7\u00e3o de Relat\u00f3rios", 240, 8);

  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setToolTip(
      QString::fromUtf8("Use '+' e '-' para Zoom, ou Ctrl+('0', '1' e '2') para resolu\u00e7\u00e3o."));
  // The content's size is set by atualizaConteudo; a resizable widget would be stretched by the
  // scroll area instead.
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setFocusPolicy(Qt::NoFocus);
  // QScrollArea positions its own widget while scrolling, so the page sits inside this extra one,
  // where AtualizaPos can give it an offset of its own.
  conteudo_ = new QWidget;
  PaintBox1 = new QuadroPagina(this, conteudo_);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  ScrollBox1->setWidget(conteudo_);
  // The scroll bar's increment of the window as designed.
  ScrollBox1->verticalScrollBar()->setSingleStep(8);
  ScrollBox1->horizontalScrollBar()->setSingleStep(8);

  Timer1 = new QTimer(this);
  // The timer would repeat, but Timer1Timer stops it at its first tick, so it acts once, 100 ms
  // after FormShow.
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // valueChanged also fires when code calls setValue, which is why the methods that set these
  // boxes themselves block the signals first.
  connect(UpDown1, &QSpinBox::valueChanged, this, [this] { UpDown1Click(); });
  connect(UpDown2, &QSpinBox::valueChanged, this, [this] {
    MaskEdit2->setText(QString::number(UpDown2->value()));
    UpDown2Click();
  });
  connect(MaskEdit3, &QLineEdit::textChanged, this, [this] { MaskEdit3Change(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { seguro([this] { SpeedButton1Click(); }); });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] { seguro([this] { SpeedButton2Click(); }); });
  connect(SpeedButton3, &QToolButton::clicked, this, [this] { seguro([this] { SpeedButton3Click(); }); });
  connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(); });
  connect(SpeedButton5, &QToolButton::clicked, this, [this] { seguro([this] { SpeedButton5Click(); }); });

  trazAplicacaoFrente(this);
}

TPreview1::~TPreview1() = default;

// Runs f and shows a std::exception as an error message. The rest of f is skipped and the caller
// goes on as if it had returned; other exception types pass through.
template <class F>
void TPreview1::seguro(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    FormaDialogo::mostrarErro(e);
  }
}

// Borrows the spool, which must outlive its use here. The view is not refreshed: a caller with a
// visible window follows with FormShow.
void TPreview1::SetSpool(QWRPrinter* spool) {
  spool_ = spool;
  paginaMostrada_ = -1;
}

QWReport* TPreview1::relatorio() const { return spool_ ? spool_->report() : nullptr; }

int TPreview1::Zoom() const { return UpDown2->value(); }

// Lays the window out afresh for the current spool and screen, back at page 1. comSender is true
// for a real show or a newly loaded report, and false after a display-mode key, when
// fatorPassoPadrao_ must keep its value.
void TPreview1::FormShow(bool comSender) {
  if (!spool_) return;
  Timer1->start();
  primeiraPintura_ = true;
  const QSize tela = qwvcl::tamanhoDaTela();
  // The header is raw little-endian bytes, with the paper height at offset 0 and the width at
  // offset 4.
  const int larguraPapel = plat::readLE<int32_t>(spool_->header + 4);
  const int alturaPapel = plat::readLE<int32_t>(spool_->header);
  fatorPasso_ = FatorPassoTela(tela.width(), larguraPapel);
  if (comSender) fatorPassoPadrao_ = fatorPasso_;
  paginaMostrada_ = -1;
  {
    // setGeometry can send a resize event at once; the flag makes FormResize ignore it, and the
    // explicit call below does the layout once.
    mostrando_ = true;
    setGeometry(0, 0, tela.width(), tela.height());
    mostrando_ = false;
  }
  FormResize();
  right_ = spool_->larguraTela;
  bottom_ = spool_->alturaTela;
  papel_ = QString::fromStdString(TextoPapelPreview(larguraPapel, alturaPapel,
                                                    plat::readLE<int32_t>(spool_->header + 212) == toVertical,
                                                    spool_->header[209] != 0, spool_->header[216] != 0));
  posicionaPapel();
  Label3->repaint();
  // The unzoomed size. AjustaZoom starts from it each time, so rounding does not build up over
  // repeated zooms.
  larguraBase_ = right_;
  alturaBase_ = bottom_;
  PaintBox1->resize(right_, bottom_);
  StaticText1->setText(QString::number(spool_->numPaginas));
  StaticText1->adjustSize();
  // The page total may have grown wider and pushed the buttons right, which in turn decides
  // whether the paper text still fits in two lines, so both are placed again.
  posicionaLinhaPaginas();
  posicionaPapel();
  setWindowIcon(QApplication::windowIcon());
  Image1->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  // posicionaTitulo prefers the tooltip as the full title, so one left from an earlier report
  // would win over the new text.
  Label4->setToolTip(QString());
  if (QWReport* r = relatorio()) Label4->setText(QString::fromStdString(r->Titulo()));
  Label4->adjustSize();
  posicionaTitulo();
  // The step factor gives the starting zoom: 1 gives 100%, 3 gives 120%, 4 gives 130%.
  const int zoom = 10 * fatorPasso_ + 90;
  {
    // With the signals on, each setValue would run its click handler before the remaining state is
    // set; the two text fields are therefore filled by hand below.
    const QSignalBlocker b1(UpDown1), b2(UpDown2);
    // The minimum is 1, so a spool without pages still needs a maximum of 1 for a valid range.
    UpDown1->setMaximum(std::max(1, spool_->numPaginas));
    UpDown1->setValue(1);
    UpDown2->setValue(zoom);
  }
  MaskEdit1->setText(QStringLiteral("1"));
  MaskEdit2->setText(QString::number(zoom));
  paginaAtual_ = 1;
  AjustaZoom(zoom);
  update();
  AtualizaPos();
}

// Keeps the window filling the screen: any other geometry is put back, with mostrando_ stopping
// the nested call that this causes. The paper text is placed before the title, whose room ends
// where that text begins.
void TPreview1::FormResize() {
  if (mostrando_) return;
  const QSize tela = qwvcl::tamanhoDaTela();
  if (geometry() != QRect(0, 0, tela.width(), tela.height())) {
    mostrando_ = true;
    setGeometry(0, 0, tela.width(), tela.height());
    mostrando_ = false;
  }
  Panel1->setGeometry(0, 0, width(), 55);
  posicionaPapel();
  posicionaTitulo();
  ScrollBox1->setGeometry(0, 55, width(), std::max(0, height() - 55));
  // Zooming again also scrolls back to the top left corner, and needs an unzoomed size to start
  // from.
  if (isActiveWindow() && larguraBase_ > 0) {
    AjustaZoom(Zoom());
    AtualizaPos();
  }
}

void TPreview1::posicionaLinhaPaginas() {
  // The designed places (the page field at 96, "Zoom:" at 240, its field at
  // 280, the buttons from 340 every 72 pixels), moved right where a label
  // in a larger font, the page count or a button's picture and caption
  // need more.
  auto direita = [](const QWidget* w) { return w->x() + w->width(); };
  MaskEdit3->move(std::max(96, direita(Label1) + 4), 30);
  MaskEdit1->move(direita(MaskEdit3) + 4, 30);
  UpDown1->move(direita(MaskEdit1), 30);
  StaticText1->move(direita(UpDown1) + 4, 32);
  // An empty total takes no room, whatever width its label has.
  const int depoisDoTotal = StaticText1->text().isEmpty() ? direita(UpDown1) : direita(StaticText1);
  Label2->move(std::max(240, depoisDoTotal + 8), 32);
  MaskEdit2->move(std::max(280, direita(Label2) + 4), 30);
  UpDown2->move(direita(MaskEdit2), 30);
  int x = std::max(340, direita(UpDown2) + 8);
  // Example: a button at 340 that is 70 wide puts the next at 412 (both rules agree); one 90 wide
  // puts it at 432. SpeedButton4 is last, and posicionaPapel counts on it as the end of the row.
  for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton5, SpeedButton4}) {
    b->move(x, b->y());
    x = std::max(x + 72, direita(b) + 2);
  }
}

void TPreview1::posicionaPapel() {
  // Two lines, broken between the size and the orientation, at least the
  // designed 200 pixels wide; never over the buttons' row.
  const QFontMetrics fm(Label3->font());
  // The last pair of blanks is the break and is dropped: "A  B" gives lines "A" and "B". Without a
  // pair the text stays on one line.
  const int corte = papel_.lastIndexOf(QLatin1String("  "));
  const QString linha1 = corte > 0 ? papel_.left(corte) : papel_;
  const QString linha2 = corte > 0 ? papel_.mid(corte + 2) : QString();
  const int largura = std::max({200, fm.horizontalAdvance(linha1), fm.horizontalAdvance(linha2)}) + 4;
  const int fimBotoes = SpeedButton4->x() + SpeedButton4->width() + 8;
  // Example: with the text 204 wide and the buttons ending at 700, the limit is 708. A 1024-pixel
  // window starts the text at 816, so two lines fit; an 800-pixel one would start it at 592, so it
  // becomes a single line above the buttons.
  if (width() - 4 - largura >= fimBotoes || papel_.isEmpty()) {
    Label3->setText(linha2.isEmpty() ? linha1 : linha1 + QLatin1Char('\n') + linha2);
    Label3->setGeometry(std::max(0, width() - 4 - largura), 4, largura, 48);
    return;
  }
  const int umaLinha = fm.horizontalAdvance(papel_) + 4;
  Label3->setText(papel_);
  Label3->setGeometry(std::max(0, width() - 4 - umaLinha), 4, umaLinha, fm.height() + 2);
}

void TPreview1::posicionaTitulo() {
  // The title comes first: "Visualização de Relatórios" moves to its right
  // and goes away where it would reach the paper text; a title that reaches
  // it is shortened, whole in its tooltip.
  const QString titulo = Label4->toolTip().isEmpty() ? Label4->text() : Label4->toolTip();
  // Reads Label3's position, so posicionaPapel must have run first.
  const int limite = Label3->x() - 8;
  const QFontMetrics fm(Label4->font());
  const int cabe = std::max(0, limite - Label4->x());
  if (fm.horizontalAdvance(titulo) > cabe) {
    // The shown text is now cut, so the whole title is kept in the tooltip, from which the next
    // layout starts; otherwise a wider window could not bring it back.
    Label4->setText(fm.elidedText(titulo, Qt::ElideRight, cabe));
    Label4->setToolTip(titulo);
  } else {
    Label4->setText(titulo);
    Label4->setToolTip(QString());
  }
  Label4->adjustSize();
  // Example: a title at 104 that is 200 wide puts the caption at 320; a short title leaves it at
  // 240.
  const int x7 = std::max(240, Label4->text().isEmpty() ? 0 : Label4->x() + Label4->width() + 16);
  Label7->move(x7, Label7->y());
  Label7->setVisible(x7 + Label7->width() <= limite);
}

// telaMudada is set by QWReport::Preview when it raises the resolution and by the 0, 1 and 2 keys.
void TPreview1::FormClose() {
  QWReport* r = relatorio();
  if (r && r->opcoes.telaMudada) plat::ui::changeDisplayMode({0, 0, true});
}

// Sizes the page and scrolls to the top left. Callers follow it with AtualizaPos, because the
// page's offset depends on the new size.
void TPreview1::AjustaZoom(int percentual) {
  const TamanhoPaginaPreview t = CalculaZoomPreview(larguraBase_, alturaBase_, percentual, width());
  right_ = t.right;
  bottom_ = t.bottom;
  atualizaConteudo();
  ScrollBox1->horizontalScrollBar()->setValue(0);
  ScrollBox1->verticalScrollBar()->setValue(0);
  PaintBox1->update();
}

void TPreview1::AtualizaPos() {
  const QSize cliente = ScrollBox1->viewport()->size();
  PaintBox1->move(PosicaoPaginaPreview(cliente.width(), right_), PosicaoPaginaPreview(cliente.height(), bottom_));
  atualizaConteudo();
}

// The content must reach the page's far edge including its offset: a page 600 wide placed at 100
// needs 700, or its right side could not be scrolled into view.
void TPreview1::atualizaConteudo() {
  PaintBox1->resize(std::max(0, right_), std::max(0, bottom_));
  conteudo_->resize(PaintBox1->x() + PaintBox1->width(), PaintBox1->y() + PaintBox1->height());
}

void TPreview1::PaintBox1Paint(QPainter& canvas) {
  if (!spool_) return;
  if (primeiraPintura_ && isActiveWindow()) {
    // Cleared before the queued call runs, so that further paints do not queue a second one.
    primeiraPintura_ = false;
    // A message window shown and closed at once, off the screen: the old
    // way of making sure the window holds the keyboard. Queued: no window
    // may be made inside a paint.
    QTimer::singleShot(0, this, [this] {
      qwvcl::TMensagem m(this);
      m.DimensionaAoMostrar = false;
      m.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
      m.setGeometry(0, -40, 0, 0);
      m.show();
      m.close();
    });
  }
  // The number is recorded after GetPage returns, so a page that fails to load is tried again at
  // the next paint.
  if (paginaAtual_ != paginaMostrada_) {
    spool_->GetPage(paginaAtual_);
    paginaMostrada_ = paginaAtual_;
  }
  const QRect pagina(0, 0, right_, bottom_);
  moldura(canvas, pagina, Qt::black);
  moldura(canvas, pagina.adjusted(2, 2, -2, -2), qwvcl::cores::corQt(vg.CorDesabilitado));
  moldura(canvas, pagina.adjusted(4, 4, -4, -4), Qt::black);
  if (spool_->figura.empty()) return;
  // Leaves 5 pixels at the left, top and right and 7 at the bottom for the frames: an 800 by 1100
  // page gives a 790 by 1088 picture.
  const QRectF destino(5, 5, right_ - 10, bottom_ - 12);
  const plat::emf::Picture figura = plat::emf::Picture::read(spool_->figura);
  plat::emf::play(figura, canvas, destino);
  // The bar code scale below divides by these sizes.
  if (figura.widthPx() <= 0 || figura.heightPx() <= 0) return;
  // Bar codes go on after the picture, at its scale: a picture 1580 pixels wide drawn in 790 gives
  // a factor of 0.5.
  DesenhaCodigosBarras(canvas, spool_->linhasTexto, spool_->header[209] == 0,
                       ColocacaoCodigoBarras::previa(destino.left(), destino.top(), destino.width() / figura.widthPx(),
                                                     destino.height() / figura.heightPx()));
}

// The signal is blocked so that UpDown1Click does not run as well. The page is read back because
// the spin box clamps it to its range, and the scroll bar clamps posicaoVertical, so a caller can
// pass the full content height to mean the bottom.
void TPreview1::mostraPagina(int pagina, int posicaoVertical) {
  {
    const QSignalBlocker b(UpDown1);
    UpDown1->setValue(pagina);
  }
  paginaAtual_ = UpDown1->value();
  MaskEdit1->setText(QString::number(paginaAtual_));
  PaintBox1->update();
  ScrollBox1->verticalScrollBar()->setValue(posicaoVertical);
}

// Page 1 is read from the spool again even if it was already showing, as printing, saving and
// mailing use the same report.
void TPreview1::resetaVista() {
  paginaMostrada_ = -1;
  mostraPagina(1, 0);
}

// Returns true when the key is used up. Escape works without a spool; the other commands need one.
bool TPreview1::FormKeyDown(int& tecla, TShiftState shift) {
  using namespace qwvcl::teclas;
  constexpr int kAlt = 18;
  if ((shift & ssAlt) && tecla == kAlt) {
    tecla = 0;
    return true;
  }
  if (tecla == VK_ESCAPE) {
    close();
    return true;
  }
  // Other Alt combinations go on to Qt, which uses them for the buttons' underlined letters.
  if ((shift & ssAlt) || !spool_) return false;
  QScrollBar* v = ScrollBox1->verticalScrollBar();
  QScrollBar* h = ScrollBox1->horizontalScrollBar();
  // W is the visible height, R the content height and P the scroll position; P + W < R means there
  // is more below.
  const int W = ScrollBox1->viewport()->height();
  const int R = conteudo_->height();
  const int P = v->value();
  const int passo = fatorPasso_ + 3;
  const int paginas = spool_->numPaginas;
  switch (tecla) {
    // Keeps 5 pixels of overlap. With W 600 and R 1500 the position goes 0, 595, then 1190 clamped
    // to 900; there P + W equals R, so the next press turns the page.
    case VK_NEXT:
      if (P + W < R)
        v->setValue(P + W - 5);
      else if (paginaAtual_ < paginas)
        mostraPagina(paginaAtual_ + 1, 0);
      break;
    // At the top, the previous page opens at its bottom, so reading backwards is continuous.
    case VK_PRIOR:
      if (P > 0)
        v->setValue(P - (W - 5));
      else if (paginaAtual_ > 1)
        mostraPagina(paginaAtual_ - 1, R);
      break;
    case VK_HOME: mostraPagina(1, 0); break;
    case VK_END: mostraPagina(paginas, R); break;
    case VK_ADD:
    case VK_SUBTRACT: {
      const int zoom = Zoom();
      // A full step must fit: 290 may grow to 300, but 295 stays, and nothing goes below 10.
      if (tecla == VK_ADD ? UpDown2->maximum() < zoom + 10 : zoom <= 10) break;
      {
        // The handler is silenced because its work, field text included, is done just below.
        const QSignalBlocker b(UpDown2);
        UpDown2->setValue(tecla == VK_ADD ? zoom + 10 : zoom - 10);
      }
      MaskEdit2->setText(QString::number(Zoom()));
      AjustaZoom(Zoom());
      AtualizaPos();
      PaintBox1->update();
      break;
    }
    // A press moves several scroll steps: with a step factor of 1, passo is 4, and 4 times 8 is 32
    // pixels.
    case VK_LEFT: h->setValue(h->value() - h->singleStep() * passo); break;
    case VK_RIGHT: h->setValue(h->value() + h->singleStep() * passo); break;
    case VK_UP:
      if (P > 0)
        v->setValue(P - v->singleStep() * passo);
      else if (paginaAtual_ > 1)
        mostraPagina(paginaAtual_ - 1, R);
      break;
    case VK_DOWN:
      if (P + W < R)
        v->setValue(P + v->singleStep() * passo);
      else if (paginaAtual_ < paginas)
        mostraPagina(paginaAtual_ + 1, 0);
      break;
    case '0':
    case '1':
    case '2': {
      QWReport* r = relatorio();
      if (r) r->opcoes.telaMudada = true;
      if (tecla == '0') {
        fatorPasso_ = fatorPassoPadrao_;
        plat::ui::changeDisplayMode({0, 0, true});
      } else {
        const bool oitocentos = tecla == '1';
        plat::ui::changeDisplayMode({oitocentos ? 800 : 1024, oitocentos ? 600 : 768, false});
        fatorPasso_ = oitocentos ? 1 : (plat::readLE<int32_t>(spool_->header + 4) > 2100 ? 3 : 4);
      }
      // The screen size may have changed, so everything is laid out again, which also returns to
      // page 1.
      FormShow(false);
      break;
    }
    case VK_F5:
      // Shift must be the sole modifier; otherwise the key is reported as unused and goes on.
      if (shift != ssShift) return false;
      {
        TCalcula1 calculadora(this);
        calculadora.exec();
      }
      break;
    default: return false;
  }
  return true;
}

// Unlike mostraPagina, this leaves the scroll position alone, so the same part of the next page is
// seen.
void TPreview1::UpDown1Click() {
  paginaAtual_ = UpDown1->value();
  MaskEdit1->setText(QString::number(paginaAtual_));
  PaintBox1->update();
}

void TPreview1::UpDown2Click() {
  AjustaZoom(UpDown2->value());
  AtualizaPos();
}

// Runs at each keystroke, so typing 12 shows page 1 and then page 12. With 5 pages the second
// digit changes nothing: blank, zero and too large numbers are ignored.
void TPreview1::MaskEdit3Change() {
  bool ok = false;
  const int n = MaskEdit3->text().trimmed().toInt(&ok);
  if (!ok || n == 0 || !spool_ || n > spool_->numPaginas) return;
  mostraPagina(n, ScrollBox1->verticalScrollBar()->value());
}

// True means the key is swallowed. eventFilter asks this for keys without a printable character,
// so digits still reach the field while Enter, for one, does not.
bool TPreview1::MaskEdit3KeyDown(int tecla) {
  using namespace qwvcl::teclas;
  return tecla != VK_BACK && tecla != VK_LEFT && tecla != VK_RIGHT && tecla != VK_DELETE;
}

void TPreview1::SpeedButton1Click() {
  if (QWReport* r = relatorio()) r->Print();
  resetaVista();
}

void TPreview1::SpeedButton4Click() { close(); }

void TPreview1::SpeedButton3Click() {
  QWReport* r = relatorio();
  if (!r) return;
  const auto nome = plat::ui::openFileName({"Carrega Relat\u00f3rio do disco.", "", "Formato QWR|*.QWR", "QWR"});
  // Cancelling leaves the present report and view untouched.
  if (!nome) return;
  r->ReadFromFile(*nome);
  // The spool is fetched again after loading, as the pointer held until now need not be the
  // report's current one.
  SetSpool(r->Spool());
  FormShow(true);
}

void TPreview1::SpeedButton2Click() {
  QWReport* r = relatorio();
  if (!r) return;
  plat::ui::SaveFileRequest pedido{"Salva Relat\u00f3rio em Disco", "", "", "QWR"};
  bool grupo = false;
  if (!r->gravacao.ListaArquivosGrupo.empty()) {
    grupo = ShowMensagemBox("ATEN\u00c7\u00c3O: Encontrada lista de arquivos para grava\u00e7\u00e3o em grupo. "
                            "Confirma a execu\u00e7\u00e3o nesse modo?",
                            "Salvar em GRUPO", 4) == mb::IdYes;
  }
  if (grupo) {
    ConfereGrupoGravacao(r->gravacao.ListaArquivosGrupo.size(), r->ContaPaginas(), r->gravacao.PaginasPorArquivo);
    // The slash makes the dialog start inside the folder instead of taking its last part as a file
    // name: "/a/b" becomes "/a/b/".
    if (!r->gravacao.pastaGrupo.empty())
      pedido.fileName = r->gravacao.pastaGrupo.back() == '/' ? r->gravacao.pastaGrupo : r->gravacao.pastaGrupo + "/";
    pedido.title = "Salva Relat\u00f3rio em Disco + Grupo";
  }
  pedido.filter = FiltroGravacaoPreview(r->ModoTexto());
  const auto nome = plat::ui::saveFileName(pedido);
  if (nome) {
    // The name is checked before anything is written.
    ConfereFormatoGravacao(*nome, r->ModoTexto());
    if (grupo) {
      // SaveToFileInd takes no name, so the list built from the chosen file must be in place
      // before it runs.
      r->gravacao.ListaArquivosGrupo = NomesGrupoGravacao(r->gravacao.ListaArquivosGrupo, *nome);
      r->SaveToFile(*nome);
      r->SaveToFileInd();
    } else {
      r->SaveToFile(*nome);
    }
  }
  resetaVista();
}

void TPreview1::SpeedButton5Click() {
  QWReport* r = relatorio();
  if (!r) return;
  std::string anexo;
  // A failure is held here so that the clean-up below runs on both paths, then rethrown at the end
  // for seguro to show.
  std::exception_ptr erro;
  try {
    // The attachment's extension replaces the temporary name's own: "/tmp/x.QWR" with "PDF"
    // becomes "/tmp/x.PDF".
    anexo = semExtensao(QWRPrinter::NomeArqTemp("QWR")) + "." + ExtensaoAnexo;
    r->SaveToFile(anexo);
    RelatorioEMail = r;
    const std::string corpo = CorpoEMailPreview(r->Titulo(), plat::dateToStr(plat::today()),
                                                configuracaoEnvioRelatorio(), r->envioEMail.ListaArquivosEMail.empty());
    // A result of 0 counts as failure; the exception is thrown inside the try, so the attachment
    // is still removed.
    if (EnviaEMail("", "", r->envioEMail.DestinatariosEMail, "Relatorios QW", corpo, anexo, true,
                   "Nome:" + r->Titulo()) == 0)
      throw plat::Exception("N\u00e3o foi poss\u00edvel enviar e-mail(s).");
    ShowMensagem("e-mail(s) enviado(s) com sucesso.");
  } catch (...) {
    erro = std::current_exception();
  }
  // Cleared on success and failure alike, so the pointer does not outlast the sending.
  RelatorioEMail = nullptr;
  if (!anexo.empty()) {
    std::error_code ec;
    // With an error_code, a failed removal does not throw, which would hide the error being held.
    std::filesystem::remove(anexo, ec);
  }
  resetaVista();
  if (erro) std::rethrow_exception(erro);
}

void TPreview1::Timer1Timer() {
  Timer1->stop();
  trazAplicacaoFrente(this);
}

void TPreview1::showEvent(QShowEvent* e) {
  // Key preview: every control's keys pass through the form first.
  for (QWidget* w : findChildren<QWidget*>()) {
    // findChildren goes through all levels, so the inner parts of spin boxes and the scroll area
    // are covered too.
    w->removeEventFilter(this);
    w->installEventFilter(this);
  }
  QDialog::showEvent(e);
  seguro([this] { FormShow(true); });
}

void TPreview1::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  FormResize();
}

// A key with no virtual code is left to Qt. If FormKeyDown throws, the message is shown and the
// key counts as unused.
bool TPreview1::tratarTecla(QKeyEvent* e) {
  int tecla = qwvcl::teclas::teclaVirtual(e->key(), e->modifiers());
  if (tecla == 0) return false;
  bool tratada = false;
  seguro([&] { tratada = FormKeyDown(tecla, qwvcl::teclas::estadoShift(e->modifiers())); });
  return tratada;
}

bool TPreview1::eventFilter(QObject* alvo, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(evento);
    // A page number typed into the page field is the field's: its digits
    // must not switch the display mode.
    if (alvo == MaskEdit3 && k->key() >= Qt::Key_0 && k->key() <= Qt::Key_9 && !(k->modifiers() & Qt::ControlModifier))
      return false;
    // The form's commands come before the focused control; what they leave goes on to the page
    // field's own filter and then to the control.
    if (tratarTecla(k)) return true;
    const bool caractere = !k->text().isEmpty() && k->text().at(0).isPrint();
    if (alvo == MaskEdit3 && !caractere && MaskEdit3KeyDown(qwvcl::teclas::teclaVirtual(k->key(), k->modifiers())))
      return true;
  }
  return QDialog::eventFilter(alvo, evento);
}

void TPreview1::keyPressEvent(QKeyEvent* e) {
  if (!tratarTecla(e)) QDialog::keyPressEvent(e);
}

// Escape, the close button and a window close all arrive here. A failure in FormClose is shown but
// does not keep the dialog open.
void TPreview1::done(int resultado) {
  seguro([this] { FormClose(); });
  QDialog::done(resultado);
}

// Runs the preview and drops the spool afterwards, so a later call prepares the report again. An
// exception from Prepare leaves directly; later ones are held until the clean-up is done.
void QWReport::Preview() {
  opcoes.preparoTela = true;
  if (!spool) Prepare();
  if (!spool) return;
  std::unique_ptr<TPreview1> janela;
  std::exception_ptr erro;
  try {
    // Thrown inside the try so that the empty spool is released as well.
    if (spool->numPaginas == 0) throw plat::Exception("Nenhuma P\u00e1gina de Relat\u00f3rio.");
    // The mode is raised when all three hold: the option is on, the smallest label size is 7 and
    // the screen is narrower than 1024.
    if (opcoes.ajustaResolucao && spool->menorTamanhoLabel == 7 && qwvcl::tamanhoDaTela().width() < 1024) {
      opcoes.telaMudada = true;
      plat::ui::changeDisplayMode({1024, 0, false});
    }
    if (OnPreview) OnPreview(this);
    janela = std::make_unique<TPreview1>();
    // Must come before exec: FormShow does nothing without a spool.
    janela->SetSpool(spool.get());
    emPreview = true;
    janela->ExtensaoAnexo = extensaoPadrao;
    janela->exec();
  } catch (...) {
    erro = std::current_exception();
  }
  // The window holds a plain pointer to the spool, so it goes first.
  janela.reset();
  spool.reset();
  if (erro) std::rethrow_exception(erro);
}
