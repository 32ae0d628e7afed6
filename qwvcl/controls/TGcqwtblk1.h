#pragma once
// The lookup-link dialog of one field definition: the other table whose
// records the field refers to (LKTabela), the field of that table its value
// must match (LKCampo), the fields brought back (LKCamposRetorno) and the
// index the lookup list browses (LKIndiceConsulta). The candidate tables are
// those of the program's data modules (QWTable::TabelasComDono), the edited
// one excepted. It only reports the choice; the caller writes it.
//
// Use: set TabelaEditada, PosicaoCampo, TabelaLK (the field's lookup table)
// and the three combo texts (LKCampo, LKCamposRetorno, LKIndiceConsulta);
// exec(); read Transferiu, TabelaLK and the combo texts. Main thread only.
#include "qwvcl/controls/FormaDialogo.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWBaseTable;
class QWTable;

class TGcqwtblk1 : public FormaDialogo {
 public:
  explicit TGcqwtblk1(QWidget* owner = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QListWidget* ListBox1;  // sorted; each line keeps its table
  QComboBox* ComboBox1;   // link field
  QComboBox* ComboBox2;   // return field(s)
  QComboBox* ComboBox3;   // browse index
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QPushButton* Button1;  // "&Transferir"
  QPushButton* Button2;  // "&Cancelar"
  QPushButton* Button3;  // "Lim&par"

  QWTable* TabelaEditada = nullptr;  // not owned
  QWBaseTable* TabelaLK = nullptr;   // in: the field's; out: the choice
  int PosicaoCampo = 0;
  bool Transferiu = false;

  // The table of a line of ListBox1.
  QWTable* TabelaDaLinha(int linha) const;
  // Refills the three boxes from the selected table (texts kept), or empties
  // them without a selection.
  void ListBox1Click();
  // Sets Transferiu, clears the link and the texts and closes, so that the
  // caller removes the link.
  void Button3Click();

 protected:
  void FormShow() override;
};
