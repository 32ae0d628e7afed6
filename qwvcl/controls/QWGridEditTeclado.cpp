// The editable grid's keys, vertical scroll bar, cell rule, moves and the
// placing of its in-cell editors. The grid's own keys work only while the
// data source browses; while a row is inserted or edited the keys go to the
// in-cell editor, which calls back into the moves here.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "qwvcl/controls/ApoioGrades.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/QWGridEdit.h"
#include "qwvcl/controls/QWGridEditores.h"
#include "qwvcl/controls/TeclasQt.h"

using namespace qwvcl::teclas;

namespace {

bool autoIncremento(QWTiposCampos t) { return t == qwCodigoAutoInc || t == qwCodigoAutoIncLong; }

// KeyDown compares the result exactly (m == 0, m == ssCtrl), so other bits in the set must be
// masked out before those tests.
TShiftState modificadores(TShiftState s) { return s & (ssShift | ssCtrl | ssAlt); }

// The moves' walk: the columns (or rows) of the grid from `de` to `ate`, a
// step of `passo` (1 or -1), are set in turn until the cursor moves. False
// once it moved, true when none took it.
bool oferecer(QWGridEdit& g, bool coluna, int de, int ate, int passo) {
  const auto atual = [&] { return coluna ? g.Col() : g.Row(); };
  for (int i = de; passo > 0 ? i <= ate : i >= ate; i += passo) {
    const int antes = atual();
    if (coluna)
      g.SetCol(i);
    else
      g.SetRow(i);
    if (atual() != antes) return false;
  }
  return true;
}

}  // namespace

// ---- Cell rule and moves ------------------------------------------------------------------------

bool QWGridEdit::ColunaEditavel(int c) const {
  // The bounds come first because the per-column arrays hold MaxColunas entries, and the table
  // test guards the use of QWDS at the end.
  if (!comTabela() || c < FixedCols() || c >= ColCount() || c >= MaxColunas) return false;
  const auto i = static_cast<std::size_t>(c);
  if (ColLK[i]) return false;
  const QWDefineCampos& fd = campo(ColCampo[i]);
  // A field that may not be altered still accepts a value while its row is being inserted. An
  // auto-increment field is refused in both states.
  return !autoIncremento(fd.getTipo()) && CampoEditavel[static_cast<std::size_t>(ColCampo[i])] &&
         (fd.getAlteracao() || QWDS->estado() == qwInsert);
}

// Decides whether the cursor may enter a cell, and is stricter the further the data source is from
// browsing. While a row is edited, a refusal caused by the column also repaints the grid.
bool QWGridEdit::SelectCell(int c, int r) {
  if (formulario() && formulario()->DesignTime()) return true;
  if (!Edicao && QWDS && QWDS->estado() != qwBrowse) return false;
  if (comTabela() && c >= 0 && c < MaxColunas && c < ColCount()) {
    const Estados estado = QWDS->estado();
    const auto i = static_cast<std::size_t>(c);
    // Plain browsing skips this test. With SetaContinuaEdicao up the target is about to be edited,
    // so even while browsing it must be an editable field on a permitted row.
    if (!(estado == qwBrowse && !SetaContinuaEdicao) &&
        (!CampoEditavel[static_cast<std::size_t>(ColCampo[i])] || !linhaPermitida(r))) {
      if (estado == qwEdit) Invalidate();
      return false;
    }
    // A ColLK column can be visited while browsing, but it takes no cursor during an edit, and
    // during an insert only while desenhandoInsercao_ is up.
    if (ColLK[i]) {
      if (estado == qwBrowse) return true;
      if (estado == qwInsert) return desenhandoInsercao_;
      if (estado == qwEdit) Invalidate();
      return false;
    }
  }
  if (!comTabela() || QWDS->estado() == qwBrowse || !Edicao) return true;
  // The cursor stays on the row being written: with row 4 in edit, cell (2, 5) is refused.
  if (r != Row() && !desenhandoInsercao_) return false;
  if (c < 0 || c >= MaxColunas || c >= ColCount()) return true;
  const QWDefineCampos& fd = campo(ColCampo[static_cast<std::size_t>(c)]);
  const bool editando = QWDS->estado() == qwEdit;
  if ((editando && !fd.getAlteracao()) || autoIncremento(fd.getTipo())) {
    if (editando) Invalidate();
    return false;
  }
  return true;
}

