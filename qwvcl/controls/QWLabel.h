#pragma once
// The caption of a field: the part of its title for the label's element, the
// field name for an empty title, the label's own name when it names no field
// (set by the data source's Ajusta_Titulos). Plain text; "&" is no mnemonic.
// The data source neither refreshes nor enables it.
#include <QLabel>

#include "qwvcl/controls/QWControleQt.h"

class QWLabel : public QWControleQt<QLabel> {
  Q_OBJECT

 public:
  explicit QWLabel(QWFormulario* dono, QWidget* pai = nullptr);

  ClasseControle Classe() const override { return ClasseControle::QWLabel; }
  void SetCaption(const std::string& c) override { setText(QString::fromStdString(c)); }

 protected:
  const char* NomeClasse() const override { return "QWLabel"; }
  bool aceitaCampo(const QWDefineCampos&) const override { return true; }
  bool ehDescendente() const override { return typeid(*this) != typeid(QWLabel); }
};
