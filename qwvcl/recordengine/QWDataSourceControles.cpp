// The binding of a data source to the data-aware controls of its owner form:
// values pushed into them, enabled or greyed, coloured, focused, captions and
// option lists filled from the field definitions. The servers have no such
// controls: without Controles, verificarOutrosUsuarios and an owner form
// every operation here does nothing.
#include <climits>

#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "qwvcl/recordengine/QWControles.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/Datas.h"
#include "qwvcl/util/Formata.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Utilqw.h"

namespace {

// Matches the exact class: a control flagged descendente fails whatever its Classe(), so the loops
// below pass it over.
bool ehUmDos(const QWControle& c, std::initializer_list<ClasseControle> classes) {
  if (c.descendente) return false;
  for (ClasseControle k : classes)
    if (c.Classe() == k) return true;
  return false;
}

// Option texts sit at the even positions from 2 on, so the list built here has the same order as
// the item numbers given by itemDaOpcao. Position 0 is not part of any pair.
std::vector<std::string> textosOpcoes(const QWDefineCampos& c) {
  std::vector<std::string> itens;
  const auto& o = c.getOpcoes();
  for (std::size_t i = 2; i < o.size(); i += 2) itens.push_back(o[i]);
  return itens;
}

// The item of the option whose code equals the value's number; -2 when none.
int itemDaOpcao(const QWDefineCampos& c, int64_t valor) {
  const auto& o = c.getOpcoes();
  // Codes sit at the odd positions, each followed by its text. With the list {x, "1", "A", "2",
  // "B"} and value 2, the match is at i = 3 and the item is (3 - 1) / 2 = 1. A code that is not a
  // number counts as 0.
  for (std::size_t i = 1; i < o.size(); i += 2)
    if (plat::strToIntDef(o[i], 0) == valor) return static_cast<int>((i - 1) / 2);
  // Kept apart from -1, which as an item index means no selection; the caller tests for -2 and
  // then leaves the control as it is.
  return -2;
}

std::string tituloDe(const QWDefineCampos& c, int elemento) {
  if (c.getTitulo().empty()) return c.getNome();
  bool mais = false;
  std::string t = DesmStr(c.getTitulo(), elemento, mais);
  // An element without its own part in the title takes the first part.
  if (t.empty()) t = DesmStr(c.getTitulo(), 0, mais);
  return t;
}

}  // namespace

// The field position is looked up once: -2 marks that the search is still to be done. A negative
// answer of -1, also stored when there is no QWDS, is kept too, so a control asked before its data
// source is set goes on answering -1 until itemTB_ is put back to -2.
int QWControle::GetItemTB() {
  if (itemTB_ == -2) {
    itemTB_ = QWDS ? QWDS->CodCampoTabela(QWDSCampo) : -1;
    AposBuscarCampo();
  }
  return itemTB_;
}

void QWControle::Habilita(bool habilitar) {
  SetEnabled(habilitar);
  // Controls tagged 1 or 2 keep the tab stop they already have.
  if (Tag != 1 && Tag != 2) SetTabStop(habilitar);
  const ClasseControle k = Classe();
  if (k == ClasseControle::QWEdit || k == ClasseControle::QWComboBox || k == ClasseControle::QWMemo) {
    if (!habilitar)
      SetCor(vg.CorDesabilitado);
    else if (!Focused())
      SetCor(cores::clWindow);
  }
  // From here on the refresh leaves the enabled state, background colour and tab stop of this
  // control alone. Without this mark the next Atualiza_Componentes would undo the choice made
  // here.
  fixadoPorHabilita = true;
}

