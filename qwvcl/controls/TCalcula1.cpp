/*
 * A calculator dialog that sends characters to calc_ and redraws two tapes and two displays from
 * it. Button clicks and typed characters meet in FormKeyPress, while keys first pass FormKeyDown,
 * which serves the global hook and moves the window with Ctrl. An event filter on the child
 * widgets gives the dialog their keys first. showEvent loads the layout and starts calc_, and done
 * saves the layout. Whether the memory tape is visible is remembered by the presence of a file,
 * not by a stored value.
 */
#include "qwvcl/controls/TCalcula1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QThread>
#include <QToolButton>

#include "platform/files/FileNames.h"
#include "qwvcl/controls/AreaTela.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/EventoTeclaGlobal.h"
#include "qwvcl/controls/SvcconfQt.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

// One button: legenda is what it shows and tecla what it sends. They differ for the comma, which
// sends '.', and for ESC, which sends 27.
struct Tecla {
  int numero;  // SpeedButton<numero>
  int x, y;
  const char* legenda;
  uint32_t cor;
  char tecla;
};

// The low byte is red and the third byte blue, so 0x000000FF is pure red and teal has 0x80 in both
// blue and green.
constexpr uint32_t kTexto = 0x80000008, kTeal = 0x00808000, kMaroon = 0x00000080, kRed = 0x000000FF;

// Rows follow the screen layout, not the numbers. numero selects the slot in SpeedButtons, so the
// numbers must stay unique and inside that array; here they run from 1 to 20.
constexpr Tecla kTeclado[] = {
    {1, 5, 77, "7", kTexto, '7'},    {2, 37, 77, "8", kTexto, '8'},   {3, 69, 77, "9", kTexto, '9'},
    {4, 103, 77, "-", kTeal, '-'},   {5, 135, 77, "%", kTeal, '%'},   {10, 167, 77, "C", kMaroon, 'C'},
    {6, 5, 109, "4", kTexto, '4'},   {7, 37, 109, "5", kTexto, '5'},  {8, 69, 109, "6", kTexto, '6'},
    {9, 103, 109, "+", kTeal, '+'},  {18, 135, 109, "=", kTeal, '='}, {15, 167, 109, "Z", kRed, 'Z'},
    {11, 5, 141, "1", kTexto, '1'},  {12, 37, 141, "2", kTexto, '2'}, {13, 69, 141, "3", kTexto, '3'},
    {14, 103, 141, "*", kTeal, '*'}, {19, 135, 141, "/", kTeal, '/'}, {20, 167, 141, "ESC", kTexto, 27},
    {16, 21, 173, "0", kTexto, '0'}, {17, 53, 173, ",", kTexto, '.'},
};

constexpr int kAltura = 265, kLarguraCurta = 208, kLarguraLonga = 381;

void rolarAoFim(QListWidget* l) {
  if (l->count() > 0) l->setCurrentRow(l->count() - 1);
  l->scrollToBottom();
}

void preencher(QListWidget* l, const std::vector<std::string>& linhas) {
  l->clear();
  for (const std::string& s : linhas) l->addItem(QString::fromStdString(s));
  rolarAoFim(l);
}

QFont fonte(const char* familia, int pontos, bool negrito) {
  QFont f(QString::fromLatin1(familia));
  f.setPointSize(pontos);
  f.setBold(negrito);
  return f;
}

QFont fontePixels(const char* familia, int pixels) {
  QFont f(QString::fromLatin1(familia));
  f.setPixelSize(pixels);
  return f;
}

QLabel* visor(QWidget* pai, int y, const QFont& f) {
  auto* l = new QLabel(pai);
  l->setGeometry(4, y, 193, 25);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAutoFillBackground(true);
  qwvcl::cores::aplicarCorFundo(*l, 0x80000018);  // clInfoBk
  qwvcl::cores::aplicarCorTexto(*l, 0x00FF0000);  // clBlue
  l->setFont(f);
  return l;
}

}  // namespace

