/*
 * Keeps, for each form, the list of its report components, and builds the report, bands, labels
 * and images that join it. The factories search that list for what a new component needs, so a
 * form is built in the order report, band, then labels and images. The setters check a value
 * against the rest of the design before they store it, so a refused value raises an exception and
 * leaves the old one in place. Because the checks look at what is set at that moment, the order of
 * the setter calls matters, above all for the data fields of a label.
 */
#include "qwvcl/report/QWRComponentes.h"

#include <QWidget>
#include <algorithm>
#include <map>

#include "platform/base/Exception.h"
#include "platform/emf/MetafileCanvas.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/report/QWRPrinter.h"
#include "qwvcl/util/MiscelanMensagens.h"

namespace {

// The report components of each form, in the order they were made. The
// owner interface of the data-aware controls lists only those controls, so
// reports keep their own list.
std::map<const QWidget*, std::vector<QWRComponente*>>& registro() {
  // A local static is built on first use, so it is ready whenever the first component registers.
  // Access is not locked.
  static std::map<const QWidget*, std::vector<QWRComponente*>> r;
  return r;
}

// Compares the exact type, so an object of a derived class is not found; the static_cast relies on
// this. The loop runs to the end, so the last one made wins.
template <class T>
T* ultimoDe(const QWidget* dono) {
  T* achado = nullptr;
  for (QWRComponente* c : QWRComponente::componentesDe(dono))
    if (typeid(*c) == typeid(T)) achado = static_cast<T*>(c);
  return achado;
}

std::string nomeDono(const QWidget* dono) { return dono ? dono->objectName().toStdString() : std::string(); }

// The name is compared exactly, case included. The result points into the table's own definitions,
// and a missing table answers none, which lets lookups be nested without checks between them.
QWDefineCampos* campoDe(QWTable* t, const std::string& nome) {
  if (!t) return nullptr;
  for (int i = 0; i < t->CamposDef.Count(); ++i)
    if (t->CamposDef[i].getNome() == nome) return &t->CamposDef[i];
  return nullptr;
}

// The lookup table and field of DataField's definition, when both are set.
QWTable* tabelaLK(QWDefineCampos* campo) {
  // A missing field passes through as none, and so does a lookup table that is not a QWTable,
  // because dynamic_cast then gives null.
  if (!campo || campo->getLKCampo().empty()) return nullptr;
  return dynamic_cast<QWTable*>(campo->getLKTabela());
}

}  // namespace

// ---- QWRComponente ----

QWRComponente::QWRComponente(QWidget* dono) : dono_(dono) { registro()[dono].push_back(this); }

QWRComponente::~QWRComponente() {
  auto it = registro().find(dono_);
  if (it == registro().end()) return;
  std::erase(it->second, this);
  // Dropping the empty entry keeps a later form at the same address from finding a stale one.
  if (it->second.empty()) registro().erase(it);
}

// Answers a copy, so making or destroying components during a walk does not disturb the walk
// itself, though a pointer to a destroyed component stays in the copy.
std::vector<QWRComponente*> QWRComponente::componentesDe(const QWidget* dono) {
  auto it = registro().find(dono);
  return it == registro().end() ? std::vector<QWRComponente*>{} : it->second;
}

// The place is not fixed: with A, B and C made in turn, C is at 2, and at 1 once B is destroyed.
int QWRComponente::posicaoNoDono() const {
  const auto lista = componentesDe(dono_);
  auto it = std::find(lista.begin(), lista.end(), this);
  return it == lista.end() ? -1 : static_cast<int>(it - lista.begin());
}

QWReport* reportDoForm(const QWidget* dono) { return ultimoDe<QWReport>(dono); }

// ---- QWReport ----

std::unique_ptr<QWReport> QWReport::criar(QWidget* dono) {
  if (reportDoForm(dono)) {
    ShowMensagem("J\u00e1 existe QWReport neste 'Form'");
    return nullptr;
  }
  return std::unique_ptr<QWReport>(new QWReport(dono));
}

QWReport::QWReport(QWidget* dono) : QWRComponente(dono), paper_(std::make_unique<QWPaper>(this)) {
  // An 11 by 8.5 inch page at 96 pixels per inch until the paper sizes it.
  Height = 1056;
  Width = 816;
}

QWReport::~QWReport() { LiberaBandasLabelsTexto(); }

void QWReport::SetTitulo(const std::string& t) {
  titulo_ = t;
  if (Owner()) Owner()->setWindowTitle(QString::fromStdString(t));
}