// The answer tells whether the control is an edit, not whether it was changed: an edit that is
// skipped also gives true, so that the caller does not go on to treat it as another class.
// atualizado is set only once the edit passes the filters.
bool QWDataSource::processouQWEdit(QWControle& c, const std::string& campo, QWVariant& valor, bool& atualizado,
                                   bool poupar) {
  if (c.Classe() != ClasseControle::QWEdit || c.descendente) return false;
  if ((c.ocupado && poupar) || (c.QWDS && c.QWDS != this)) return true;
  if (!campo.empty() && campo != c.QWDSCampo) return true;
  atualizado = true;
  bool editavel = true;
  const bool focado = c.Focused();
  const int item = c.QWDS ? c.GetItemTB() : -1;
  // QWLKCampo 0 means the edit shows its own field; above 0 it shows a column returned by the
  // linked table, handled in the next branch.
  if (c.QWDS && preparado_ && !c.QWDSCampo.empty() && c.QWLKCampo == 0 && item >= 0) {
    QWDefineCampos& f = tabela_->CamposDef[item];
    const std::string vt = valor.texto();
    // An empty or "0" valor means the text must come from the record. Any other value leaves the
    // text in the edit untouched and just clears its change mark.
    if (vt.empty() || vt == "0") {
      const std::string t = GT(item, c.QWDSElemento);
      // Without focus the edit shows the text given by GT. With focus and a non-zero content it
      // gets the plain value instead, fully selected, so that typing replaces it.
      if (!focado || t.empty() || t == "0" || t == "0,00") {
        c.SetTexto(t);
      } else {
        const QWVariant v = GV(item, c.QWDSElemento);
        if (f.getTipo() == qwData || f.getTipo() == qwDataMesAno)
          c.SetTexto(FormDataSB(std::to_string(v.inteiro())));
        else
          c.SetTexto(v.texto());
        c.SelecionarTudo();
      }
    } else {
      c.LimparMarcaAlteracao();
    }
    // A field closed to alteration can still be filled during an insert, but an auto-increment
    // code stays closed in every state.
    if ((!f.getAlteracao() && estado_ != qwInsert) || f.getTipo() == qwCodigoAutoInc ||
        f.getTipo() == qwCodigoAutoIncLong)
      editavel = false;
  } else if (c.QWDS && preparado_ && !c.QWDSCampo.empty() && c.QWLKCampo > 0 && item >= 0 &&
             tabela_->CamposDef[item].getLKTabela() && !tabela_->CamposDef[item].getLKCampo().empty() &&
             !tabela_->CamposDef[item].getLKCamposRetorno().empty()) {
    QWDefineCampos& f = tabela_->CamposDef[item];
    std::string chave = GV(item, c.QWDSElemento).texto();
    const std::string vt = valor.texto();
    // A key passed by the caller goes before the one stored in the record, so the linked text can
    // follow a key that is not yet in the record.
    if (!vt.empty() && vt != "0") chave = vt;
    if (chave.empty() || chave == "0") {
      c.SetTexto(std::string());
    } else {
      bool mais = false;
      // QWLKCampo counts from 1 and the parts of the return list from 0: a QWLKCampo of 2 asks for
      // part 1.
      const std::string campoLK = DesmStr(f.getLKCamposRetorno(), c.QWLKCampo - 1, mais);
      try {
        if (VerificaLK(chave, f.getLKCampo(), item)) {
          c.SetTexto(GVLK(f.getDisplayName(), campoLK, c.QWDSElemento, 1, true, QWVariant(chave)).texto());
        } else {
          // Shown empty with a beep and a message; the refresh goes on.
          c.SetTexto(std::string());
          plat::ui::beep();
          std::string arquivo;
          const int indice = f.getIndiceLK();
          if (indice >= 0 && indice < MaxLinks && links[static_cast<std::size_t>(indice)])
            arquivo = links[static_cast<std::size_t>(indice)]->MontaNomeArq(".QD");
          ShowMensagem("'" + f.getTitulo() + "=" + chave + "'.Conte\u00fado n\u00e3o encontrado em '" + arquivo + "'");
        }
      } catch (...) {
        // The text is cleared before the error goes on, so the edit does not keep a description
        // that belongs to another key.
        c.SetTexto(std::string());
        throw;
      }
    }
    // A linked column is display only, whether or not the key was found.
    editavel = false;
  } else {
    c.SetTexto(std::string());
    editavel = false;
  }
  // With no current record (-1) there is nothing to edit, except during an insert, where the new
  // record may not have a position yet.
  const bool cinza = !c.QWDS || !editavel || (registroAtual_ == -1 && estado_ != qwInsert);
  if (cinza) {
    if (!c.fixadoPorHabilita) {
      c.SetEnabled(false);
      c.SetCor(vg.CorDesabilitado);
      c.SetTabStop(false);
    }
  } else if (!c.fixadoPorHabilita) {
    c.SetEnabled(true);
    if (!focado) c.SetCor(cores::clWindow);
    if (Tag != 888) c.SetTabStop(true);
  }
  c.SetCorFonte(destacado_ ? cores::clFuchsia : cores::clWindowText);
  return true;
}