// The result reads differently in the two modes. With incluirAtual, true means an editable column
// was found and set. Without it, true means no column to the right took the cursor, which the
// editors' Enter key takes as the end of the row.
bool QWGridEdit::SomaCol(bool incluirAtual) {
  if (incluirAtual) {
    int achada = -1;
    // The search runs from the cursor to the right end, then back to the left. With 6 columns, one
    // of them fixed, and the cursor on 3, the order is 3, 4, 5, 2, 1.
    for (int c = Col(); c < ColCount() && achada < 0; ++c)
      if (ColunaEditavel(c)) achada = c;
    for (int c = Col() - 1; c >= FixedCols() && achada < 0; --c)
      if (ColunaEditavel(c)) achada = c;
    if (achada < 0) return false;
    SetCol(achada);
    return true;
  }
  return oferecer(*this, true, Col() + 1, ColCount() - 1, 1);
}

// Column 0 is not offered: the walk stops at 1. As in oferecer, true means that nothing moved.
bool QWGridEdit::DiminuiCol(bool incluirAtual) {
  return oferecer(*this, true, incluirAtual ? Col() : Col() - 1, 1, -1);
}

// With incluirAtual the current row is set first. That leaves the cursor in place, so the walk
// goes on to the next row that accepts it.
bool QWGridEdit::SomaLin(bool incluirAtual) {
  return oferecer(*this, false, incluirAtual ? Row() : Row() + 1, RowCount() - 1, 1);
}

bool QWGridEdit::DiminuiLin(bool incluirAtual) {
  return oferecer(*this, false, incluirAtual ? Row() : Row() - 1, 1, -1);
}

// ---- Keys ---------------------------------------------------------------------------------------

