#pragma once
// A check box bound to a qwCaractere field whose options declare "Check":
// checked for a non-zero value, stores 0 or 1. The protocol is README.md's.
#include <QCheckBox>
#include <functional>

#include "qwvcl/controls/QWVinculoControle.h"

class QWCheckBox : public QCheckBox, public QWVinculoControle {
  Q_OBJECT

 public:
  // dono: the form the control belongs to; pai: its Qt parent (the form when
  // null), a panel or tab page of it.
  explicit QWCheckBox(QWFormulario* dono, QWidget* pai = nullptr);

  ClasseControle Classe() const override { return ClasseControle::QWCheckBox; }
  void SetCampo(const std::string& nome) override;
  void SetElemento(int elemento) override;
  void DoEnter() override;
  void DoExit() override;
  // The character typed: Esc while editing brings the stored value back.
  void KeyPress(char& tecla);
  // The checked state changed (by anybody): the user's change edits the record.
  void Click();

  void SetChecked(bool v) override { setChecked(v); }
  bool Checked() const override { return isChecked(); }
  void SetCaption(const std::string& c) override { setText(QString::fromStdString(c)); }
  void AposBuscarCampo() override { ajustarTitulos(); }

  std::function<void(QWCheckBox*)> OnClick;

 protected:
  QWidget& widget() override { return *this; }
  const QWidget& widget() const override { return *this; }
  bool ehDescendente() const override { return typeid(*this) != typeid(QWCheckBox); }
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
};