void QWDataSource::Atualiza_Componentes(const std::string& campoPedido, QWVariant& valor) {
  if (!Controles || !verificarOutrosUsuarios || !formularioDono) return;
  // atualizarControles is held false while the controls are being filled.
  plat::FlagRestore semAtualizar(atualizarControles, false);
  try {
    bool atualizado = false;
    std::string campo = campoPedido;
    bool poupar = false;
    // "-1" asks for every field, like an empty name, but spares the controls marked ocupado.
    if (campo == "-1") {
      campo.clear();
      poupar = true;
    }
    for (QWControle* pc : formularioDono->Components()) {
      QWControle& c = *pc;
      const ClasseControle k = c.Classe();
      const bool memo = k == ClasseControle::QWMemo;
      if (!memo && !ehUmDos(c, {ClasseControle::QWEdit, ClasseControle::QWCheckBox, ClasseControle::QWComboBox,
                                ClasseControle::QWRadioGroup, ClasseControle::QWGridEdit, ClasseControle::QWLabel}))
        continue;
      if (k == ClasseControle::QWGridEdit) {
        // Grids take part only in a refresh of all fields; a request for a single field passes
        // them by.
        if (c.QWDS != this || !campo.empty() || semAtualizarControles) continue;
        if (estado_ == qwBrowse) {
          c.ocupado = true;
          const int n = getQuantidadeRegistros();
          // Row 0 is not a record row, so 5 records need 6 rows and position 0 falls on row 1. An
          // empty table still gets 2 rows, with the selection on row 1.
          c.SetRowCount(n == 0 ? 2 : n + 1);
          const int linha = registroAtual_ < 0 ? 1 : posicaoAtual_ + 1;
          c.SetRow(linha);
          c.ocupado = false;
          // A full repaint is made only after a change of state; otherwise repainting the current
          // row is enough.
          if (estadoMudou)
            c.Invalidate();
          else
            c.InvalidateRow(linha);
        } else if (estado_ == qwInsert && estadoMudou) {
          c.InvalidateCell(0, posicaoAtual_ + 1);
        }
        estadoMudou = false;
        continue;
      }
      // Labels carry a title and not a value; Ajusta_Titulos fills them.
      if (k == ClasseControle::QWLabel) continue;
      // In browse, a full refresh skips edits on a tab page that is not showing, provided the page
      // control has tag -1. Their text stays old until a later refresh reaches them.
      if (k == ClasseControle::QWEdit && estado_ == qwBrowse && !atualizandoInsercao && campo.empty() &&
          c.NaPaginaDeAbas() && !c.PaginaAtiva() && c.TagControlePaginas() == -1)
        continue;
      // Edits end here. What follows deals with check boxes, combos, radio groups and memos, with
      // the same filters by ocupado, data source and field name.
      if (processouQWEdit(c, campo, valor, atualizado, poupar)) continue;
      if (c.ocupado && poupar) continue;
      if (c.QWDS && c.QWDS != this) continue;
      if (!campo.empty() && campo != c.QWDSCampo) continue;
      atualizado = true;
      bool editavel = true;
      const int item = c.QWDS ? c.GetItemTB() : -1;
      if (c.QWDS && preparado_ && !c.QWDSCampo.empty() && item >= 0) {
        QWDefineCampos& f = tabela_->CamposDef[item];
        if (memo) {
          // A memo reads element 0 whatever its QWDSElemento; HabilitaCampo and EnviaFoco ignore
          // the element of memos too.
          c.SetTexto(GT(item, 0));
        } else {
          const QWVariant v = GV(item, c.QWDSElemento);
          if (k == ClasseControle::QWCheckBox) {
            c.SetChecked(v.inteiro() != 0);
          } else {
            const int i = itemDaOpcao(f, plat::strToIntDef(v.texto(), 0));
            // A value without a matching option leaves the present selection as it was.
            if (i != -2) c.SetItemIndex(i);
          }
        }
        if (!f.getAlteracao() && estado_ != qwInsert) editavel = false;
      } else {
        if (k == ClasseControle::QWCheckBox)
          c.SetChecked(false);
        else if (memo)
          c.SetTexto(std::string());
        else
          c.SetItemIndex(-1);
        editavel = false;
      }
      const bool cinza = !c.QWDS || !editavel || (registroAtual_ == -1 && estado_ != qwInsert);
      if (cinza) {
        // Only the lack of a record blanks the control. One greyed because its field is closed to
        // alteration goes on showing its value.
        if (registroAtual_ == -1) {
          if (k == ClasseControle::QWCheckBox)
            c.SetChecked(false);
          else if (memo)
            c.SetTexto(std::string());
          else
            c.SetItemIndex(-1);
        }
        if (!c.fixadoPorHabilita) {
          c.SetEnabled(false);
          if (k != ClasseControle::QWRadioGroup) c.SetTabStop(false);
          if (k == ClasseControle::QWComboBox || memo) c.SetCor(vg.CorDesabilitado);
        }
      } else if (!c.fixadoPorHabilita) {
        c.SetEnabled(true);
        if ((k == ClasseControle::QWComboBox || memo) && !c.Focused()) c.SetCor(cores::clWindow);
        if (k != ClasseControle::QWRadioGroup && Tag != 888) c.SetTabStop(true);
      }
      if (destacado_)
        c.SetCorFonte(cores::clFuchsia);
      else if (k == ClasseControle::QWCheckBox || k == ClasseControle::QWRadioGroup)
        c.SetCorFonte(cores::clNavy);
      else
        c.SetCorFonte(cores::clWindowText);
    }
    // One repaint of the form after the loop serves all the controls touched.
    if (atualizado && !semAtualizarControles) formularioDono->Update();
  } catch (const std::exception& e) {
    // Any standard exception leaves as plat::Exception with this prefix, so callers can't tell the
    // original type; other thrown types pass unchanged.
    throw plat::Exception(std::string("Erro on Atualiza_Componentes. ") + e.what());
  }
}

