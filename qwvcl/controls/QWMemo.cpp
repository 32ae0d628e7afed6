/*
 * Moves text between a multi-line editor and element 0 of its field: entering loads the stored
 * text, leaving writes it back if the data source is editing. Every signalled text change, typed
 * or set by code, is first cut to the length limit and then handed to Change.
 */
#include "qwvcl/controls/QWMemo.h"

#include <QTextCursor>

#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/QWDataSource.h"

QWMemo::QWMemo(QWFormulario* dono, QWidget* pai) : QWControleQt(dono, pai) {
  resize(150, 70);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
  SetTabStop(false);
  setEnabled(false);
  SetCor(cores::clWindow);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    limitar();
    protegido([this] { Change(); });
  });
}

void QWMemo::limitar() {
  const QString t = toPlainText();
  if (t.size() <= MaxLength) return;
  // The cut replaces the text, which would signal another change and re-enter this path; with
  // signals blocked, Change runs once, on the shortened text. 999,998 characters lose their last
  // 2, and the cursor, reset by the replacement, goes back to the end.
  const QSignalBlocker semSinais(this);
  setPlainText(t.left(MaxLength));
  moveCursor(QTextCursor::End);
}

void QWMemo::SetTexto(const std::string& t) {
  // The same text again is no change (the cursor stays where it is).
  const QString novo = QString::fromStdString(t);
  if (novo != toPlainText()) setPlainText(novo);
}

bool QWMemo::aceitaCampo(const QWDefineCampos& c) const { return c.getTipo() == qwHiperTexto; }

void QWMemo::DoEnter() {
  if (!Saindo && QWDS) {
    SetTexto(QWDS->GV(QWDSCampo, 0).texto());
    SetCor(vg.CorFoco);
  }
  selectAll();
  if (OnEnter) OnEnter(this);
}

void QWMemo::DoExit() {
  sair([this] {
    if (dsEditando()) QWDS->SVI(GetItemTB(), 0, Texto());
  });
  if (Cor() == vg.CorFoco) SetCor(cores::clWindow);
  if (OnExit) OnExit(this);
}

void QWMemo::KeyPress(char& tecla) {
  if (tecla == 27 && dsEditando()) DoEnter();
  if (tecla == '\r' && !WantReturns) tecla = 0;
  // KeyDown skips this Tab, so the handler gets it once, from here; clearing the key then keeps
  // the tab out of the text.
  if (tecla == '\t' && wantTabs() && Tag == -2) {
    if (OnKeyDown) {
      int k = qwvcl::teclas::VK_TAB;
      OnKeyDown(this, k, 0);
    }
    tecla = 0;
  }
}

void QWMemo::Change() {
  const bool doUsuario = mudar([this] { return QWDS->GV(QWDSCampo, 0).texto(); },
                               [this] {
                                 SetTexto(QWDS->GV(QWDSCampo, 0).texto());
                                 selectAll();
                               });
  if (doUsuario && OnChange) OnChange(this);
}

void QWMemo::KeyDown(int& tecla, TShiftState shift) {
  // A Tab the character step hands over is not offered twice.
  if (tecla == qwvcl::teclas::VK_TAB && wantTabs() && Tag == -2) return;
  if (OnKeyDown) OnKeyDown(this, tecla, shift);
}