void QWGridEdit::KeyDown(int& Key, TShiftState Shift) {
  CaracterPendente = -1;
  // The key is dropped here without reaching the base grid, because the in-cell editor owns the
  // keyboard during an edit or insert.
  if (QWDS && QWDS->estado() != qwBrowse) return;
  if (formulario() && formulario()->DesignTime()) return TCustomGrid::KeyDown(Key, Shift);
  // Lowers SetaContinuaEdicao on every way out from here on, exceptions included. The destructor
  // runs last, so the moves below and the block after the key chain still see the flag.
  struct Fim {
    QWGridEdit& g;
    ~Fim() { g.SetaContinuaEdicao = false; }
  } fim{*this};
  const TShiftState m = modificadores(Shift);
  const bool ctrl = m == ssCtrl;
  const bool navegando = comTabela() && QWDS->estado() == qwBrowse;
  const int visiveis = std::max(VisibleRowCount(), 1);
  bool consumida = true;
  if (Key == VK_UP && m == 0) {
    if (Row() > 1) {
      InvalidateCell(Col(), Row());
      // When the arrow carries an edit on, rows that refuse the cursor are skipped by the walk. A
      // plain arrow tries just the neighbouring row.
      if (SetaContinuaEdicao)
        DiminuiLin(true);
      else
        SetRow(Row() - 1);
    }
  } else if (Key == VK_DOWN && m == 0) {
    if (Row() < RowCount() - 1) {
      InvalidateCell(Col(), Row());
      if (SetaContinuaEdicao)
        SomaLin(true);
      else
        SetRow(Row() + 1);
    } else if (navegando && Edicao) {
      // Down on the last row starts a new record. InsereNoFim is raised before Insert(), the same
      // order the editors' Enter key uses; Ctrl+Insert below leaves it untouched.
      InsereNoFim = true;
      if (AutoSizeMemo) SetRow(RowCount() - 1);
      QWDS->Insert();
    }
  } else if (Key == VK_PRIOR && m == 0) {
    // Clamped to row 1: with 10 visible rows, row 12 goes to 2 and row 5 goes to 1.
    SetRow(Row() - visiveis < 2 ? 1 : Row() - visiveis);
  } else if (Key == VK_NEXT && m == 0) {
    // Clamped to the last row: with 30 rows and 10 visible, row 25 goes to 29.
    SetRow(Row() + visiveis < RowCount() - 1 ? Row() + visiveis : RowCount() - 1);
  } else if (Key == 'R' && m == (ssCtrl | ssShift)) {
    // This shortcut and the next three clear consumida, so the base grid also receives the key
    // after the action has run.
    consumida = false;
    EventoRelatorio();
  } else if (Key == 'M' && ctrl) {
    consumida = false;
    EventoLista();
  } else if (Key == 'X' && ctrl) {
    consumida = false;
    EventoExportaExcel();
  } else if (Key == 'K' && ctrl) {
    consumida = false;
    // When PermiteZebras is off the result is false whatever the previous value, so the key can
    // turn the stripes off but not on.
    Zebras = PermiteZebras && !Zebras;
    Invalidate();
  } else if (Key == VK_F12 && ctrl) {
    if (navegando && Edicao && linhaPermitida(Row())) {
      QWDS->Edit();
      InvalidateCell(Col(), Row());
    }
  } else if (Key == VK_DELETE && ctrl) {
    if (comTabela() && Edicao) EventoElimina();
  } else if (Key == VK_INSERT && ctrl) {
    if (comTabela() && Edicao) QWDS->Insert();
  } else if (Key == VK_HOME && ctrl) {
    SetRow(1);
    Invalidate();
  } else if (Key == VK_END && ctrl) {
    SetRow(RowCount() - 1);
  } else if ((Key == VK_UP || Key == VK_DOWN) && ctrl) {
    // Nothing: the view does not scroll under the cursor.
  } else {
    consumida = false;
    if (Key == VK_RETURN && m == 0 && EdicaoDireta && navegando && Edicao && linhaPermitida(Row())) {
      // Key is a reference, so zeroing it hides this Enter from the base KeyDown below and from
      // the caller as well.
      Key = 0;
      QWDS->Edit();
      InvalidateCell(Col(), Row());
    }
  }
  // QWEditGrid::KeyDown raises SetaContinuaEdicao, saves its record and sends the arrow here
  // again. The move has been made above; this block reopens editing on the row the cursor now
  // stands on.
  if ((Key == VK_UP || Key == VK_DOWN) && m == 0 && EdicaoDireta && Edicao && SetaContinuaEdicao && QWDS) {
    // The row the arrow moved to is painted, and the data source positioned
    // on it, before it is edited.
    QCoreApplication::processEvents();
    QWDS->Edit();
    SetaContinuaEdicao = false;
    InvalidateCell(Col(), Row());
    consumida = true;
  }
  if (!consumida) TCustomGrid::KeyDown(Key, Shift);
}

void QWGridEdit::KeyUp(int& Key, TShiftState Shift) { TCustomGrid::KeyUp(Key, Shift); }

void QWGridEdit::MouseDown(Qt::MouseButton botao, TShiftState Shift, int X, int Y) {
  TCustomGrid::MouseDown(botao, Shift, X, Y);
}

void QWGridEdit::KeyPress(char16_t& Key) {
  CaracterPendente = -1;
  if (QWDS && QWDS->estado() != qwBrowse) return;
  const bool projeto = formulario() && formulario()->DesignTime();
  // Incremental search takes precedence over direct editing: with KeyBusca on and at least 3 rows,
  // a typed character goes to the search text and does not open an editor.
  if (!projeto && RowCount() >= 3 && KeyBusca) {
    if (comTabela() && qwvcl::grades::acumularBusca(BuscaTexto, ContadorBusca, Key)) buscar();
  } else if (comTabela() && QWDS->estado() == qwBrowse && EdicaoDireta && Edicao && linhaPermitida(Row()) &&
             ((Key >= 33 && Key <= 126) || Key == 13)) {
    // The character waits here for colocarEditor, which types it into the new editor: 'a' is kept
    // as 97. Enter is kept as -1, so it opens the editor without typing anything.
    plat::FlagRestore pendente(CaracterPendente, Key != 13 ? static_cast<int32_t>(Key) : -1);
    QWDS->Edit();
    InvalidateCell(Col(), Row());
    // The editor is laid over the cell now, while the character waits.
    if (QWDS->estado() != qwBrowse) SelecionaEdit(Col(), Row());
  }
  TCustomGrid::KeyPress(Key);
}