// A field name focuses the control of that field and element. An empty name keeps the focus on a
// bound control that already has it, or else takes the first on screen. "@" goes straight to the
// first on screen, whatever is focused now.
void QWDataSource::FocaPrimeiroControle(const std::string& campo, int elemento) {
  if (!Controles || !verificarOutrosUsuarios || !formularioDono) return;
  const bool primeiro = campo.empty() || campo == "@";
  if (semFocoAutomatico && primeiro) return;
  std::vector<QWControle*> vinculados;
  for (QWControle* c : formularioDono->Components()) {
    if (!ehUmDos(*c, {ClasseControle::QWEdit, ClasseControle::QWCheckBox, ClasseControle::QWComboBox,
                      ClasseControle::QWGridEdit, ClasseControle::QWRadioGroup, ClasseControle::QWMemo}))
      continue;
    // A grid also counts when this source is its master, even though its rows come from another
    // source.
    if (c->QWDS == this || (c->Classe() == ClasseControle::QWGridEdit && c->QWDSMaster == this))
      vinculados.push_back(c);
  }
  if (!primeiro) {
    for (QWControle* c : vinculados) {
      if (c->QWDSCampo != campo) continue;
      if (c->Classe() == ClasseControle::QWEdit && c->QWDSElemento != elemento) continue;
      if (!c->CanFocus()) continue;
      SetFoco(*c);
      c->DoEnter();
      return;
    }
    // When no control of the named field can take the focus, it stays where it is; there is no
    // fall back to the first control.
    return;
  }
  if (campo.empty())
    for (QWControle* c : vinculados)
      if (c->Focused()) {
        SetFoco(*c);
        if (c->Classe() != ClasseControle::QWGridEdit) c->DoEnter();
        return;
      }
  QWControle* escolhido = nullptr;
  int melhorTop = INT_MAX, melhorLeft = INT_MAX;
  for (QWControle* c : vinculados) {
    if (c->Classe() == ClasseControle::QWGridEdit || !c->CanFocus()) continue;
    const int t = TopReal(*c), l = LeftReal(*c);
    // The topmost control wins and the leftmost breaks a tie: top 40, left 200 beats top 60, left
    // 10, but loses to top 40, left 30. Screen sums are compared because Left and Top are relative
    // to each control's parent.
    if (t < melhorTop || (t == melhorTop && l < melhorLeft)) {
      escolhido = c;
      melhorTop = t;
      melhorLeft = l;
    }
  }
  if (!escolhido) return;
  // Read before SetFoco, which would make the answer true. If the control was already active the
  // focus does not change hands, so DoEnter is called by hand.
  const bool jaAtivo = formularioDono->ActiveControl() == escolhido;
  SetFoco(*escolhido);
  if (jaAtivo) escolhido->DoEnter();
}

