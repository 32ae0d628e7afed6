#pragma once
// A multi-line text bound to a memo field (qwHiperTexto), element 0, up to
// 999,996 characters. The protocol is README.md's; the memo also selects its
// whole text on entering, and with WantTabs and Tag -2 hands Tab to OnKeyDown
// instead of inserting it (the editable grid's in-cell memo leaves its cell so).
#include <QPlainTextEdit>
#include <functional>

#include "qwvcl/controls/EventoTeclaGlobal.h"
#include "qwvcl/controls/QWControleQt.h"

class QWMemo : public QWControleQt<QPlainTextEdit> {
  Q_OBJECT

 public:
  static constexpr int MaxLength = 999996;

  explicit QWMemo(QWFormulario* dono, QWidget* pai = nullptr);

  ClasseControle Classe() const override { return ClasseControle::QWMemo; }
  // A memo has element 0 only.
  void SetElemento(int) override {}
  void DoEnter() override;
  void DoExit() override;
  // The key: Esc while editing reloads the stored text; Enter without
  // WantReturns and Tab as above are discarded (set to 0).
  // Offered to OnKeyDown.
  void KeyDown(int& tecla, TShiftState shift) override;
  void KeyPress(char& tecla) override;
  virtual void Change();

  void SetTexto(const std::string& t) override;
  std::string Texto() const override { return toPlainText().toStdString(); }
  void SelecionarTudo() override { selectAll(); }
  void setWantTabs(bool v) { setTabChangesFocus(!v); }
  bool wantTabs() const { return !tabChangesFocus(); }
  bool WantReturns = true;

  std::function<void(QWMemo*)> OnEnter, OnExit, OnChange;
  std::function<void(QWMemo*, int& Key, TShiftState Shift)> OnKeyDown;

 protected:
  const char* NomeClasse() const override { return "QWMemo"; }
  bool aceitaCampo(const QWDefineCampos& c) const override;
  bool ehDescendente() const override { return typeid(*this) != typeid(QWMemo); }

 private:
  void limitar();
};
