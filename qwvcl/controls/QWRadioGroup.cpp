#include "qwvcl/controls/QWRadioGroup.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>

#include "qwvcl/recordengine/QWDataSource.h"

QWRadioGroup::QWRadioGroup(QWFormulario* dono, QWidget* pai) : QWControleQt(dono, pai), grade_(new QGridLayout(this)) {
  grupo_.setExclusive(true);
  SetCorFonte(cores::clNavy);
  SetTabStop(false);
  setEnabled(false);
  connect(&grupo_, &QButtonGroup::idToggled, this, [this](int, bool marcado) {
    if (marcado) protegido([this] { Click(); });
  });
}

void QWRadioGroup::SetItems(const std::vector<std::string>& itens) {
  // The chosen item stays chosen while it exists: the captions of a form's
  // groups are filled again as each group first looks its field up.
  const int escolhido = ItemIndex();
  for (QAbstractButton* b : grupo_.buttons()) {
    grupo_.removeButton(b);
    grade_->removeWidget(b);
    b->hide();
    b->deleteLater();
  }
  itens_ = itens;
  for (std::size_t i = 0; i < itens_.size(); ++i) {
    auto* b = new QRadioButton(QString::fromStdString(itens_[i]), this);
    b->installEventFilter(this);
    b->setFocusPolicy(focusPolicy());
    grupo_.addButton(b, static_cast<int>(i));
  }
  dispor();
  SetItemIndex(std::min(escolhido, static_cast<int>(itens_.size()) - 1));
}

void QWRadioGroup::setColumns(int n) {
  colunas_ = std::max(1, n);
  dispor();
}

// Items fill the columns top to bottom, as many rows as the largest column needs.
void QWRadioGroup::dispor() {
  const int n = static_cast<int>(itens_.size());
  const int linhas = (n + colunas_ - 1) / colunas_;
  for (int i = 0; i < n; ++i) {
    QAbstractButton* b = grupo_.button(i);
    grade_->removeWidget(b);
    grade_->addWidget(b, linhas ? i % linhas : 0, linhas ? i / linhas : 0);
  }
}

void QWRadioGroup::SetItemIndex(int i) {
  if (QAbstractButton* b = grupo_.button(i)) {
    b->setChecked(true);
    return;
  }
  // An exclusive group has no way back to "none" but this.
  grupo_.setExclusive(false);
  for (QAbstractButton* b : grupo_.buttons()) b->setChecked(false);
  grupo_.setExclusive(true);
}

void QWRadioGroup::mostrarCodigo(int64_t codigo) {
  const int item = itemDoCodigo(codigo);
  if (item >= 0) SetItemIndex(item);
}

void QWRadioGroup::DoEnter() {
  if (Saindo || !temRegistro()) return;
  mostrarCodigo(QWDS->GV(QWDSCampo, QWDSElemento).inteiro());
  if (QAbstractButton* b = grupo_.checkedButton(); b && Focused() && !b->hasFocus()) b->setFocus();
}

void QWRadioGroup::DoExit() {
  sair([this] {
    int64_t codigo = 0;
    // Left with no item chosen, the field keeps its value.
    if (dsEditando() && codigoDoItem(ItemIndex(), codigo)) QWDS->SVI(GetItemTB(), QWDSElemento, codigo);
  });
}

void QWRadioGroup::KeyPress(char& tecla) {
  if (tecla == 27 && dsEditando()) DoEnter();
}

void QWRadioGroup::Click() {
  const bool doUsuario = mudar([this] { return std::to_string(QWDS->GV(QWDSCampo, QWDSElemento).inteiro()); },
                               [this] { mostrarCodigo(QWDS->GV(QWDSCampo, QWDSElemento).inteiro()); });
  if (doUsuario && OnClick) OnClick(this);
}

bool QWRadioGroup::Focused() const {
  const QWidget* f = QApplication::focusWidget();
  return f && (f == this || isAncestorOf(f));
}

void QWRadioGroup::SetFocus() {
  QAbstractButton* b = grupo_.checkedButton();
  if (!b && !grupo_.buttons().isEmpty()) b = grupo_.buttons().first();
  if (b)
    b->setFocus(Qt::OtherFocusReason);
  else
    setFocus(Qt::OtherFocusReason);
}

void QWRadioGroup::focusInEvent(QFocusEvent* e) {
  QGroupBox::focusInEvent(e);
  if (!grupo_.buttons().isEmpty()) SetFocus();
}

void QWRadioGroup::SetTabStop(bool v) {
  QWVinculoControle::SetTabStop(v);
  for (QAbstractButton* b : grupo_.buttons()) b->setFocusPolicy(focusPolicy());
}

// The buttons hold the focus: the group is entered and left when the focus
// comes from or goes to a widget outside it.
bool QWRadioGroup::eventFilter(QObject* alvo, QEvent* evento) {
  if (evento->type() == QEvent::FocusIn) {
    const auto* e = static_cast<QFocusEvent*>(evento);
    if (!entrou_) {
      entrou_ = true;
      aoGanharFoco(e->reason());
    }
  } else if (evento->type() == QEvent::FocusOut) {
    const auto* e = static_cast<QFocusEvent*>(evento);
    const QWidget* nova = QApplication::focusWidget();
    if (entrou_ && !(nova && isAncestorOf(nova)) && e->reason() != Qt::ActiveWindowFocusReason &&
        e->reason() != Qt::PopupFocusReason) {
      entrou_ = false;
      aoPerderFoco(e->reason());
    }
  } else if (evento->type() == QEvent::KeyPress) {
    if (!passarTecla(*static_cast<QKeyEvent*>(evento))) return true;
  }
  return QGroupBox::eventFilter(alvo, evento);
}
