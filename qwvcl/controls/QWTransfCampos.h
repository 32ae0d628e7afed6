#pragma once
// The component editor of a data source on a form being designed: its two
// commands open the field palette (TTrCampos1) and set the captions of the
// bound controls from the field titles. The designer of the form is its
// owner form's DesignerModified. GUI thread only.
#include <QPointer>
#include <QWidget>
#include <string>

class QWDataSource;

class QWTransfCampos {
 public:
  // Component: the edited data source (not owned; it must outlive the
  // palette the editor opens). ControleBase: the container that receives
  // the data source's new controls, its owner form or a panel inside it;
  // the data source keeps no toolkit object, so its designer hands it here.
  QWTransfCampos(QWDataSource& Component, QWidget* ControleBase);

  int GetVerbCount() const { return 2; }
  // 0 "&Add Campos/Form", 1 "Ajusta &Titulos", any other an empty text.
  std::string GetVerb(int Index) const;
  // Raises "Informe 'ControleBase'" without a container and, for command 0,
  // "Informe 'Tabela'" when the data source has no table, before anything
  // is made. Command 0 shows the field palette, listing the table's fields,
  // without waiting; command 1 adjusts the captions on the owner form and
  // tells its designer.
  void ExecuteVerb(int Index);

 private:
  QWDataSource& ds_;
  QPointer<QWidget> base_;
};