void QWDataSource::Ajusta_Titulos(QWFormularioDono& container) {
  if (!container.DesignTime()) {
    // Outside design time the work is done in the first three calls at most. The count belongs to
    // the data source, so calls for different containers add up, and design time calls count as
    // well.
    if (ajustesTitulos >= 3) return;
  }
  ++ajustesTitulos;
  QWControle* comboAnterior = nullptr;
  for (QWControle* pc : container.Components()) {
    QWControle& c = *pc;
    if (c.QWDS != this || c.descendente) continue;
    const ClasseControle k = c.Classe();
    const int item = c.QWDSCampo.empty() ? -1 : CodCampoTabela(c.QWDSCampo);
    QWDefineCampos* f = item >= 0 ? &tabela_->CamposDef[item] : nullptr;
    switch (k) {
      case ClasseControle::QWLabel:
      case ClasseControle::QWCheckBox:
        // Without a field the caption is the control's own name; with a field name that is not
        // found the caption stays as it was.
        if (c.QWDSCampo.empty())
          c.SetCaption(c.Name);
        else if (f)
          c.SetCaption(tituloDe(*f, c.QWDSElemento));
        break;
      case ClasseControle::QWComboBox:
        if (c.QWDSCampo.empty())
          c.SetItems({});
        else if (comboAnterior && comboAnterior->QWDSCampo == c.QWDSCampo)
          c.SetItems(comboAnterior->Items());
        else
          c.SetItems(f ? textosOpcoes(*f) : std::vector<std::string>{});
        comboAnterior = &c;
        break;
      case ClasseControle::QWRadioGroup:
        if (c.QWDSCampo.empty()) {
          c.SetItems({});
        } else if (f) {
          c.SetCaption(tituloDe(*f, c.QWDSElemento));
          c.SetItems(textosOpcoes(*f));
          const int n = static_cast<int>(f->getOpcoes().size());
          c.SetHeight(((n - 1) / 2) * 20 + 10 / std::max(1, c.Columns()));
        }
        break;
      default: break;
    }
  }
}

