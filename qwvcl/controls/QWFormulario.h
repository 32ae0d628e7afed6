#pragma once
// The base of the library's forms that hold data-aware controls. It is the
// owner the data sources walk (QWFormularioDono): every control registers
// with the form it belongs to when it is made, whatever panel or tab page is
// its Qt parent, and the walk sees them in the order they were made.
//
// A form binds its data sources with ligar(); they must go before the form
// (members of the derived form class do). GUI thread only.
#include <QWidget>
#include <functional>
#include <vector>

#include "qwvcl/recordengine/QWControles.h"

class QWDataSource;
class QWVinculoControle;

class QWFormulario : public QWidget, public QWFormularioDono {
  Q_OBJECT

 public:
  explicit QWFormulario(QWidget* parent = nullptr, Qt::WindowFlags f = {});
  ~QWFormulario() override;

  // The standard record form of the desktop programs: a form class that is
  // one says so here. Its controls refuse typing in browse state unless
  // vg.EdicaoAutomatica, and its data sources use the edit registry.
  virtual bool CadastroPadrao() const { return false; }

  // Makes the form the data source's owner form (and, for a standard record
  // form, writes "TCadPad1" as its owner class).
  void ligar(QWDataSource& ds);

  // The form's tag; an editable grid of the form sets it to -1 while it
  // edits a row and to 0 otherwise.
  int Tag = 0;

  // The form designer's "modified" notification. A host that lays the form
  // out (a program that builds forms at run time, a test) sets it: the form
  // is then at design time, and the design-time editors call it after each
  // change they make to the form. Empty: no designer, nobody is told.
  std::function<void()> DesignerModified;
  bool DesignTime() const override { return static_cast<bool>(DesignerModified); }

  std::vector<QWControle*> Components() const override;
  // The registered control that holds the form's focus, or none.
  QWControle* ActiveControl() const override;
  int Left() const override { return x(); }
  int Top() const override { return y(); }
  void Update() override { repaint(); }

 private:
  friend class QWVinculoControle;
  void registrar(QWVinculoControle* c) { controles_.push_back(c); }
  void desregistrar(QWVinculoControle* c);

  std::vector<QWVinculoControle*> controles_;
};
