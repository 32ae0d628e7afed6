#pragma once
// A group of radio buttons bound to a qwCaractere field whose options declare
// "Radio": item k is option pair k, laid out in Columns() columns; the field
// stores the chosen pair's code. The protocol is README.md's.
#include <QButtonGroup>
#include <QGroupBox>
#include <functional>

#include "qwvcl/controls/QWControleQt.h"

class QGridLayout;

class QWRadioGroup : public QWControleQt<QGroupBox> {
  Q_OBJECT

 public:
  explicit QWRadioGroup(QWFormulario* dono, QWidget* pai = nullptr);

  ClasseControle Classe() const override { return ClasseControle::QWRadioGroup; }
  void DoEnter() override;
  void DoExit() override;
  void KeyPress(char& tecla) override;
  void Click();

  void SetItemIndex(int i) override;
  int ItemIndex() const override { return grupo_.checkedId(); }
  void SetItems(const std::vector<std::string>& itens) override;
  std::vector<std::string> Items() const override { return itens_; }
  void SetCaption(const std::string& c) override { setTitle(QString::fromStdString(c)); }
  void SetHeight(int h) override { resize(width(), h); }
  int Columns() const override { return colunas_; }
  void setColumns(int n);
  bool Focused() const override;
  void SetFocus() override;
  void SetTabStop(bool v) override;
  void AposBuscarCampo() override { ajustarTitulos(); }
  // The button of item i (tests and keyboard use).
  QAbstractButton* botao(int i) const { return grupo_.button(i); }

  std::function<void(QWRadioGroup*)> OnClick;

 protected:
  const char* NomeClasse() const override { return "QWRadioGroup"; }
  bool aceitaCampo(const QWDefineCampos& c) const override { return temOpcoes(c, "Radio"); }
  bool ehDescendente() const override { return typeid(*this) != typeid(QWRadioGroup); }
  bool eventFilter(QObject* alvo, QEvent* evento) override;
  // The group's own focus goes on to a button, whose events tell enter and exit.
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent*) override {}

 private:
  void dispor();
  void mostrarCodigo(int64_t codigo);

  QButtonGroup grupo_;
  QGridLayout* grade_;
  std::vector<std::string> itens_;
  int colunas_ = 1;
  bool entrou_ = false;  // the focus is on one of its buttons
};
