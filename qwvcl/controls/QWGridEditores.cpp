#include "qwvcl/controls/QWGridEditores.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "platform/base/Strings.h"
#include "qwvcl/controls/ApoioGrades.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/QWGridEdit.h"
#include "qwvcl/controls/QWSpeedButton.h"
#include "qwvcl/controls/TLista.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/util/MiscelanMensagens.h"

using namespace qwvcl::teclas;

namespace {

bool ehEditorDeGrade(const QObject* o) {
  return o && (o->inherits("QWEditGrid") || o->inherits("QWComboBoxGrid") || o->inherits("QWMemoGrid"));
}

// The widget taking the focus in the editor's window: during a focus-out
// the one the focus is going to, otherwise the focused one.
QWidget* controleAtivo(QWidget& editor) { return editor.window()->focusWidget(); }

bool semModificador(TShiftState s) { return (s & (ssShift | ssCtrl | ssAlt)) == 0; }

// The grid's popup menu is the editor's.
void usarMenuDaGrade(QWidget& editor, const std::function<QWGridEdit*()>& grade) {
  editor.setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(&editor, &QWidget::customContextMenuRequested, &editor, [&editor, grade](const QPoint& p) {
    if (QWGridEdit* g = grade(); g && g->MenuGrid) g->MenuGrid->popup(editor.mapToGlobal(p));
  });
}

// The focus rule of every editor while its cell is edited: the focus may go
// to the grid or to another in-cell editor only. True when it went
// elsewhere and was taken back (nothing else is to happen).
bool reterFoco(QWidget& editor, QWGridEdit& grade, bool& saindo) {
  QWidget* ativo = controleAtivo(editor);
  if (!ativo || ativo == &grade || grade.isAncestorOf(ativo) || ehEditorDeGrade(ativo)) return false;
  plat::FlagRestore s(saindo, true);
  // Without a focus reason the control the focus was going to gets no
  // focus-out it never had a focus-in for, and the editor no second entry.
  editor.setFocus(Qt::NoFocusReason);
  return true;
}

// Steps 3 and 4 of leaving: the editor stays when it committed itself;
// otherwise it is hidden and the grid takes the focus (unless the focus is
// going to the in-cell memo and `salvoMemo`).
void concluirSaida(QWidget& editor, QWGridEdit& grade, bool esconder, bool salvoMemo) {
  QWidget* ativo = controleAtivo(editor);
  if (ativo == &editor || editor.isAncestorOf(ativo)) return;
  grade.InvalidateRow(grade.Row());
  if (esconder) editor.hide();
  if (salvoMemo && ativo && ativo->inherits("QWMemoGrid")) return;
  grade.setFocus(Qt::OtherFocusReason);
}

// A refused value: the editor goes back over its cell of the current row.
void voltarAoCampo(QWidget& editor, QWGridEdit& grade, int coluna) {
  grade.SetCol(coluna);
  const QRect cel = grade.CellRectA(coluna, grade.Row());
  const QPoint origem = grade.viewport()->mapTo(editor.parentWidget() ? editor.parentWidget() : &grade, cel.topLeft());
  editor.move(origem);
}

// Leaving an editor: the focus rule first, then `gravar` stores the value
// and the editor steps aside (concluirSaida). A refusal puts the editor back
// over its cell and is raised again. False when the focus was taken back.
bool sairDoEditor(QWidget& editor, QWGridEdit& grade, bool& saindo, int coluna, bool esconder, bool salvoMemo,
                  const std::function<void()>& gravar) {
  if (reterFoco(editor, grade, saindo)) return false;
  try {
    gravar();
    concluirSaida(editor, grade, esconder, salvoMemo);
  } catch (const std::exception& e) {
    voltarAoCampo(editor, grade, coluna);
    throw plat::Exception(e.what());
  }
  return true;
}

// Steps of the keys the three editors share (Enter, Shift+Enter, the Ctrl
// saves and cancels, Up in an untouched new row). Before Enter moves on, the
// editor's own exit and entry store the value and load it again while it
// keeps the focus.
void teclasComuns(QWVinculoControle& editor, QWGridEdit& g, int& tecla, TShiftState shift, bool enterMove,
                  bool podeCancelarComCima, bool calarCima) {
  QWDataSource* ds = g.getQWDS();
  if (!ds) return;
  const auto commit = [&editor] {
    editor.DoExit();
    editor.DoEnter();
  };
  if (tecla == VK_RETURN && semModificador(shift) && enterMove) {
    commit();
    if (g.SomaCol(false) && ds->estado() == qwInsert) {
      g.EventoGrava();
      g.setFocus(Qt::OtherFocusReason);
      g.InvalidateRow(g.Row());
      g.SetCol(1);
      QCoreApplication::processEvents();
      g.InsereNoFim = true;
      ds->Insert();
    } else {
      g.setFocus(Qt::OtherFocusReason);
      g.InvalidateRow(g.Row());
    }
    tecla = 0;
    return;
  }
  if (tecla == VK_RETURN && (shift & (ssShift | ssCtrl | ssAlt)) == ssShift) {
    commit();
    if (g.Col() > 1 && g.DiminuiCol(false) && g.LeftCol() > 1) g.SetLeftCol(g.LeftCol() - 1);
    g.setFocus(Qt::OtherFocusReason);
    g.InvalidateRow(g.Row());
    tecla = 0;
    return;
  }
  if ((shift & (ssShift | ssCtrl | ssAlt)) == ssCtrl && ds->getTabela()) {
    if (tecla == VK_SUBTRACT || tecla == VK_DELETE) {
      ds->Cancel();
      tecla = 0;
      return;
    }
    if ((tecla == VK_ADD || tecla == VK_F12 || tecla == VK_INSERT) && ds->estado() != qwBrowse) {
      g.EventoGrava();
      tecla = 0;  // the key's character is no input any more
      return;
    }
  }
  if (tecla == VK_UP && semModificador(shift) && podeCancelarComCima && !g.EdicaoAlterada && ds->estado() == qwInsert &&
      !g.AutoSizeMemo) {
    ds->Cancel();
    g.setFocus(Qt::OtherFocusReason);
    if (calarCima) tecla = 0;
  }
}

// The field's OnValidate stays silent for the scope.
class SemValidacao {
 public:
  explicit SemValidacao(QWDataSource& ds) : ds_(ds), antes_(ds.getDispararOnValidate()) {
    ds.SetDispararOnValidate(false);
  }
  ~SemValidacao() { ds_.SetDispararOnValidate(antes_); }
  SemValidacao(const SemValidacao&) = delete;
  SemValidacao& operator=(const SemValidacao&) = delete;