// Looks up the accumulated text through the current index, then brings the cursor to the record
// found and to the column of the field searched.
void QWGridEdit::buscar() {
  QWTable* t = QWDS->getTabela();
  // With neither an index nor a key field there is nothing to search by, so the accumulated text
  // is dropped rather than left to grow.
  if (QWDS->getIndiceNome().empty() && t->getCampoChave().empty()) {
    ContadorBusca = 0;
    BuscaTexto.fill(0);
    return;
  }
  if (timerBusca_) timerBusca_->start();
  buscaPendente_ = true;
  const std::string texto = qwvcl::grades::textoDaBusca(BuscaTexto);
  if (caixaBusca_) {
    caixaBusca_->setGeometry(x(), y() + height(), width() - 3, 21);
    caixaBusca_->setText(QString::fromStdString(texto));
    if (KeyBuscaVisual) caixaBusca_->show();
    caixaBusca_->repaint();
  }
  // The controls are switched off for the search and must come back on both paths, otherwise a
  // failed search would leave them off.
  try {
    QWDS->SetControles(false);
    QWDS->BuscaProxBD(QWDS->getIndiceNome(), texto, false);
    QWDS->SetControles(true);
  } catch (const std::exception& e) {
    QWDS->SetControles(true);
    UltimoIndice = "-1";
    throw plat::Exception(e.what());
  }
  UltimoIndice = "-1";
  bool moveu = false;
  // Record positions count from 0 and grid rows from 1, so position 0 is row 1.
  const int alvo = QWDS->PosicaoAtual() + 1;
  if (alvo != Row()) {
    SetRow(alvo);
    moveu = true;
  }
  QWDS->Refresh(false);
  std::string primeiro = QWDS->getPrimeiroCampoIndiceAtual();
  if (primeiro.empty()) primeiro = t->getCampoChave();
  for (int c = 1; c < std::min(ColCount(), MaxColunas); ++c) {
    const auto i = static_cast<std::size_t>(c);
    // Only a column showing the table's own field can match; a ColLK column is passed over even if
    // its field has the same name. The first match ends the loop, whether or not the cursor has to
    // move.
    if (ColLK[i] || campo(ColCampo[i]).getNome() != primeiro) continue;
    if (c != Col() && c >= FixedCols()) {
      SetCol(c);
      moveu = true;
    }
    break;
  }
  if (moveu) InvalidateRow(Row());
}

// ---- Vertical scroll bar ------------------------------------------------------------------------

void QWGridEdit::moverLinhaPorRolagem(int r) {
  // The inner max keeps the upper bound at 1 or more, since std::clamp requires the low bound not
  // to exceed the high one when the grid has a single row or none.
  r = std::clamp(r, 1, std::max(RowCount() - 1, 1));
  if (r != Row()) InvalidateCell(Col(), Row());
  SetRow(r);
}

