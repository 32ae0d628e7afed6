#pragma once
// What every data-aware control shares, whatever its widget: its owner form
// (the registry the data source walks), the toolkit side of QWControle on a
// QWidget, and the steps of the binding protocol that are the same for all
// kinds (README.md):
//  - SetCampo/SetElemento checks with their messages;
//  - leaving: the value stored while Saindo is set, the focus taken back on
//    a refusal;
//  - a change by the user: the automatic-editing check, Edit with ocupado
//    set, the comparison with what another user may have stored meanwhile.
// The operations raise their errors (tests call them directly); the Qt event
// handlers catch them and show them as the application shows any error.
#include <QWidget>
#include <functional>
#include <string>

#include "qwvcl/controls/EventoTeclaGlobal.h"
#include "qwvcl/recordengine/QWControles.h"

class QKeyEvent;
class QWFormulario;
class QWDefineCampos;

class QWVinculoControle : public QWControle {
 public:
  QWVinculoControle(const QWVinculoControle&) = delete;
  QWVinculoControle& operator=(const QWVinculoControle&) = delete;

  // The form the control belongs to; null once that form is being destroyed.
  QWFormulario* Dono() const { return dono_; }
  bool Saindo = false;  // the value is being stored on leaving

  // Toolkit side of QWControle, on the widget.
  void SetEnabled(bool v) override { widget().setEnabled(v); }
  bool Enabled() const override { return widget().isEnabled(); }
  bool Visible() const override { return !widget().isHidden(); }
  void SetTabStop(bool v) override;
  bool TabStop() const;
  void SetCor(uint32_t cor) override;
  void SetCorFonte(uint32_t cor) override;
  uint32_t Cor() const { return cor_; }
  uint32_t CorFonte() const { return corFonte_; }
  bool Focused() const override;
  void SetFocus() override;
  int Left() const override;
  int Top() const override;
  bool NaPaginaDeAbas() const override;
  void AtivarPagina() override;
  bool PaginaAtiva() const override;
  int TagControlePaginas() const override;

  // Checks the name against the fields this kind of control shows (when the
  // data source has a table) and stores it; check boxes, combo boxes, radio
  // groups and labels then have the data source fill captions and items.
  // Raises "QWDSCampo='<name>', não encontrado no <class>:'<control>',Form:'<form>'"
  // and keeps the old name.
  virtual void SetCampo(const std::string& nome);
  // Element 0, or one below the field's Elementos; raises "QWDSElemento='<n>',
  // inválido em <class>:..." and keeps the old element.
  virtual void SetElemento(int elemento);
  virtual void DoExit() {}
  // A key pressed, as a Windows virtual-key code; 0 swallows it.
  virtual void KeyDown(int& /*Key*/, TShiftState /*Shift*/) {}
  // The character of a key (27 Esc, 13 Enter, 9 Tab); 0 discards it.
  virtual void KeyPress(char&) {}

 protected:
  // dono: the owner form (may be null for a control outside any form).
  explicit QWVinculoControle(QWFormulario* dono);
  ~QWVinculoControle() override;

  // The Qt parent of a new control: pai, or else the form.
  static QWidget* paiPadrao(QWFormulario* dono, QWidget* pai);

  virtual QWidget& widget() = 0;
  virtual const QWidget& widget() const = 0;
  // Whether the object is of a class derived from the control's own.
  virtual bool ehDescendente() const = 0;

  // The class name in messages, and the fields this kind can show.
  virtual const char* NomeClasse() const = 0;
  virtual bool aceitaCampo(const QWDefineCampos& campo) const = 0;
  // A qwCaractere field whose options' first line names this kind.
  static bool temOpcoes(const QWDefineCampos& campo, const char* tipo);

  // The form name in messages: the owner's object name.
  std::string nomeFormulario() const;
  void ajustarTitulos();
  // A key event offered to KeyDown, then its character to KeyPress; false
  // when the widget must not handle the key (swallowed, discarded, or an
  // error was raised and shown). *caractere, when given, receives the
  // character KeyPress left (0 for a key without one).
  bool passarTecla(const QKeyEvent& e, char* caractere = nullptr);
  bool dsEditando() const;
  // The data source holds a record (read, or being inserted): without one a
  // choice control shows no item, whatever code the empty buffer gives.
  bool temRegistro() const;
  // The code of the option pair of item i of the bound field (0 when the
  // line is not a number), none for no item.
  bool codigoDoItem(int item, int64_t& codigo);
  // The item of the pair whose code is `codigo` (the last such pair), -1 for none.
  int itemDoCodigo(int64_t codigo);

  // Leaving: gravar runs with Saindo set; a refusal gives the focus back to
  // the control and is raised again.
  void sair(const std::function<void()>& gravar);
  // A change by the user (steps of every control's Change/Click). False when
  // the change is not the user's (no data source, ReagirControles off) and
  // the control's handler must not fire.
  bool mudar(const std::function<std::string()>& lerArmazenado, const std::function<void()>& mostrarArmazenado);
  bool recarregando() const { return recarregando_; }

  // Focus events of the widget (a window switch or a pop-up is no enter or
  // exit) and errors escaping a Qt handler.
  void aoGanharFoco(Qt::FocusReason motivo);
  void aoPerderFoco(Qt::FocusReason motivo);
  static void mostrarErro(const std::exception& e);
  // Runs f, showing what it raises.
  static void protegido(const std::function<void()>& f);

 private:
  friend class QWFormulario;
  QWFormulario* dono_;
  uint32_t cor_ = cores::clWindow, corFonte_ = cores::clWindowText;
  bool recarregando_ = false, devolvendoFoco_ = false;
};
