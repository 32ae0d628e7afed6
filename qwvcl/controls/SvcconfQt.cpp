/*
 * Lets layout code that knows just the QWFormConf interface read and change a real window.
 * Geometry comes from the widget, Delphi-style settings from dynamic properties, and report
 * options from child controls looked up by name. LerPedeRel and AplicarPedeRel share those names
 * and must change together. The free functions at the end wrap a widget in an adapter for the
 * length of one call.
 */
#include "qwvcl/controls/SvcconfQt.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include "qwvcl/controls/AreaTela.h"

namespace {
template <typename T>
T* filho(const QWidget& w, const char* nome) {
  // The search goes through all levels of children and gives null when the name is absent or
  // belongs to a widget of another type; callers then skip that control.
  return w.findChild<T*>(QString::fromLatin1(nome));
}
}  // namespace

std::string QWFormConfQt::Name() const { return janela_.objectName().toStdString(); }
// A property that was never set reads as 0; the same holds for Position and FormStyle, which then
// give the enum value 0.
int QWFormConfQt::Tag() const { return janela_.property("Tag").toInt(); }
int QWFormConfQt::Height() const { return janela_.height(); }
int QWFormConfQt::Width() const { return janela_.width(); }
// The position kept is the client area's, read and restored alike. The
// frame's cannot be restored faithfully: a window is placed right after it
// is shown, before the window manager has framed it, so a frame position
// given then lands on the client area and the window climbs by its title
// bar at each opening.
int QWFormConfQt::Top() const { return janela_.geometry().y(); }
int QWFormConfQt::Left() const { return janela_.geometry().x(); }
// The interface takes the height first, while resize takes the width first.
void QWFormConfQt::SetSize(int altura, int largura) { janela_.resize(largura, altura); }
// setGeometry places the client area, matching what Top and Left read; move would place the frame.
// The current size is passed back unchanged.
void QWFormConfQt::SetPos(int top, int left) { janela_.setGeometry(QRect(QPoint(left, top), janela_.size())); }
// A window of fixed size has equal minimum and maximum sizes.
bool QWFormConfQt::Redimensionavel() const { return janela_.minimumSize() != janela_.maximumSize(); }
TPosition QWFormConfQt::Position() const { return static_cast<TPosition>(janela_.property("Position").toInt()); }
void QWFormConfQt::SetPosition(TPosition p) { janela_.setProperty("Position", static_cast<int>(p)); }
TFormStyle QWFormConfQt::FormStyle() const { return static_cast<TFormStyle>(janela_.property("FormStyle").toInt()); }
// An owned dialog is still a window in Qt, so it counts as having no parent here.
bool QWFormConfQt::TemParent() const { return !janela_.isWindow(); }
int QWFormConfQt::ScreenHeight() const { return qwvcl::telaDaJanela(janela_).height(); }
int QWFormConfQt::ScreenWidth() const { return qwvcl::telaDaJanela(janela_).width(); }

OpcoesPedeRel QWFormConfQt::LerPedeRel() const {
  OpcoesPedeRel o;
  const char* radios[] = {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"};
  // With no button checked, modo keeps its default from OpcoesPedeRel.
  for (int i = 0; i < 4; ++i)
    if (auto* b = filho<QAbstractButton>(janela_, radios[i]); b && b->isChecked()) o.modo = i;
  if (auto* g = filho<QWidget>(janela_, "RadioGroup2")) o.papel = g->property("ItemIndex").toInt();
  if (auto* e = filho<QLineEdit>(janela_, "MaskEdit1")) o.altura = e->text().trimmed().toStdString();
  if (auto* e = filho<QLineEdit>(janela_, "MaskEdit2")) o.margemTop = e->text().trimmed().toStdString();
  if (auto* e = filho<QLineEdit>(janela_, "MaskEdit3")) o.margemBottom = e->text().trimmed().toStdString();
  if (auto* b = filho<QAbstractButton>(janela_, "CheckBox1")) o.frenteVerso = b->isChecked();
  if (auto* b = filho<QAbstractButton>(janela_, "CheckBox2")) o.resolucao = b->isChecked();
  if (auto* b = filho<QAbstractButton>(janela_, "CheckBox4")) o.vertical = b->isChecked();
  if (auto* c = filho<QComboBox>(janela_, "ComboBox1")) o.pdf = c->currentIndex();
  return o;
}

void QWFormConfQt::AplicarPedeRel(const OpcoesPedeRel& o) {
  const char* radios[] = {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"};
  for (int i = 0; i < 4; ++i)
    if (auto* b = filho<QAbstractButton>(janela_, radios[i])) {
      // Qt will not uncheck the checked button of an exclusive group, so exclusivity is lifted for
      // the change. A modo outside 0 to 3 can thus leave all four unchecked.
      b->setAutoExclusive(false);
      b->setChecked(i == o.modo);
      b->setAutoExclusive(true);
    }
  if (auto* g = filho<QWidget>(janela_, "RadioGroup2")) g->setProperty("ItemIndex", o.papel);
  if (auto* e = filho<QLineEdit>(janela_, "MaskEdit1")) e->setText(QString::fromStdString(o.altura));
  if (auto* e = filho<QLineEdit>(janela_, "MaskEdit2")) e->setText(QString::fromStdString(o.margemTop));
  if (auto* e = filho<QLineEdit>(janela_, "MaskEdit3")) e->setText(QString::fromStdString(o.margemBottom));
  if (auto* b = filho<QAbstractButton>(janela_, "CheckBox1")) b->setChecked(o.frenteVerso);
  if (auto* b = filho<QAbstractButton>(janela_, "CheckBox2")) b->setChecked(o.resolucao);
  if (auto* b = filho<QAbstractButton>(janela_, "CheckBox4")) b->setChecked(o.vertical);
  // An index of -1, which currentIndex gives when nothing is chosen, clears the choice.
  if (auto* c = filho<QComboBox>(janela_, "ComboBox1")) c->setCurrentIndex(o.pdf);
}

void SalvaConfForm(QWidget& janela, const std::string& chave) {
  QWFormConfQt f(janela);
  // The argument type selects the store's overload, not this one. The adapter dies on return, so
  // no reference to it may be kept.
  SalvaConfForm(static_cast<QWFormConf&>(f), chave);
}

void CarregaConfForm(QWidget& janela, const std::string& chave) {
  QWFormConfQt f(janela);
  CarregaConfForm(static_cast<QWFormConf&>(f), chave);
}