void QWGridEdit::WMVScroll(int codigo, int posicao) {
  if ((formulario() && formulario()->DesignTime()) || !QWDS || QWDS->estado() != qwBrowse) return;
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  const int visiveis = std::max(VisibleRowCount(), 1);
  switch (codigo) {
    case SB_LINEUP: moverLinhaPorRolagem(Row() - 1); break;
    case SB_LINEDOWN: moverLinhaPorRolagem(Row() + 1); break;
    case SB_TOP: moverLinhaPorRolagem(1); break;
    case SB_BOTTOM: moverLinhaPorRolagem(RowCount() - 1); break;
    case SB_PAGEUP: SetRow(Row() - visiveis < 2 ? 1 : Row() - visiveis); break;
    case SB_PAGEDOWN: SetRow(Row() + visiveis < RowCount() - 1 ? Row() + visiveis : RowCount() - 1); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // A bar with nothing to scroll has maximum 0, which would divide by zero in the next step.
      const int maximo = std::max(verticalScrollBar()->maximum(), 1);
      // The thumb position is scaled to the row count: 50 of 200 with 41 rows gives 10.25, so row
      // 10. The far end gives 41, which the clamp below brings back to 40.
      const int r = static_cast<int>(static_cast<double>(posicao) / maximo * RowCount());
      // Stays up through the drag and is lowered by the final SB_THUMBPOSITION.
      if (codigo == SB_THUMBTRACK) movendo_ = true;
      SetRow(std::clamp(r, 1, std::max(RowCount() - 1, 1)));
      if (codigo == SB_THUMBPOSITION) {
        movendo_ = false;
        if (Row() > 0) InvalidateCell(Col(), Row());
      }
      break;
    }
    default: break;
  }
}

// ---- Editor placement ---------------------------------------------------------------------------

template <class E>
void QWGridEdit::posicionarEditor(E& editor, int c, int r, int altura) {
  // The editor becomes a sibling of the grid, so it can extend past the grid's edges. Qt hides a
  // widget whose parent changes, which is why show() must come after this.
  editor.setParent(parentWidget());
  editor.QWDS = QWDS;
  editor.SetCampo(campo(ColCampo[static_cast<std::size_t>(c)]).getNome());
  editor.SetElemento(ColElemento[static_cast<std::size_t>(c)]);
  editor.ResetItemTB();
  const QRect cel = CellRect(c, r);
  // CellRect is relative to the viewport while the editor is placed in the parent's coordinates,
  // so the corner has to be mapped.
  const QPoint origem = viewport()->mapTo(parentWidget() ? parentWidget() : this, cel.topLeft());
  editor.setGeometry(origem.x(), origem.y(), cel.width() + 4, altura);
  editor.Coluna = c;
  editor.show();
  editor.setEnabled(true);
  editor.resize(editor.width(), altura);
}

// Has two jobs, chosen by the data source's state: while browsing it moves the data source to the
// cursor's row, and while editing or inserting it lays an editor over the cell.
void QWGridEdit::SelecionaEdit(int c, int r) {
  if (!QWDS || (formulario() && formulario()->DesignTime())) return;
  if (QWDS->estado() == qwBrowse || !Edicao) {
    // Browsing: the data source follows the cursor row.
    if (r != QWDS->PosicaoAtual() + 1 && QWDS->CountReg() > 0) {
      // Both settings are saved and put back as they were, on failure too, because the caller may
      // already have had them off.
      const bool controles = QWDS->getControles();
      const bool congelar = QWDS->getCongelarEmEdicao();
      QWDS->SetControles(false);
      QWDS->SetCongelarEmEdicao(false);
      QWDS->SetPosicaoAtual(r - 1);
      try {
        QWDS->Refresh(false);
      } catch (...) {
        QWDS->SetControles(controles);
        QWDS->SetCongelarEmEdicao(congelar);
        throw;
      }
      QWDS->SetControles(controles);
      QWDS->SetCongelarEmEdicao(congelar);
      posicaoCache_ = -1;
    }
    SetOptions(AutoSizeMemo ? Options() & ~goColSizing : Options() | goColSizing);
    return;
  }
  if (QWDS->estado() != qwInsert && QWDS->estado() != qwEdit) return;
  // Widgets are not moved or shown in the middle of a paint. The cell is noted and
  // executarAcoesPendentes calls this method again later, if that cell is still the current one.
  if (emPintura_) {
    colunaPendente_ = c;
    linhaPendente_ = r;
    depoisDoDesenho(AcaoColocar);
    return;
  }
  colocarEditor(c, r);
}

