/*
 * Gives the dialogs their frame, their key path and their error handling. A key press reaches
 * tratarTecla either through the filter on the controls or through the form's own keyPressEvent,
 * and from there the virtual FormKeyDown with a Windows key code. Showing runs FormShow and
 * closing runs FormClose, both with their exceptions caught, because none may pass through Qt.
 */
#include "qwvcl/controls/FormaDialogo.h"

#include "qwvcl/controls/Figuras.h"

#include <QKeyEvent>
#include <QLabel>

#include "platform/base/UiHooks.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/SvcconfQt.h"
#include "qwvcl/controls/TCalcula1.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Substr.h"

namespace {

// A final error is raised by the message functions instead of shown, and
// nothing may leave a Qt event handler: it is logged.
template <class F>
void semLancar(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    plat::ui::log(plat::ui::LogLevel::Error, e.what());
  }
}

}  // namespace

FormaDialogo::FormaDialogo(QWidget* owner, const char* nome, int largura, int altura)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
  setObjectName(QString::fromUtf8(nome));
  setWindowTitle(QString::fromUtf8(nome));
  QFont fonte(QStringLiteral("MS Sans Serif"));
  fonte.setPixelSize(11);
  // Set before any child exists, so rotulo measures its captions in this font.
  setFont(fonte);
  setFixedSize(largura, altura);
}

QLabel* FormaDialogo::rotulo(const char* texto, int x, int y, QWidget* foco) {
  auto* l = new QLabel(QString::fromUtf8(texto), this);
  l->move(x, y);
  l->adjustSize();
  l->setBuddy(foco);
  qwvcl::cores::aplicarCorTexto(*l, kMarinho);
  return l;
}

bool FormaDialogo::enterMudaCampo(int tecla, TShiftState shift) {
  if (tecla != qwvcl::teclas::VK_RETURN) return false;
  // Enter with Ctrl, Alt or a mix of modifiers moves nothing, yet still counts as handled and
  // presses no button.
  if (shift == ssShift)
    focusNextPrevChild(false);
  else if (shift == 0)
    focusNextPrevChild(true);
  return true;
}

bool FormaDialogo::FormKeyDown(int& tecla, TShiftState shift) {
  // The hook may replace the key, and the tests after it see the new value; 0 ends the handling
  // here.
  if (EventoTeclaGlobal && tecla != 0) {
    EventoTeclaGlobal(tecla, shift);
    if (tecla == 0) return true;
  }
  if (shift == ssShift && tecla == qwvcl::teclas::VK_F5) {
    TCalcula1 calculadora(this);
    calculadora.exec();
    return true;
  }
  return false;
}

void FormaDialogo::carregarLayout() {
  try {
    CarregaConfForm(*this, "");
  } catch (const std::exception& e) {
    mostrarAviso(e);
  }
}

void FormaDialogo::salvarLayout() {
  try {
    SalvaConfForm(*this, "");
  } catch (const std::exception& e) {
    mostrarAviso(e);
  }
}

void FormaDialogo::mostrarAviso(const std::exception& e) {
  semLancar([&] { ShowMensagem(e.what()); });
}

void FormaDialogo::mostrarErro(const std::exception& e) {
  semLancar([&] { TraduzMensagens(e.what()); });
}

void FormaDialogo::showEvent(QShowEvent* e) {
  qwvcl::vestirBotoes(*this);
  // Key preview: the controls made by now pass their keys through the form.
  for (QWidget* w : findChildren<QWidget*>()) {
    // Removing first keeps a single filter per control when the dialog is shown again. Controls
    // that FormShow creates come too late for this pass.
    w->removeEventFilter(this);
    w->installEventFilter(this);
  }
  QDialog::showEvent(e);
  try {
    FormShow();
  } catch (const std::exception& erro) {
    mostrarErro(erro);
  }
}

// True means the key stops here, also when FormKeyDown only set it to 0 or failed. A key changed
// to another code does not reach the control: the event itself keeps the original.
bool FormaDialogo::tratarTecla(QKeyEvent* e) {
  int tecla = qwvcl::teclas::teclaVirtual(e->key());
  if (tecla == 0) return false;  // no key code: a character for the control
  try {
    return FormKeyDown(tecla, qwvcl::teclas::estadoShift(e->modifiers())) || tecla == 0;
  } catch (const std::exception& erro) {
    mostrarErro(erro);
    return true;
  }
}

bool FormaDialogo::eventFilter(QObject* alvo, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress && tratarTecla(static_cast<QKeyEvent*>(evento))) return true;
  return QDialog::eventFilter(alvo, evento);
}

void FormaDialogo::keyPressEvent(QKeyEvent* e) {
  if (!tratarTecla(e)) QDialog::keyPressEvent(e);
}

// Accepting, rejecting and closing the window all pass through here. A failing FormClose is shown,
// and the dialog still closes.
void FormaDialogo::done(int resultado) {
  try {
    FormClose();
  } catch (const std::exception& e) {
    mostrarErro(e);
  }
  QDialog::done(resultado);
}