// Enables or disables the controls of one field element and, through Habilita, fixes that state
// against later refreshes. Field and element are checked before the form, so a wrong name throws
// even when there is no form.
void QWDataSource::HabilitaCampo(const std::string& campo, int elemento, bool habilitar, bool limpar) {
  if (!Controles) return;
  const int item = CodCampoTabela(campo);
  if (item < 0) throw plat::Exception("'" + campo + "' n\u00e3o encontrado em HabilitaCampo de" + GetNameCompForm());
  // A field with 0 elements counts as having one, so element 0 is valid for it; with 3 elements
  // the range is 0 to 2.
  const int n = std::max(1, tabela_->CamposDef[item].getElementos());
  if (elemento < 0 || elemento >= n)
    throw plat::Exception("'" + campo + "' Elemento='" + std::to_string(elemento) +
                          "' n\u00e3o encontrado em HabilitaCampo de" + GetNameCompForm());
  if (!formularioDono) return;
  // SV below may change values; dispararOnValidate is held false so that clearing a field does not
  // count as user input to validate.
  plat::FlagRestore semOnValidate(dispararOnValidate, false);
  const bool editando = estado_ == qwInsert || estado_ == qwEdit;
  for (QWControle* pc : formularioDono->Components()) {
    QWControle& c = *pc;
    if (!ehUmDos(c, {ClasseControle::QWEdit, ClasseControle::QWCheckBox, ClasseControle::QWComboBox,
                     ClasseControle::QWRadioGroup, ClasseControle::QWMemo}))
      continue;
    const ClasseControle k = c.Classe();
    if (c.QWDS != this || c.QWDSCampo != campo) continue;
    if (k != ClasseControle::QWMemo && c.QWDSElemento != elemento) continue;
    // Values are cleared only on disabling and only while a record is being inserted or edited.
    // Edits and memos become empty and check boxes 0; combos and radio groups keep their value.
    const bool limparAgora = !habilitar && limpar && editando;
    if (limparAgora && (k == ClasseControle::QWEdit || k == ClasseControle::QWMemo)) SV(campo, elemento, std::string());
    if (limparAgora && k == ClasseControle::QWCheckBox) SV(campo, elemento, 0);
    c.Habilita(habilitar);
  }
}

void QWDataSource::EnviaFoco(const std::string& campo, int elemento, QWControle* controle) {
  if (!Controles) return;
  // The focus moves only when there is no active control or the active one is disabled, for
  // instance after HabilitaCampo; a user working in an enabled control is not disturbed.
  if (formularioDono && formularioDono->ActiveControl() && formularioDono->ActiveControl()->Enabled()) return;
  // A control given directly wins, and then campo and elemento are not checked at all.
  if (controle) {
    SetFoco(*controle);
    return;
  }
  const int item = CodCampoTabela(campo);
  if (item < 0) throw plat::Exception("'" + campo + "' n\u00e3o encontrado em EnviaFoco de" + GetNameCompForm());
  const int n = std::max(1, tabela_->CamposDef[item].getElementos());
  if (elemento < 0 || elemento >= n)
    throw plat::Exception("'" + campo + "' Elemento='" + std::to_string(elemento) +
                          "' n\u00e3o encontrado em EnviaFoco de" + GetNameCompForm());
  if (!formularioDono) return;
  for (QWControle* c : formularioDono->Components()) {
    if (!ehUmDos(*c, {ClasseControle::QWEdit, ClasseControle::QWCheckBox, ClasseControle::QWComboBox,
                      ClasseControle::QWRadioGroup, ClasseControle::QWMemo}))
      continue;
    if (c->QWDS != this || c->QWDSCampo != campo) continue;
    if (c->Classe() != ClasseControle::QWMemo && c->QWDSElemento != elemento) continue;
    SetFoco(*c);
  }
}

void QWDataSource::SetFoco(QWControle& c) {
  // The page must come to the front first, since a control on a hidden page can't take the focus.
  // A disabled or invisible control is then passed over without an error, though its page stays
  // active.
  if (c.NaPaginaDeAbas()) c.AtivarPagina();
  if (c.Enabled() && c.Visible()) c.SetFocus();
}

// Adds the offsets of the control and each of its parents, then that of the form: a control at 10
// in a panel at 50, on a form at 100, gives 160. Without an owner form the last part is 0.
int QWDataSource::LeftReal(const QWControle& controle) const {
  int soma = 0;
  for (const QWControle* c = &controle; c; c = c->Parent()) soma += c->Left();
  return soma + (formularioDono ? formularioDono->Left() : 0);
}

int QWDataSource::TopReal(const QWControle& controle) const {
  int soma = 0;
  for (const QWControle* c = &controle; c; c = c->Parent()) soma += c->Top();
  return soma + (formularioDono ? formularioDono->Top() : 0);
}
