#pragma once
// What the record engine needs of the data-aware controls of a form and of
// the form itself, so that a data source can drive them: push values, enable
// or grey them, colour them, move the focus and fill captions and option
// lists. The toolkit's controls implement these interfaces; the engine holds
// no toolkit type. All of it runs on the thread that owns the form.
#include <cstdint>
#include <string>
#include <vector>

class QWDataSource;

// The kind of a control. A class derived from one of the binding classes
// answers its base's kind with descendente set, so the walks that want the
// exact class skip it and those that take descendants ("a QWMemo or
// descendant") still find it.
enum class ClasseControle { QWEdit, QWCheckBox, QWComboBox, QWRadioGroup, QWMemo, QWGridEdit, QWLabel, Outro };

// Colours as the desktop programs keep them (0x00BBGGRR).
namespace cores {
inline constexpr uint32_t clWindow = 0x80000005;
inline constexpr uint32_t clWindowText = 0x80000008;
inline constexpr uint32_t clNavy = 0x00800000;
inline constexpr uint32_t clFuchsia = 0x00FF00FF;
inline constexpr uint32_t clAqua = 0x00FFFF00;
}  // namespace cores

class QWControle {
 public:
  virtual ~QWControle() = default;
  virtual ClasseControle Classe() const = 0;
  bool descendente = false;  // a class derived from the binding class

  // Binding (published properties).
  QWDataSource* QWDS = nullptr;
  QWDataSource* QWDSMaster = nullptr;  // grids
  std::string QWDSCampo;
  int QWDSElemento = 0;
  int QWLKCampo = 0;  // edits: the n-th lookup return field, 0 for none
  std::string Name;
  int Tag = 0;
  // Set by Habilita: the data source leaves enabled state, colour and tab
  // stop alone from then on.
  bool fixadoPorHabilita = false;
  bool ocupado = false;  // its own change handling is running

  // The number of the bound field, looked up by name (without regard to
  // case) once and cached.
  int GetItemTB();
  // Forgets the cached field number (a control bound to another field).
  void ResetItemTB() { itemTB_ = -2; }
  void Habilita(bool habilitar);
  // Called once, right after the first lookup of GetItemTB: check boxes,
  // combo boxes and radio groups fill their captions and items then.
  virtual void AposBuscarCampo() {}

  // Toolkit side.
  virtual void SetTexto(const std::string&) {}
  virtual std::string Texto() const { return {}; }
  virtual void SelecionarTudo() {}
  virtual void LimparMarcaAlteracao() {}
  virtual void SetChecked(bool) {}
  virtual bool Checked() const { return false; }
  virtual void SetItemIndex(int) {}
  virtual int ItemIndex() const { return -1; }
  virtual void SetItems(const std::vector<std::string>&) {}
  virtual std::vector<std::string> Items() const { return {}; }
  virtual void SetCaption(const std::string&) {}
  virtual void SetHeight(int) {}
  virtual int Columns() const { return 1; }
  // Combo boxes: the editable drop-down style, whose typed text is the value.
  virtual bool EstiloEditavel() const { return false; }
  virtual void SetEnabled(bool) = 0;
  virtual bool Enabled() const = 0;
  virtual bool Visible() const { return true; }
  virtual void SetTabStop(bool) {}
  virtual void SetCor(uint32_t) {}
  virtual void SetCorFonte(uint32_t) {}
  virtual bool Focused() const = 0;
  virtual bool CanFocus() const { return Enabled() && Visible(); }
  virtual void SetFocus() = 0;
  virtual void DoEnter() {}
  // Position inside the parent, and the parent (null at the form).
  virtual int Left() const { return 0; }
  virtual int Top() const { return 0; }
  virtual QWControle* Parent() const { return nullptr; }
  // The parent is a tab sheet: make it the active page of its page control.
  virtual bool NaPaginaDeAbas() const { return false; }
  virtual void AtivarPagina() {}
  virtual bool PaginaAtiva() const { return true; }
  virtual int TagControlePaginas() const { return 0; }
  // Grids.
  virtual void SetRowCount(int) {}
  virtual void SetRow(int) {}
  virtual void InvalidateRow(int) {}
  virtual void InvalidateCell(int, int) {}
  virtual void Invalidate() {}

 private:
  int itemTB_ = -2;
};

class QWFormularioDono {
 public:
  virtual ~QWFormularioDono() = default;
  // The components the form owns, in their order of ownership.
  virtual std::vector<QWControle*> Components() const = 0;
  virtual QWControle* ActiveControl() const = 0;
  virtual int Left() const { return 0; }
  virtual int Top() const { return 0; }
  virtual void Update() {}
  virtual bool DesignTime() const { return false; }
};
