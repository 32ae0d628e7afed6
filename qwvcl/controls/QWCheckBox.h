#pragma once
// A check box bound to a qwCaractere field whose options declare "Check":
// checked for a non-zero value, stores 0 or 1. The protocol is README.md's.
#include <QCheckBox>
#include <functional>

#include "qwvcl/controls/QWControleQt.h"

class QWCheckBox : public QWControleQt<QCheckBox> {
  Q_OBJECT

 public:
  explicit QWCheckBox(QWFormulario* dono, QWidget* pai = nullptr);

  ClasseControle Classe() const override { return ClasseControle::QWCheckBox; }
  void DoEnter() override;
  void DoExit() override;
  // Esc while editing brings the stored value back.
  void KeyPress(char& tecla) override;
  // The checked state changed (by anybody): the user's change edits the record.
  void Click();

  void SetChecked(bool v) override { setChecked(v); }
  bool Checked() const override { return isChecked(); }
  void SetCaption(const std::string& c) override { setText(QString::fromStdString(c)); }
  void AposBuscarCampo() override { ajustarTitulos(); }

  std::function<void(QWCheckBox*)> OnClick;

 protected:
  const char* NomeClasse() const override { return "QWCheckBox"; }
  bool aceitaCampo(const QWDefineCampos& c) const override { return temOpcoes(c, "Check"); }
  bool ehDescendente() const override { return typeid(*this) != typeid(QWCheckBox); }
};
