#pragma once
// The editable grid's in-cell editors: an edit for most fields, a combo box
// (a drop-down list of a qwCaractere field's options, or an editable combo
// whose drop-down opens the lookup list of a lookup field or the field's
// OnListaCampo handler) and a memo for memo fields. Each is the data-aware
// control it derives from, bound by the grid to its data source, field and
// element each time it lays the editor over a cell (QWGridEdit::
// SelecionaEdit), with the keys that move through the row (Enter,
// Shift+Enter), save (Ctrl with Insert, F12 or keypad plus) or cancel (Ctrl
// with Delete or keypad minus) the record, start the next record at the end
// of a new row, and the rule that keeps the focus on the grid or an editor
// while a row is edited: leaving for any other control takes the focus back.
//
// The editors belong to the grid's owner form (they register with it and
// answer their base's kind with `descendente` set) and live as long as the
// grid, which makes and frees them. GUI thread only; the operations raise
// what the data source raises, the Qt handlers show it.
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

#include "qwvcl/controls/QWComboBox.h"
#include "qwvcl/controls/QWEdit.h"
#include "qwvcl/controls/QWMemo.h"

class QWGridEdit;
class TLista;

class QWEditGrid : public QWEdit {
  Q_OBJECT

 public:
  QWEditGrid(QWFormulario* dono, QWGridEdit* grade);

  void DoEnter() override;
  void DoExit() override;
  void KeyDown(int& tecla, TShiftState shift) override;
  void Change() override;

  void Desligar() { grade_ = nullptr; }  // the grid is going
  int Coluna = 0;                        // the grid column the editor serves
  bool Entrando = false;                 // its own DoEnter runs

 private:
  QWGridEdit* grade_;
};

class QWComboBoxGrid : public QWComboBox {
  Q_OBJECT

 public:
  QWComboBoxGrid(QWFormulario* dono, QWGridEdit* grade);
  ~QWComboBoxGrid() override;

  // Store the name and element without the binding checks.
  void SetCampo(const std::string& nome) override { QWDSCampo = nome; }
  void SetElemento(int elemento) override { QWDSElemento = elemento; }

  void DoEnter() override;
  void DoExit() override;
  void KeyDown(int& tecla, TShiftState shift) override;
  void KeyPress(char& tecla) override;
  void Change() override;
  // The drop-down: the native list in the list style; in the editable
  // style the field's OnListaCampo handler or the lookup list, never the
  // native list (an error of the list is shown and ends the drop-down).
  void DropDown() { showPopup(); }
  void Timer1Timer();  // the close timer's handler

  void Desligar() { grade_ = nullptr; }
  int Coluna = 0;
  bool Entrando = false;
  int TipoCampo = 0;         // the field's type, copied on entering in the editable style
  std::string TextoEntrada;  // the text shown on entering
  // How the lookup list is shown (tests drive it); exec() when unset.
  std::function<void(TLista&)> MostrarLista;

 protected:
  void showPopup() override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void abrirListaLK();
  QWGridEdit* grade_;
  QPointer<QTimer> timer_;  // owned by the editor's owner
  bool redesdobrando_ = false;
};

class QWMemoGrid : public QWMemo {
  Q_OBJECT

 public:
  QWMemoGrid(QWFormulario* dono, QWGridEdit* grade);

  void DoEnter() override;
  void DoExit() override;
  void KeyDown(int& tecla, TShiftState shift) override;
  void KeyPress(char& tecla) override;
  void Change() override;

  void Desligar() { grade_ = nullptr; }
  int Coluna = 0;
  bool Entrando = false;
  bool Atualizando = false;  // the grid refreshes the text itself

 private:
  QWGridEdit* grade_;
};
