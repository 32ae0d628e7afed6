#pragma once
// The field palette of a data source on a form being designed: a small window
// listing the fields of the data source's table, from which the developer
// drags fields onto the container that receives the data source's controls
// (its ControleBase). Each drop makes, for every selected field, the
// controls that show it, bound to the data source and to the field, one
// under the other from the drop point and named after their kind; then the
// captions are adjusted and the form's designer is told (DesignerModified).
//
// The window has no owner: it closes itself when it loses the focus and is
// freed when closed. GUI thread only.
#include <QPointer>
#include <QWidget>

class QListWidget;
class QWDataSource;

class TTrCampos1 : public QWidget {
  Q_OBJECT

 public:
  TTrCampos1();

  // The display names of the table's fields; several may be selected, and
  // dragging them starts a drop.
  QListWidget* ListBox1;
  // The data source whose fields are listed (not owned: it must outlive the
  // palette) and the container its new controls go into, which must be its
  // owner form (a QWFormulario) or lie inside it.
  QWDataSource* DataSourcePaleta = nullptr;
  QPointer<QWidget> ControleBase;

  // The end of a drag from the list, wherever it ended, with the mouse at
  // `tela` (screen coordinates). Nothing is made when the mouse is over the
  // palette or not inside the container; otherwise the selected fields'
  // controls are made and the items unselected. A field name that a
  // control's QWDSCampo setter refuses raises that setter's message and ends
  // the drop; the controls made before it stay on the form.
  void ListBox1EndDrag(const QPoint& tela);

 protected:
  void changeEvent(QEvent* e) override;
};