// Permission must be given before text mode is switched on. Switching it off is accepted in any
// state.
void QWReport::SetModoTexto(bool on) {
  if (on && !permiteModoTexto_)
    throw plat::Exception("ModoTexto='true' n\u00e3o permitido por 'PermiteModoTexto=false' em '" + Name + "'");
  if (on && Paper().Orientacao() == toVertical)
    throw plat::Exception("ModoTexto='true' n\u00e3o permitido por 'Paper->Orientacao=toVertical' em '" + Name + "'");
  modoTexto_ = on;
}

void QWReport::SetPermiteModoTexto(bool on) {
  if (on && Paper().Orientacao() == toVertical)
    throw plat::Exception("PermiteModoTexto='true' n\u00e3o permitido por 'Paper->Orientacao=toVertical' em '" + Name +
                          "'");
  permiteModoTexto_ = on;
  // Withdrawing the permission also ends text mode, so the mode does not outlive it.
  if (!on) modoTexto_ = false;
}

// 0 is kept as it is; other values below the minimum are raised to it: 10 becomes 16, while 20
// stays 20.
void QWReport::SetGridHeight(int n) {
  gridHeight_ = (n != 0 && n < 16) ? 16 : n;
  Repaint();
}

void QWReport::SetGridWidth(int n) {
  gridWidth_ = (n != 0 && n < 5) ? 5 : n;
  Repaint();
}

// ---- QWRBand ----

std::unique_ptr<QWRBand> QWRBand::criar(QWidget* dono) {
  QWReport* r = reportDoForm(dono);
  if (!r) {
    ShowMensagem("Falta 'QWReport'");
    return nullptr;
  }
  return std::unique_ptr<QWRBand>(new QWRBand(dono, r));
}

// The width is worked out once, from the report's width and margins at this moment; set the paper
// first, as nothing here adjusts the band later.
QWRBand::QWRBand(QWidget* dono, QWReport* report) : QWRComponente(dono), report_(report) {
  SetParent(report);
  Height = 60;
  Width = report->Width - report->Paper().MargemLeftScreen() - report->Paper().MargemRightScreen();
  Fonte.SetColor(Font.Color);
  Fonte.SetSize(Font.Size);
}

std::vector<QWRLabel*> QWRBand::labels() const {
  std::vector<QWRLabel*> r;
  // Goes by the current parent, not by the band the label was made with, so a label moved with
  // SetParent is listed under its new band.
  for (QWRComponente* c : componentesDe(Owner()))
    if (auto* l = dynamic_cast<QWRLabel*>(c); l && l->Parent() == this) r.push_back(l);
  return r;
}

void QWRBand::SetBandType(QWTpBandas t) {
  // The labels are checked before the type is stored, so a refusal leaves the band as it was. A
  // Tag of 100 skips the check.
  if (t == tbDetail && Tag != 100)
    for (QWRLabel* l : labels())
      if (l->System() == ltPageNumberPageTotal || l->System() == ltPageTotal)
        throw plat::Exception("Existe(m) QWRLabel(s) nesta banda com 'System' indicando total de p\u00e1ginas.");
  bandType_ = t;
  Repaint();
}

// ---- QWRLabel ----

std::unique_ptr<QWRLabel> QWRLabel::criar(QWidget* dono) {
  // The report is looked for first, so a form with neither gets the message about the report.
  QWReport* r = reportDoForm(dono);
  if (!r) {
    ShowMensagem("Falta 'QWReport'");
    return nullptr;
  }
  QWRBand* b = ultimoDe<QWRBand>(dono);
  if (!b) {
    ShowMensagem("Falta 'QWRBand'");
    return nullptr;
  }
  return std::unique_ptr<QWRLabel>(new QWRLabel(dono, r, b));
}

QWRLabel::QWRLabel(QWidget* dono, QWReport* report, QWRBand* band) : QWRComponente(dono), report_(report), band_(band) {
  SetParent(band);
  Width = 120;
  // What the first paint of a new label does: Fonte takes the font's values.
  AtualizaFonte();
}

void QWRLabel::SetDataSource(QWDataSource* ds) {
  // Refuses even a null source while System is set; return System to ltNone before touching
  // DataSource.
  if (system_ != ltNone)
    throw plat::Exception("'System' Indicado para 'QWRLabel' n\u00e4o permite uso de 'DataSource'");
  dataSource_ = ds;
  Repaint();
}

