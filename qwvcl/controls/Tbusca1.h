#pragma once
// The search dialog of a list: the user picks an index of the list's table
// (or its key field) and types a value; the dialog moves the data source's
// position to the record found, exactly or by nearness. The index chosen is
// kept per user and per table in the engine table SVORDB of the main folder
// (one file per user), under the key ChaveID = the table component's name
// followed by its owner's, so the next search on that table preselects it.
//
// Use: set the caption, QWDS, CheckBox1, Edit1 and IndiceEscolhido; exec();
// read back CheckBox1, Edit1 and IndiceEscolhido. Main thread only.
#include <string>

#include "qwvcl/controls/FormaDialogo.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class Tbusca1 : public FormaDialogo {
 public:
  explicit Tbusca1(QWidget* owner = nullptr);

  QListWidget* ListBox1;  // the index names, then the key field's name
  QLabel* Label1;
  QLineEdit* Edit1;  // the value to search
  QLabel* Label2;
  QCheckBox* CheckBox1;  // search by nearness
  QPushButton* BitBtn1;  // "&Aplicar"
  QPushButton* BitBtn2;  // "&Fechar"
  QWTable TBOrdB{"TBOrdB", "busca1"};
  QWDataSource DSBOrd{"DSBOrd", "busca1"};

  QWDataSource* QWDS = nullptr;  // not owned
  // The chosen index name; "-1" = nothing chosen yet; empty = the key field.
  std::string IndiceEscolhido = "-1";

  // The handlers; BitBtn1Click raises "Escolha um campo para busca" when no
  // line is selected.
  void ListBox1Click();
  void BitBtn1Click();
  void CarregaConf();
  void SalvaConf();
  // The table key of QWDS: its table's name followed by the table's owner.
  std::string DefineChave() const;

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  std::string indiceDaLinha() const;  // the selected line's index; empty = key field
};
