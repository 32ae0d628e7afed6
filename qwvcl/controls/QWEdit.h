#pragma once
// A single-line text bound to one field (one element) of any type but memo
// and option fields. While it has the focus it shows the editing form (bare
// digits, a dot as decimal separator, dates day first without separators)
// and takes only the characters the field's type allows; unfocused it shows
// the data source's display text. The operator keys of a value field open
// the calculator; Ctrl+End puts the calculator's last result in.
//
// With QWLKCampo n > 0 the edit is a read-only display of the n-th return
// field of the bound field's lookup table (the data source fills it); such
// an edit never has a lookup button.
#include <QLineEdit>
#include <functional>
#include <string>

#include "qwvcl/controls/QWControleQt.h"

class QWSpeedButton;
class QWDataSource;

// Colours of an edit's own painting; a changed CorFundo becomes the edit's
// background. Conteudo and AplicarCoresSelecao are informative only.
using qwDrawEdit = std::function<void(uint32_t& CorTexto, uint32_t& CorFundo, bool& AplicarCoresSelecao,
                                      QWDataSource* QWDS, std::string& Conteudo)>;

class QWEdit : public QWControleQt<QLineEdit> {
  Q_OBJECT

 public:
  explicit QWEdit(QWFormulario* dono, QWidget* pai = nullptr);

  ClasseControle Classe() const override { return ClasseControle::QWEdit; }

  std::string TextoEntrada;  // the editing form shown on entering
  int TipoCampo = 0;         // the field's type and digit rule, copied on entering
  int DigitosCampo = 0;
  int ItemTBLK = -1;            // the displayed lookup field, -1 until looked up
  bool Digitou = false;         // a character was typed since entering
  bool ErroMostrado = false;    // an error of the current change was raised once
  bool TeclaNaoDelete = false;  // the last key was not a plain Delete
  int DependentesLimpos = 0;    // the lookup displays of this field were emptied

  QWSpeedButton* QWLKBotao() const { return botao_; }
  void SetQWLKBotao(QWSpeedButton* botao);
  // Raises "'QWLKCampo' não deve ser informado, ou é inválido." for a
  // negative n or a display on an edit with a lookup button.
  void SetQWLKCampo(int n);
  int GetItemTBLK();
  // After the form was built: a lookup display takes its read-only colours.
  void Loaded();

  void DoEnter() override;
  void DoExit() override;
  void KeyDown(int& tecla, TShiftState shift) override;
  void KeyPress(char& tecla) override;
  virtual void Change();

  // The value of a field element as it is typed: dates day first without
  // separators, integer codes without a zero.
  static std::string TextoParaDigitar(QWDataSource& ds, const std::string& campo, int elemento, int tipo);

  void SetTexto(const std::string& t) override;
  std::string Texto() const override { return text().toStdString(); }
  void SelecionarTudo() override { selectAll(); }
  void LimparMarcaAlteracao() override { DependentesLimpos = 0; }

  std::function<void(QWEdit*)> OnEnter, OnExit, OnChange;
  std::function<void(QWEdit*, int& Key, TShiftState Shift)> OnKeyDown;
  std::function<void(QWEdit*, char& Key)> OnKeyPress;
  qwDrawEdit OnDrawEdit;

 protected:
  const char* NomeClasse() const override { return "QWEdit"; }
  bool aceitaCampo(const QWDefineCampos& c) const override;
  bool ehDescendente() const override { return typeid(*this) != typeid(QWEdit); }
  void paintEvent(QPaintEvent* e) override;
  // A character KeyPress changed (a comma made a point) is typed as changed.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  bool designando() const;
  // The bound field's definition, null without a data source, table or field.
  QWDefineCampos* definicao();
  // The calculator's result in the field's form (unsigned unless signed money).
  void porResultado(double valor, const QWDefineCampos& campo);
  void abrirCalculadora(char operacao, const QWDefineCampos& campo);
  bool desenharProprio(int& tipo);
  void desenhar();

  QWSpeedButton* botao_ = nullptr;
};