void QWRLabel::SetDataField(const std::string& nome) {
  // Checked only when a source with a table is present, so the name may be set ahead of the
  // source. An empty name clears the field.
  if (dataSource_ && dataSource_->getTabela() && !nome.empty() && !campoDe(dataSource_->getTabela(), nome))
    throw plat::Exception("DataField='" + nome + "', n\u00e3o encontrado no QWRLabel:'" + Name + "',Form:'" +
                          nomeDono(Owner()) + "'");
  dataField_ = nome;
  Repaint();
}

void QWRLabel::SetDataElemento(int n) {
  if (dataSource_ && !dataField_.empty() && dataSource_->getTabela()) {
    QWDefineCampos* campo = campoDe(dataSource_->getTabela(), dataField_);
    // Elements count from 0: a field with 3 elements accepts up to 2. Element 0 passes even when
    // the field is not found.
    if (n != 0 && (!campo || n > campo->getElementos() - 1))
      throw plat::Exception("DataElemento='" + std::to_string(n) + "', inv\u00e1lido em QWRLabel:'" + Name +
                            "',Form:'" + nomeDono(Owner()) + "'");
  }
  dataElemento_ = n;
  Repaint();
}

void QWRLabel::SetDataFieldLK(const std::string& nome) {
  bool aceito = false;
  // Follows the label's field to its definition, from there to the lookup table, and seeks the
  // name in it; a break at any step counts as not found. Without a source or a field the name is
  // stored unchecked.
  if (!dataField_.empty() && dataSource_)
    aceito = campoDe(tabelaLK(campoDe(dataSource_->getTabela(), dataField_)), nome) != nullptr;
  if (!aceito && !nome.empty() && dataSource_ && !dataField_.empty())
    throw plat::Exception("'DataFieldLK=" + nome + "' n\u00e3o encontrado para QWRLabel='" + Name + "' em '" +
                          nomeDono(Owner()) + "'");
  dataFieldLK_ = nome;
  Repaint();
}

void QWRLabel::SetDataElementoLK(int n) {
  bool aceito = false;
  if (!dataField_.empty() && dataSource_) {
    QWDefineCampos* lk = campoDe(tabelaLK(campoDe(dataSource_->getTabela(), dataField_)), dataFieldLK_);
    aceito = lk && !(n != 0 && n > lk->getElementos() - 1);
  }
  // Stricter than SetDataElemento: a value other than 0 needs the source, DataField and
  // DataFieldLK already in place.
  if (!aceito && n != 0)
    throw plat::Exception("Elemento='" + std::to_string(n) + "' inv\u00e1lido em QWRLabel:'" + Name + "',Form:'" +
                          nomeDono(Owner()) + "'");
  dataElementoLK_ = n;
  Repaint();
}

void QWRLabel::SetSystem(qwRLabelTSys v) {
  if (dataSource_ && v != ltNone)
    throw plat::Exception("Uso de 'DataSource' n\u00e4o permite uso de 'System' em QWRLabel");
  // Tests the band given at construction, whatever the parent is now. ltNone passes both checks,
  // so System can be cleared at any time.
  if (band_ && band_->BandType() == tbDetail && (v == ltPageNumberPageTotal || v == ltPageTotal || v == ltFolhaTotal))
    throw plat::Exception("Total de p\u00e1ginas de um relat\u00f3rio n\u00e3o pode ser indicado em banda detalhe.");
  system_ = v;
  Repaint();
}

void QWRLabel::SetAutoStretch(bool on) {
  autoStretch_ = on;
  // Stretching excludes automatic size. Switching it off clears WordWrap but does not bring
  // AutoSize back.
  if (on) AutoSize = false;
  WordWrap = on;
}

void QWRLabel::SetAngulo(int a) {
  if (a != 0 && a != 90) throw plat::Exception("Informe '0' ou '90'.");
  if (a != angulo_) {
    angulo_ = a;
    Repaint();
  }
}

// Copies in one direction and only when called: after a later change to Font, call it again to
// bring Fonte into line.
void QWRLabel::AtualizaFonte() {
  Fonte.SetBold(Font.Bold);
  Fonte.SetColor(Font.Color);
  Fonte.SetSize(Font.Size);
  Font.Charset = 1;
  if (Tag != 999) Font.Name = "Courier New";
}

// ---- QWRImage ----

std::unique_ptr<QWRImage> QWRImage::criar(QWidget* dono) {
  QWRBand* b = ultimoDe<QWRBand>(dono);
  if (!b) {
    ShowMensagem("Falta 'QWRBand'");
    return nullptr;
  }
  auto img = std::unique_ptr<QWRImage>(new QWRImage(dono));
  img->SetParent(b);
  return img;
}
