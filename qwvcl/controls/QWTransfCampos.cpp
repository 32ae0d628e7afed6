/*
 * Maps a menu index to one of two design-time actions on a data source: opening a palette filled
 * with the display names of the table's fields, or adjusting the titles over the owner form. The
 * container is checked before the index is looked at, so the titles command needs one too.
 */
#include "qwvcl/controls/QWTransfCampos.h"

#include <QListWidget>

#include "platform/base/Exception.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/TTrCampos1.h"
#include "qwvcl/recordengine/QWDataSource.h"

QWTransfCampos::QWTransfCampos(QWDataSource& Component, QWidget* ControleBase) : ds_(Component), base_(ControleBase) {}

std::string QWTransfCampos::GetVerb(int Index) const {
  switch (Index) {
    case 0: return "&Add Campos/Form";
    case 1: return "Ajusta &Titulos";
    default: return {};
  }
}

void QWTransfCampos::ExecuteVerb(int Index) {
  if (!base_) throw plat::Exception("Informe 'ControleBase'");
  if (Index == 0) {
    if (!ds_.getTabela()) throw plat::Exception("Informe 'Tabela'");
    auto* paleta = new TTrCampos1;  // frees itself when closed
    paleta->DataSourcePaleta = &ds_;
    paleta->ControleBase = base_;
    QWTable& tabela = *ds_.getTabela();
    // Filled before show and in table order, so row i of the list is field i of CamposDef.
    for (int i = 0; i < tabela.CamposDef.Count(); ++i)
      paleta->ListBox1->addItem(QString::fromStdString(tabela.CamposDef[i].getDisplayName()));
    paleta->show();
  } else if (Index == 1) {
    QWFormularioDono* dono = ds_.getFormularioDono();
    if (!dono) return;
    ds_.Ajusta_Titulos(*dono);
    auto* form = dynamic_cast<QWFormulario*>(dono);
    if (form && form->DesignerModified) form->DesignerModified();
  }
}