 private:
  QWDataSource& ds_;
  bool antes_;
};

}  // namespace

// ---- QWEditGrid ---------------------------------------------------------------------------------

QWEditGrid::QWEditGrid(QWFormulario* dono, QWGridEdit* grade) : QWEdit(dono, grade->parentWidget()), grade_(grade) {
  hide();
  usarMenuDaGrade(*this, [this] { return grade_; });
}

void QWEditGrid::DoEnter() {
  if (!grade_) return QWEdit::DoEnter();
  plat::FlagRestore entrando(Entrando, true);
  QWEdit::DoEnter();
  grade_->InvalidateRow(grade_->Row());
  setCursorPosition(0);
  selectAll();
}

void QWEditGrid::DoExit() {
  if (!grade_) return QWEdit::DoExit();
  sairDoEditor(*this, *grade_, Saindo, Coluna, true, true, [this] { QWEdit::DoExit(); });
}

void QWEditGrid::Change() {
  QWEdit::Change();
  if (grade_ && !Entrando) grade_->EdicaoAlterada = true;
}

void QWEditGrid::KeyDown(int& tecla, TShiftState shift) {
  QWEdit::KeyDown(tecla, shift);
  if (!grade_ || tecla == 0) return;
  QWGridEdit& g = *grade_;
  QWDataSource* ds = g.getQWDS();
  const bool ultimaColuna = g.Col() == g.ColCount() - 1;
  const int antes = tecla;
  teclasComuns(*this, g, tecla, shift, !ultimaColuna || !g.EdicaoDireta, true, false);
  if (tecla != antes || !ds) return;
  // Direct editing: Enter saves the record, the arrows save it and go on
  // editing the next row.
  if (!g.EdicaoDireta || ds->estado() != qwEdit || !semModificador(shift)) return;
  const bool seta = (tecla == VK_DOWN && g.Row() != g.RowCount() - 1) || (tecla == VK_UP && g.Row() != 1);
  if (tecla != VK_RETURN && !seta) return;
  if (seta) g.SetaContinuaEdicao = true;
  const int repetir = tecla;
  // Whatever the save did, the grid takes the focus and an arrow goes on to
  // the grid, which moves and starts editing the next row.
  auto fim = [&] {
    repaint();
    g.setFocus(Qt::OtherFocusReason);
    if (seta) {
      QKeyEvent evento(QEvent::KeyPress, repetir == VK_DOWN ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
      QCoreApplication::sendEvent(&g, &evento);
    }
  };
  try {
    g.EventoGrava();
  } catch (...) {
    fim();
    throw;
  }
  fim();
  tecla = 0;
}

// ---- QWComboBoxGrid -----------------------------------------------------------------------------

QWComboBoxGrid::QWComboBoxGrid(QWFormulario* dono, QWGridEdit* grade) : QWComboBox(dono, grade), grade_(grade) {
  hide();
  QObject* donoTimer = dono ? static_cast<QObject*>(dono) : static_cast<QObject*>(this);
  timer_ = new QTimer(donoTimer);
  timer_->setInterval(50);
  usarMenuDaGrade(*this, [this] { return grade_; });
}

QWComboBoxGrid::~QWComboBoxGrid() { delete timer_; }

void QWComboBoxGrid::DoEnter() {
  if (!grade_) return;
  QWGridEdit& g = *grade_;
  disconnect(timer_, nullptr, this, nullptr);
  connect(timer_, &QTimer::timeout, this, [this] { protegido([this] { Timer1Timer(); }); });
  timer_->start();
  TextoEntrada.clear();
  plat::FlagRestore entrando(Entrando, true);
  if (!Saindo && QWDS && QWDS->getTabela()) {
    const int f = QWDS->CodCampoTabela(QWDSCampo);
    if (f >= 0) {
      QWDefineCampos& campo = QWDS->getTabela()->CamposDef[f];
      if (estilo() == csDropDownList) {
        int item = static_cast<int>(QWDS->GV(QWDSCampo, QWDSElemento).inteiro());
        if (campo.getTipo() == qwCaractere) {
          const auto& o = campo.getOpcoes();
          for (std::size_t k = 0; 2 * k + 1 < o.size(); ++k)
            if (plat::strToIntDef(o[2 * k + 1], 0) == item) item = static_cast<int>(k);
        }
        if (g.OnGetComboGItems) {
          item = findText(QString::fromStdString(QWDS->GT(QWDSCampo, QWDSElemento)), Qt::MatchExactly);
          if (item < 0) item = 0;
        }
        setCurrentIndex(item);
      } else {
        TipoCampo = campo.getTipo();
        lineEdit()->setMaxLength(TipoCampo == qwHiperTexto ? 32767 : campo.getTamanhoEntrada());
        TextoEntrada = QWEdit::TextoParaDigitar(*QWDS, QWDSCampo, QWDSElemento, TipoCampo);
        setEditText(QString::fromStdString(TextoEntrada));
        // As an edit entered: what is typed replaces the whole value.
        lineEdit()->selectAll();
      }
    }
    SetCor(cores::clAqua);
  }
  g.InvalidateRow(g.Row());
}

void QWComboBoxGrid::DoExit() {
  if (!grade_) return;
  QWGridEdit& g = *grade_;
  const bool saiu = sairDoEditor(*this, g, Saindo, Coluna, true, true, [&] {
    sair([&] {
      if (dsEditando() && QWDS->getTabela()) {
        const int f = QWDS->CodCampoTabela(QWDSCampo);
        QWDefineCampos* campo = f >= 0 ? &QWDS->getTabela()->CamposDef[f] : nullptr;
        if (estilo() == csDropDownList && campo && campo->getTipo() == qwCaractere) {
          const QString mostrado = currentText();
          int item = currentIndex();
          if (g.OnPostComboGItems || g.OnGetComboGItems) {
            if (g.ItensComboTrocados) {
              std::vector<std::string> opcoes = qwvcl::grades::textosDasOpcoes(*campo);
              if (g.OnPostComboGItems) g.OnPostComboGItems(opcoes);
              SetItems(opcoes);
              item = findText(mostrado, Qt::MatchExactly);
              setCurrentIndex(item);
              g.ItemComboLembrado = item;
              g.ItensComboTrocados = false;
            } else {
              item = g.ItemComboLembrado;
              setCurrentIndex(item);
            }
          }
          const auto& o = campo->getOpcoes();
          const long long linha = 2LL * item + 1;
          const int64_t codigo =
              linha >= 0 && linha < static_cast<long long>(o.size()) ? plat::strToIntDef(o[linha], 0) : 0;
          QWDS->SVI(f, QWDSElemento, codigo);
        } else if (estilo() == csDropDownList) {
          QWDS->SVI(f, QWDSElemento, static_cast<int64_t>(currentIndex()));
        } else {
          QWDS->SVI(f, QWDSElemento, currentText().toStdString());
        }
      }
    });
    if (Cor() == cores::clAqua) SetCor(cores::clWindow);
  });
  if (saiu) timer_->stop();
}

void QWComboBoxGrid::Change() {
  QWComboBox::Change();
  if (!grade_ || Entrando) return;
  grade_->EdicaoAlterada = true;
  if (estilo() != csDropDown || !dsEditando()) return;
  // The lookup columns follow the typed key only once it is stored.
  SemValidacao semValidacao(*QWDS);
  QWDS->SVI(GetItemTB(), QWDSElemento, std::string());
  grade_->InvalidateRow(grade_->Row());
}

void QWComboBoxGrid::KeyDown(int& tecla, TShiftState shift) {
  if (!grade_) return;
  if (tecla == VK_RETURN && (shift & (ssShift | ssCtrl | ssAlt)) == ssCtrl) {
    DropDown();
    tecla = 0;
    return;
  }
  const bool listaAberta = view() && view()->isVisible();
  teclasComuns(*this, *grade_, tecla, shift, true, !listaAberta, true);
}

void QWComboBoxGrid::KeyPress(char& tecla) {
  if (estilo() == csDropDownList) {
    if (tecla == 27) DoEnter();
    return;
  }
  if (tecla == 13 || tecla == 10) {
    tecla = 0;
    return;
  }
  if (tecla == 27) {
    if (currentText().toStdString() != TextoEntrada && QWDS) {
      setEditText(QString::fromStdString(TextoEntrada));
      SemValidacao semValidacao(*QWDS);
      DoExit();
      DoEnter();
      lineEdit()->selectAll();
    }
    tecla = 0;
    return;
  }
  if (static_cast<unsigned char>(tecla) < 32) return;
  const bool digito = tecla >= '0' && tecla <= '9';
  bool aceito = true;
  const int t = TipoCampo;
  if (t == qwValor || t == qwValorDown || t == qwMoeda || t == qwMoedaSigned) {
    aceito = digito || tecla == ',' || tecla == '.' || (tecla == '-' && t == qwMoedaSigned);
    if (tecla == ',') tecla = '.';
  } else if (t == qwUF) {
    aceito = !digito;
  } else if (t != qwTexto && t != qwHiperTexto && t != qwCaractere && t != qwCRC) {
    aceito = digito;
  }
  if (!aceito) {
    Bip();
    tecla = 0;
  }
}

void QWComboBoxGrid::keyPressEvent(QKeyEvent* e) {
  char c = 0;
  if (!passarTecla(*e, &c)) return;
  // A character the key press changed (a comma made a point) is typed as changed.
  if (c != 0 && isEditable() && e->text() != QString(QChar(c)))
    lineEdit()->insert(QString(QChar(c)));
  else
    QComboBox::keyPressEvent(e);
}

void QWComboBoxGrid::showPopup() {
  if (redesdobrando_) {
    timer_->start();
    return;
  }
  if (estilo() == csDropDownList || !grade_) {
    QComboBox::showPopup();
    return;
  }
  QWGridEdit& g = *grade_;
  QWDataSource* ds = g.getQWDS();
  // The platform also drops the list down from a click: an error of the
  // list is shown here and ends the drop-down.
  protegido([&] {
    if (!ds || !ds->getTabela() || g.Col() >= QWGridEdit::MaxColunas) return;
    const int f = g.ColCampo[static_cast<std::size_t>(g.Col())];
    if (f >= 0 && f < QWGridEdit::MaxCampos && g.OnListaCampo[static_cast<std::size_t>(f)]) {
      g.OnListaCampo[static_cast<std::size_t>(f)]();
    } else if (f >= 0 && ds->getTabela()->CamposDef[f].getLKTabela()) {
      abrirListaLK();
    }
  });
  timer_->start();
}

void QWComboBoxGrid::abrirListaLK() {
  QWGridEdit& g = *grade_;
  QWDataSource& ds = *g.getQWDS();
  QWDefineCampos& campo = ds.getTabela()->CamposDef[g.ColCampo[static_cast<std::size_t>(g.Col())]];
  QWidget* dono = Dono() ? static_cast<QWidget*>(Dono()) : window();
  std::string texto;
  bool achouCampo = false;
  if (!::abrirListaLK(ds, campo, currentText().toStdString(), dono, MostrarLista, texto, achouCampo) || !achouCampo)
    return;
  setEditText(QString::fromStdString(texto));
  DoExit();
  show();
  setFocus(Qt::OtherFocusReason);
  DoEnter();
}

void QWComboBoxGrid::Timer1Timer() {
  QWidget* ativo = controleAtivo(*this);
  if (!ativo || !ativo->inherits("QWComboBoxGrid")) timer_->stop();
  if (view() && view()->isVisible() && estilo() == csDropDown) {
    // The native list never stays open over an editable cell.
    hidePopup();
    redesdobrando_ = true;
    showPopup();
    hidePopup();
    redesdobrando_ = false;
  }
}

// ---- QWMemoGrid ---------------------------------------------------------------------------------

QWMemoGrid::QWMemoGrid(QWFormulario* dono, QWGridEdit* grade) : QWMemo(dono, grade->parentWidget()), grade_(grade) {
  hide();
  usarMenuDaGrade(*this, [this] { return grade_; });
}

void QWMemoGrid::DoEnter() {
  if (!grade_) return QWMemo::DoEnter();
  plat::FlagRestore entrando(Entrando, true);
  QWMemo::DoEnter();
  grade_->InvalidateRow(grade_->Row());
}

void QWMemoGrid::DoExit() {
  if (!grade_) return QWMemo::DoExit();
  sairDoEditor(*this, *grade_, Saindo, Coluna, !grade_->MemoFixo(), false, [this] { QWMemo::DoExit(); });
}

void QWMemoGrid::Change() {
  QWMemo::Change();
  if (grade_ && !Entrando && !Atualizando) grade_->EdicaoAlterada = true;
}

void QWMemoGrid::KeyDown(int& tecla, TShiftState shift) {
  if (!grade_) return;
  teclasComuns(*this, *grade_, tecla, shift, true, true, true);
}

void QWMemoGrid::KeyPress(char& tecla) {
  if (grade_ && grade_->AutoSizeMemo && tecla == 27) {
    tecla = 0;
    return;
  }
  QWMemo::KeyPress(tecla);
}