TCalcula1::TCalcula1(QWidget* owner) : QDialog(owner) {
  setObjectName("Calcula1");
  setWindowTitle(QStringLiteral("CALCULADORA"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The width is provisional: AlternaMemoria fixes the final size when the dialog is shown.
  setGeometry(428, 50, 374, kAltura);
  setAutoFillBackground(true);
  qwvcl::cores::aplicarCorFundo(*this, 0x00808080);  // clGray

  ListBox1 = new QListWidget(this);
  ListBox1->setGeometry(3, 6, 194, 60);
  ListBox1->setFont(fonte("Courier New", 8, true));
  ListBox1->setFocusPolicy(Qt::NoFocus);

  for (const Tecla& t : kTeclado) {
    auto* b = new QToolButton(this);
    b->setObjectName(QStringLiteral("SpeedButton%1").arg(t.numero));
    b->setGeometry(t.x, t.y, 30, 23);
    b->setText(QString::fromLatin1(t.legenda));
    b->setFont(fonte("MS Sans Serif", 8, true));
    b->setFocusPolicy(Qt::NoFocus);
    qwvcl::cores::aplicarCorTexto(*b, t.cor);
    // A copy for the lambda, which outlives the loop variable.
    const char tecla = t.tecla;
    connect(b, &QToolButton::clicked, this, [this, tecla] { FormKeyPress(tecla); });
    SpeedButtons[static_cast<std::size_t>(t.numero - 1)] = b;
  }

  Label1 = visor(this, 204, fontePixels("Batang", 24));
  Label2 = visor(this, 236, fontePixels("MS Serif", 19));

  ListBox2 = new QListWidget(this);
  ListBox2->setGeometry(201, 6, 169, 256);
  ListBox2->setFont(fonte("Courier New", 8, true));
  ListBox2->setToolTip(QStringLiteral("Duplo Click para Limpar"));
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] {
    // The second button is the default, so pressing Enter at the question does not erase the
    // memory.
    if (ShowMensagemBox("ATEN\u00c7\u00c3O: Confirma limpeza total da mem\u00f3ria de c\u00e1lculos?",
                        "Calculadora - Mem\u00f3ria", mb::YesNo | mb::DefaultButton2) == mb::IdYes) {
      calc_.limparMemoria();
      ListBox2->clear();
    }
  });

  Label3 = new QLabel(QStringLiteral(">>"), this);
  Label3->setGeometry(184, 63, 15, 13);
  Label3->setCursor(Qt::PointingHandCursor);
  Label3->setToolTip(QStringLiteral("Mem\u00f3ria Completa"));
  Label3->setFont(fonte("MS Sans Serif", 8, true));
  qwvcl::cores::aplicarCorTexto(*Label3, 0x00800000);  // clNavy
  // A QLabel has no clicked signal, so eventFilter watches for the mouse release. The loop below
  // installs the filter again, which Qt treats as moving it, so one click still toggles once.
  Label3->installEventFilter(this);

  SPDec = new QToolButton(this);
  SPDec->setGeometry(118, 173, 63, 23);
  SPDec->setFont(fonte("MS Sans Serif", 8, true));
  SPDec->setFocusPolicy(Qt::NoFocus);
  qwvcl::cores::aplicarCorTexto(*SPDec, 0x00FF00FF);  // clFuchsia
  connect(SPDec, &QToolButton::clicked, this, [this] {
    // The number of decimals is set through the class, not through calc_, so it is not tied to
    // this dialog; showEvent reads its caption again.
    CalculadoraFita::ciclarDecimais();
    SPDec->setText(QString::fromStdString(CalculadoraFita::legendaDecimais()));
  });

  // The form sees every key before its controls.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// Folds the typed variants ',', 'c' and 'z' into the characters of the table. Characters without a
// button, such as Enter, give null.
QToolButton* TCalcula1::botaoDaTecla(char tecla) const {
  if (tecla == ',') tecla = '.';
  if (tecla == 'c') tecla = 'C';
  if (tecla == 'z') tecla = 'Z';
  for (const Tecla& t : kTeclado)
    if (t.tecla == tecla) return SpeedButtons[static_cast<std::size_t>(t.numero - 1)];
  return nullptr;
}

void TCalcula1::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous event comes from the window system, for example on restoring a minimized window;
  // going on would start the calculation again.
  if (e->spontaneous()) return;
  // A layout that cannot be loaded is reported, but the calculator still opens.
  try {
    QWFormConfQt conf(*this);
    CarregaConfigForm(conf, std::string());
  } catch (const std::exception& erro) {
    ShowMensagem(erro.what());
  }
  // The files are kept per user: user 7 gets names ending in __MCAL7.QD and __SCAL7.QD.
  const std::string n = std::to_string(vg.NumeroUsuario);
  ArquivoMemoria = vg.DiretorioPrincipal + "__MCAL" + n + ".QD";
  ArquivoPainel = vg.DiretorioPrincipal + "__SCAL" + n + ".QD";
  calc_.iniciar(ArquivoMemoria);
  // Must follow the assignment of ArquivoPainel, whose presence it tests, and the layout load,
  // since it corrects the window position against the final width.
  AlternaMemoria(true);
  SPDec->setText(QString::fromStdString(CalculadoraFita::legendaDecimais()));
  calc_.preCarregar(ValorInicial, OperacaoInicial);
  mostrar();
}

// Closing the window reaches done through reject, so the layout is saved here whichever way the
// dialog ends, and before it is hidden.
void TCalcula1::done(int r) {
  try {
    QWFormConfQt conf(*this);
    SalvaConfForm(conf, std::string());
  } catch (const std::exception& erro) {
    ShowMensagem(erro.what());
  }
  QDialog::done(r);
}

void TCalcula1::mostrar() {
  preencher(ListBox1, calc_.fitaCurta());
  preencher(ListBox2, calc_.fitaMemoria());
  Label1->setText(QString::fromStdString(calc_.Label1()));
  Label2->setText(QString::fromStdString(calc_.Label2()));
}