void QWGridEdit::colocarEditor(int c, int r) {
  if (c < 1 || c >= MaxColunas || !EditGrid || !ComboGrid || !MemoGrid) return;
  const auto i = static_cast<std::size_t>(c);
  const int f = ColCampo[i];
  QWDefineCampos& fd = campo(f);
  const bool editando = QWDS->estado() == qwEdit;
  // No editor is placed for such a column; the cursor is sent to an editable one, looking right
  // first and then left.
  if (ColLK[i] || !CampoEditavel[static_cast<std::size_t>(f)] || (editando && !fd.getAlteracao())) {
    SomaCol(true);
    if (editando) Invalidate();
    return;
  }
  if (QWDS->PosicaoAtual() != r - 1) QWDS->SetPosicaoAtual(r - 1);
  SetOptions(Options() & ~goColSizing);
  // A list handler on the field overrides its type: even a memo or option field then gets the
  // drop-down combo, whose list calls the handler.
  const bool manipulador = static_cast<bool>(OnListaCampo[static_cast<std::size_t>(f)]);
  const int alturaCelula = DefaultRowHeight() + 4;
  QWidget* editor = nullptr;
  if (fd.getTipo() == qwHiperTexto && !manipulador) {
    if (MemoFixo()) {
      MemoGrid->setEnabled(true);
    } else {
      QFont fonte = MemoGrid->font();
      const bool alto = AutoSizeMemo && QWDS->estado() != qwInsert;
      if (AutoSizeMemo) fonte.setPointSize(11);
      MemoGrid->setFont(fonte);
      // An automatic memo grows with its row, except during an insert. Otherwise the height is
      // fixed: a default row of 18 gives 66.
      const int altura = alto ? RowHeights(r) + 33 : 2 * DefaultRowHeight() + 30;
      posicionarEditor(*MemoGrid, c, r, altura);
    }
    editor = MemoGrid;
  } else if (fd.getTipo() == qwCaractere && !manipulador) {
    ComboGrid->setEstilo(QWComboBox::csDropDownList);
    posicionarEditor(*ComboGrid, c, r, alturaCelula);
    const auto encher = [this](const std::vector<std::string>& itens) {
      ComboGrid->clear();
      for (const std::string& item : itens) ComboGrid->addItem(QString::fromStdString(item));
    };
    std::vector<std::string> itens = qwvcl::grades::textosDasOpcoes(fd);
    encher(itens);
    if (OnGetComboGItems) {
      // These two tell QWComboBoxGrid::DoExit that the list on show is the handler's. Its first
      // exit swaps in the stored options, finds the shown text among them and remembers that
      // index; later exits reuse it.
      ItemComboLembrado = 0;
      ItensComboTrocados = true;
      OnGetComboGItems(itens);
      encher(itens);
    }
    editor = ComboGrid;
  } else if (ColCampoLK[i] == -1 || manipulador) {
    ComboGrid->setEstilo(QWComboBox::csDropDown);
    ComboGrid->clear();
    posicionarEditor(*ComboGrid, c, r, alturaCelula);
    editor = ComboGrid;
  } else {
    posicionarEditor(*EditGrid, c, r, alturaCelula);
    editor = EditGrid;
  }
  editor->raise();
  // Entering loads the value, and for QWEditGrid selects it all. It must come before the waiting
  // character is sent, so that the character replaces the old value instead of being added to it.
  if (auto* controle = dynamic_cast<QWControle*>(editor)) controle->DoEnter();
  editor->setFocus(Qt::OtherFocusReason);
  if (CaracterPendente != -1 && editor != ComboGrid) {
    // The character typed on the grid is the first one typed into the editor.
    const QString texto(QChar(static_cast<char16_t>(CaracterPendente)));
    QKeyEvent evento(QEvent::KeyPress, 0, Qt::NoModifier, texto);
    QCoreApplication::sendEvent(editor, &evento);
  }
  CaracterPendente = -1;
}

// Requests made during a paint are gathered as bits. Just the first one queues a call, so several
// requests are served by a single run once control is back in the event loop.
void QWGridEdit::depoisDoDesenho(unsigned acao) {
  if (acoesPendentes_ == 0)
    QMetaObject::invokeMethod(
        this, [this] { TCustomGrid::protegido([this] { executarAcoesPendentes(); }); }, Qt::QueuedConnection);
  acoesPendentes_ |= acao;
}

