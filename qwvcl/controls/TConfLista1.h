#pragma once
// The column dialog: which fields of a table appear as columns, and in which
// order, in list views (Consulta, ConsOrdem) or, with ModoRelatorio, in
// reports (Relatorio, RelOrdem). Fields the mode does not permit are not
// offered and keep their settings. One checkable line per offered field:
// its title, 76 blanks, then its position among the fields in five digits,
// so the last five characters of a line name its field whatever the title.
// Lines move with the arrow buttons, Ctrl+Up/Down and by dragging a line
// onto another; the table's definitions change only on "&Aplicar".
//
// Use: set QWTable1 to the table, ModoRelatorio and the caption; exec();
// read Aplicado. Main thread only.
#include <string>

#include "qwvcl/controls/FormaDialogo.h"

class QListWidget;
class QPushButton;
class QToolButton;
class QWTable;

class TConfLista1 : public FormaDialogo {
 public:
  explicit TConfLista1(QWidget* owner = nullptr);

  QWTable* QWTable1 = nullptr;  // not owned
  QListWidget* CheckListBox1;
  QLabel* Label1;
  QToolButton* SpeedButton1;  // up
  QToolButton* SpeedButton2;  // down
  QPushButton* BitBtn1;       // "&Aplicar"
  QPushButton* BitBtn2;       // "Ca&ncelar"
  QPushButton* BitBtn3;       // "Al&fabética"
  QPushButton* BitBtn4;       // "&Restaurar"

  int LinhaMarcada = -1;  // visible row of the drop marker; -1 = none
  bool Aplicado = false;
  bool ModoRelatorio = false;

  static constexpr int kAlturaItem = 13;

  // The list from the table's definitions, unchanged (also "&Restaurar").
  void Carregar();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void BitBtn3Click();
  // Raises "Lista deve ter pelo menos 1 coluna selecionada" when nothing is
  // checked; else writes the orders and flags and closes.
  void BitBtn1Click();
  // Dragging line `origem` over the list's point y: true when a drop there
  // is accepted (the marker then shows the row under the mouse).
  bool CheckListBox1DragOver(int origem, int y);
  // Dropping line `origem` at y; a refused drop beeps.
  void CheckListBox1DragDrop(int origem, int y);
  void CheckListBox1EndDrag();
  // The line's field position (its last five characters).
  static int posicaoDaLinha(const std::string& linha);

 protected:
  void FormShow() override;
  void FormClose() override;
  bool FormKeyDown(int& tecla, TShiftState shift) override;
  bool eventFilter(QObject* alvo, QEvent* evento) override;

 private:
  int linhaEm(int y) const;
  void mudou();
  void mover(int de, int para);
  void marcar(int linhaVisivel);

  int arrastada_ = -1;  // the line a mouse drag started on
  bool arrastando_ = false;
  QPoint inicioArrasto_;
};
