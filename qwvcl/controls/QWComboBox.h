#pragma once
// A drop-down list bound to a qwCaractere field whose options declare
// "Combo": item k is option pair k, the field stores the chosen pair's code.
// The protocol is README.md's. With DesenhaBotaoLista it also shows a small
// "..." button at its right end (the editable grid's in-cell list).
#include <QComboBox>
#include <functional>

#include "qwvcl/controls/QWControleQt.h"

class QWComboBox : public QWControleQt<QComboBox> {
  Q_OBJECT

 public:
  enum Estilo { csDropDown, csDropDownList };

  explicit QWComboBox(QWFormulario* dono, QWidget* pai = nullptr);

  ClasseControle Classe() const override { return ClasseControle::QWComboBox; }
  void DoEnter() override;
  void DoExit() override;
  // Offered to OnKeyDown.
  void KeyDown(int& tecla, TShiftState shift) override {
    if (OnKeyDown) OnKeyDown(this, tecla, shift);
  }
  void KeyPress(char& tecla) override;
  // The user chose an item or typed.
  virtual void Change();

  void setEstilo(Estilo e);
  Estilo estilo() const { return isEditable() ? csDropDown : csDropDownList; }
  bool EstiloEditavel() const override { return isEditable(); }
  void SetTexto(const std::string& t) override { setEditText(QString::fromStdString(t)); }
  std::string Texto() const override { return currentText().toStdString(); }
  void SetItemIndex(int i) override { setCurrentIndex(i); }
  int ItemIndex() const override { return currentIndex(); }
  void SetItems(const std::vector<std::string>& itens) override;
  std::vector<std::string> Items() const override;
  void AposBuscarCampo() override { ajustarTitulos(); }

  bool DesenhaBotaoLista = false;
  std::function<void(QWComboBox*)> OnChange, OnExit;
  std::function<void(QWComboBox*, int& Key, TShiftState Shift)> OnKeyDown;

 protected:
  const char* NomeClasse() const override { return "QWComboBox"; }
  bool aceitaCampo(const QWDefineCampos& c) const override { return temOpcoes(c, "Combo"); }
  bool ehDescendente() const override { return typeid(*this) != typeid(QWComboBox); }
  void paintEvent(QPaintEvent* e) override;

 private:
  void mostrarCodigo(int64_t codigo);
};