// The file's presence means the narrow form. With inicial true the state is just read: file
// present gives 208 pixels, absent gives 381. Otherwise it is flipped: a present file is removed
// and the form widens, an absent one is created and the form narrows.
void TCalcula1::AlternaMemoria(bool inicial) {
  bool longa;
  if (plat::fileExists(ArquivoPainel)) {
    longa = !inicial;
    if (!inicial) plat::removeFile(plat::resolveFileName(ArquivoPainel));
  } else {
    longa = inicial;
    if (!inicial) plat::createEmptyFile(ArquivoPainel);
  }
  Label3->setText(longa ? QStringLiteral("<<") : QStringLiteral(">>"));
  const int largura = longa ? kLarguraLonga : kLarguraCurta;
  setFixedSize(largura, kAltura);
  const int larguraTela = qwvcl::telaDaJanela(*this).width();
  // Keeps 2 pixels free at the right edge. On a screen 1920 wide, the 381 pixel form at x 1600
  // would end at 1981, so it moves to 1920 - 381 - 2 = 1537.
  if (x() + largura > larguraTela - 2) move(larguraTela - largura - 2, y());
}

void TCalcula1::PiscaBotao(char tecla) {
  QToolButton* b = botaoDaTecla(tecla);
  if (!b) return;
  const QPalette antes = b->palette();
  qwvcl::cores::aplicarCorTexto(*b, 0x00FFFFFF);
  // repaint draws at once; update would wait for the event loop, which the sleep blocks, and the
  // white text would not be seen.
  b->repaint();
  QThread::msleep(50);
  b->setPalette(antes);
}

void TCalcula1::FormKeyPress(char tecla) {
  // close does not end the method: the ESC button still flashes and calc_ still receives 27.
  if (tecla == 27) close();
  // The caption of Label3 serves as the state, so '<' acts only on the wide form and '>' only on
  // the narrow one.
  if ((tecla == '<' && Label3->text() == "<<") || (tecla == '>' && Label3->text() == ">>")) AlternaMemoria(false);
  // Enter flashes the '=' button, yet calc_ is given the 13 itself.
  PiscaBotao(tecla == 13 ? '=' : tecla);
  calc_.tecla(tecla);
  mostrar();
}

// Returns true when the key is used up, and tratarTecla then drops its character as well.
bool TCalcula1::FormKeyDown(int tecla, unsigned shift) {
  if (EventoTeclaGlobal && tecla != 0) {
    EventoTeclaGlobal(tecla, shift);
    if (tecla == 0) return true;  // the hook took it
  }
  if (!(shift & ssCtrl)) return false;
  const QRect tela = qwvcl::telaDaJanela(*this);
  const int larguraTela = tela.width(), alturaTela = tela.height();
  int esquerda = x(), topo = y();
  namespace t = qwvcl::teclas;
  switch (tecla) {
    case t::VK_UP: topo = std::max(0, topo - 10); break;
    // On a screen 1080 high the 265 pixel form goes no lower than 1080 - 265 - 30 = 785, so a step
    // down from 780 stops at 785 instead of 790.
    case t::VK_DOWN: topo = std::min(alturaTela - height() - 30, topo + 10); break;
    case t::VK_PRIOR: topo = 0; break;
    case t::VK_NEXT: topo = alturaTela - height() - 30; break;
    case t::VK_HOME: esquerda = 2; break;
    case t::VK_END: esquerda = larguraTela - width() - 2; break;
    case t::VK_LEFT: esquerda = std::max(2, esquerda - 10); break;
    case t::VK_RIGHT: esquerda = std::min(larguraTela - width() - 2, esquerda + 10); break;
    default: return false;
  }
  move(esquerda, topo);
  return true;
}

void TCalcula1::tratarTecla(QKeyEvent* e) {
  if (FormKeyDown(qwvcl::teclas::teclaVirtual(e->key()), qwvcl::teclas::estadoShift(e->modifiers()))) return;
  const QString texto = e->text();
  // Enter arrives as character 13 by this way. Text of several characters or from code 128 up is
  // dropped; Escape is caught separately in case its event carries no text.
  if (texto.size() == 1 && texto[0].unicode() < 128)
    FormKeyPress(static_cast<char>(texto[0].unicode()));
  else if (e->key() == Qt::Key_Escape)
    FormKeyPress(27);
}

// Reached when the dialog itself has the focus. The base handler is not called, so QDialog's own
// Enter and Escape actions do not run beside FormKeyPress.
void TCalcula1::keyPressEvent(QKeyEvent* e) { tratarTecla(e); }

bool TCalcula1::eventFilter(QObject* alvo, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    // Handled here, the key never reaches the control (the memory tape
    // discards the characters the form took).
    tratarTecla(static_cast<QKeyEvent*>(evento));
    return true;
  }
  if (alvo == Label3 && evento->type() == QEvent::MouseButtonRelease) AlternaMemoria(false);
  return QDialog::eventFilter(alvo, evento);
}
