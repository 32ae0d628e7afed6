#include "qwvcl/controls/QWComboBox.h"

#include <QLineEdit>
#include <QPainter>

#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/recordengine/QWDataSource.h"

QWComboBox::QWComboBox(QWFormulario* dono, QWidget* pai) : QWControleQt(dono, pai) {
  SetTabStop(false);
  setEnabled(false);
  SetCor(cores::clWindow);
  // Disabled, the text stays black, to be read on the read-only colour.
  QPalette p = palette();
  p.setColor(QPalette::Disabled, QPalette::Text, Qt::black);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::black);
  setPalette(p);
  // Only the user's choices: the values the program sets are no change.
  connect(this, &QComboBox::activated, this, [this] { protegido([this] { Change(); }); });
}

void QWComboBox::setEstilo(Estilo e) {
  if ((e == csDropDown) == isEditable()) return;
  setEditable(e == csDropDown);
  if (QLineEdit* l = lineEdit()) connect(l, &QLineEdit::textEdited, this, [this] { protegido([this] { Change(); }); });
}

void QWComboBox::SetItems(const std::vector<std::string>& itens) {
  // The chosen item stays chosen while it exists: the items of a form's
  // combo boxes are filled again as each first looks its field up.
  const int escolhido = currentIndex();
  clear();
  for (const std::string& i : itens) addItem(QString::fromStdString(i));
  setCurrentIndex(escolhido < count() ? escolhido : -1);
}

std::vector<std::string> QWComboBox::Items() const {
  std::vector<std::string> v;
  for (int i = 0; i < count(); ++i) v.push_back(itemText(i).toStdString());
  return v;
}

void QWComboBox::mostrarCodigo(int64_t codigo) {
  const int item = itemDoCodigo(codigo);
  if (item >= 0) setCurrentIndex(item);
}

void QWComboBox::DoEnter() {
  if (!Saindo && temRegistro()) mostrarCodigo(QWDS->GV(QWDSCampo, QWDSElemento).inteiro());
  SetCor(vg.CorFoco);
}

void QWComboBox::DoExit() {
  sair([this] {
    int64_t codigo = 0;
    // Left with no item chosen, the field keeps its value.
    if (dsEditando() && codigoDoItem(currentIndex(), codigo)) QWDS->SVI(GetItemTB(), QWDSElemento, codigo);
  });
  if (Cor() == vg.CorFoco) SetCor(cores::clWindow);
  if (OnExit) OnExit(this);
}

void QWComboBox::KeyPress(char& tecla) {
  if (tecla == 27 && dsEditando()) DoEnter();
}

void QWComboBox::Change() {
  const bool doUsuario = mudar([this] { return QWDS->GV(QWDSCampo, QWDSElemento).texto(); },
                               [this] { mostrarCodigo(QWDS->GV(QWDSCampo, QWDSElemento).inteiro()); });
  if (doUsuario && OnChange) OnChange(this);
}

void QWComboBox::paintEvent(QPaintEvent* e) {
  QComboBox::paintEvent(e);
  if (!DesenhaBotaoLista) return;
  QPainter pintor(this);
  const QRect r = rect();
  pintor.fillRect(QRect(QPoint(r.right() - 18, r.top() + 4), QPoint(r.right() - 4, r.bottom() - 4)),
                  qwvcl::cores::corQt(0x8000000F));
  pintor.setFont(font());
  pintor.setPen(Qt::black);
  pintor.drawText(QPoint(r.right() - 15, r.top() + 4 + pintor.fontMetrics().ascent()), QStringLiteral("..."));
}