void QWGridEdit::executarAcoesPendentes() {
  // The bits are cleared before the work starts, so an action deferred again during this run finds
  // 0 and queues a new call.
  const unsigned acoes = std::exchange(acoesPendentes_, 0u);
  // Hiding comes first; after the placement it would hide the editor just laid over the cell.
  if (acoes & AcaoEsconder) EsconderEditores();
  if (acoes & AcaoPrepararMemo) PrepararMemoFixo(celulaMemoPendente_);
  if (acoes & AcaoAtualizarMemo) AtualizarMemoFixo();
  // The cell must still be the current one of a row being edited, and the
  // grid still the control with the focus.
  if ((acoes & AcaoColocar) && QWDS && (QWDS->estado() == qwInsert || QWDS->estado() == qwEdit) && Edicao &&
      colunaPendente_ == Col() && linhaPendente_ == Row() && formulario() && formulario()->ActiveControl() == this)
    SelecionaEdit(Col(), Row());
}

void QWGridEdit::EsconderEditores() {
  QWidget* editores[] = {EditGrid, ComboGrid, MemoGrid};
  const bool algumVisivel = std::any_of(std::begin(editores), std::end(editores), [this](QWidget* e) {
    // A fixed memo belongs on screen permanently, so it does not count as an open editor and the
    // loop below leaves it visible.
    return e && !e->isHidden() && (e != MemoGrid || !MemoFixo());
  });
  if (!algumVisivel) return;
  if (emPintura_) return depoisDoDesenho(AcaoEsconder);
  for (QWidget* e : editores) {
    if (!e) continue;
    if (e == MemoGrid && MemoFixo()) continue;
    // The grid takes the focus before the editor disappears; otherwise Qt would pass it to another
    // widget in the tab order.
    if (e->hasFocus()) setFocus(Qt::OtherFocusReason);
    if (!e->isHidden()) e->hide();
  }
}

void QWGridEdit::PrepararMemoFixo(const QRect& celula) {
  if (emPintura_) {
    celulaMemoPendente_ = celula;
    return depoisDoDesenho(AcaoPrepararMemo);
  }
  // Sets the memo up once: after the first run it is visible and has a data source, and either of
  // these ends a later call here.
  if (!MemoGrid || !QWDS || !QWDS->getTabela() || !MemoGrid->isHidden() || MemoGrid->QWDS) return;
  QWDefCampos& campos = QWDS->getTabela()->CamposDef;
  int memo = -1;
  for (int k = 0; k < campos.Count(); ++k)
    if (campos[k].getTipo() == qwHiperTexto) memo = k;
  if (memo < 0) return;
  MemoGrid->setParent(parentWidget());
  const QRect r =
      AutoSizeMemo ? QRect(viewport()->mapTo(parentWidget() ? parentWidget() : this, celula.topLeft()), celula.size())
                   : RetanguloMemo;
  MemoGrid->setGeometry(r);
  QFont fonte = MemoGrid->font();
  fonte.setPointSize(MemoFonteTamanho);
  MemoGrid->setFont(fonte);
  MemoGrid->show();
  MemoGrid->setEnabled(true);
  MemoGrid->QWDS = QWDS;
  MemoGrid->Coluna = Col();
  MemoGrid->QWDSCampo = campos[memo].getNome();
  MemoGrid->ResetItemTB();
}

void QWGridEdit::AtualizarMemoFixo() {
  if (emPintura_) return depoisDoDesenho(AcaoAtualizarMemo);
  if (!MemoGrid || MemoGrid->isHidden() || !MemoGrid->QWDS) return;
  // While this is up, QWMemoGrid::Change does not set EdicaoAlterada, so loading the record's text
  // is not mistaken for typing.
  plat::FlagRestore atualizando(MemoGrid->Atualizando, true);
  QWVariant valor;
  QWDS->Atualiza_Componentes(MemoGrid->QWDSCampo, valor);
}
