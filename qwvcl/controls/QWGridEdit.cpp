// The editable grid's component, binding, master/detail hooks, commands and
// popup menu. The column map and the painting are in QWGridEditPintura.cpp.
#include "qwvcl/controls/QWGridEdit.h"

#include <QAction>
#include <QFont>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <typeinfo>

#include "platform/base/Exception.h"
#include "platform/base/FlagRestore.h"
#include "qwvcl/controls/ApoioGrades.h"
#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/EAbort.h"
#include "qwvcl/controls/QWFormulario.h"
#include "qwvcl/controls/QWGridEditores.h"
#include "qwvcl/controls/TLista.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/recordengine/QWDefIndices.h"
#include "qwvcl/util/MiscelanMensagens.h"
#include "qwvcl/util/Utilqw.h"

using namespace qwvcl::teclas;

namespace {

// The texts of the popup's items, in their positions.
struct ItemMenu {
  const char* titulo;
  const char* nome;
};
// The position here is the item's number everywhere else: itemMenu(i), the comandos and atalhos
// tables in criarMenu and the fixed numbers in OnStateChangeGrid all count the same way, with the
// separator as 5. A new item in the middle shifts each of them.
const ItemMenu kItens[] = {
    {"&Incluir", "incluir1"},
    {"&Alterar", "alterar1"},
    {"&Eliminar", "eliminar1"},
    {"&Gravar", "gravar1"},
    {"Ca&ncelar", "cancelar1"},
    {"-", ""},
    {"E&xportar para Excel", "ExportaExcel1"},
    {"Lis&ta", "Listas1"},
    {"&Relat\u00f3rio", "Relatorio1"},
};

// Pads to two digits and adds the slash that joins the parts of a date: 3 gives "03/", 12 gives
// "12/".
std::string doisDigitos(int n) {
  std::string s = std::to_string(n);
  return (s.size() < 2 ? "0" + s : s) + "/";
}

}  // namespace

QWGridEdit::QWGridEdit(QWFormulario* dono, QWidget* pai)
    : TCustomGrid(paiPadrao(dono, pai)), QWVinculoControle(dono), fonteTitulo_(std::make_unique<QFont>()) {
  CampoEditavel.fill(true);
  SetDefaultRowHeight(17);
  SetRowCount(2);
  SetFixedCols(1);
  SetFixedRows(1);
  resize(150, 60);
  SetOptions((Options() & ~(goRangeSelect | goColMoving)) | goDrawFocusSelected | goColSizing | goThumbTracking);
  DefaultDrawing = false;
  larguraUltimoDesenho_ = width();
  fonteTitulo_->setFamily(QStringLiteral("Small Fonts"));
  fonteTitulo_->setPointSize(7);
  ColCampoLK.fill(-2);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    if (MenuGrid) MenuGrid->popup(mapToGlobal(p));
  });
  // The timer hangs on the owner form when there is one and on the grid otherwise. The destructor
  // deletes it in both cases, which also takes it off its parent's list of children.
  QObject* donoTimer = dono ? static_cast<QObject*>(dono) : static_cast<QObject*>(this);
  timerFechamento_ = new QTimer(donoTimer);
  timerFechamento_->setInterval(350);
  // An exception must not leave a slot into Qt's event loop, so the timer's work runs through
  // protegido, as the menu commands do.
  connect(timerFechamento_, &QTimer::timeout, this, [this] { TCustomGrid::protegido([this] { OnTimer2(); }); });
  // The horizontal bar brings the focus to the grid before it scrolls.
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
    if (!hasFocus() && !(formulario() && formulario()->DesignTime())) setFocus(Qt::OtherFocusReason);
  });
  // At design time no in-cell editors are created, so code that uses the three pointers has to
  // allow for null, as the destructor does.
  if (!dono || !dono->DesignTime()) {
    EditGrid = new QWEditGrid(dono, this);
    ComboGrid = new QWComboBoxGrid(dono, this);
    MemoGrid = new QWMemoGrid(dono, this);
    QFont fonte = MemoGrid->font();
    fonte.setPointSize(MemoFonteTamanho);
    MemoGrid->setFont(fonte);
  }
}

// The order matters: the editors are disconnected before they are deleted, and the hooks are
// removed before the data source is closed, so that nothing Close sets off can call back into a
// half-destroyed grid.
QWGridEdit::~QWGridEdit() {
  // The editors hear nothing more of the grid, whatever their focus does
  // while they go.
  if (EditGrid) EditGrid->Desligar();
  if (ComboGrid) ComboGrid->Desligar();
  if (MemoGrid) MemoGrid->Desligar();
  delete EditGrid;
  delete ComboGrid;
  delete MemoGrid;
  delete timerFechamento_;
  delete MenuGrid;
  // The data sources outlive the grid: nothing of theirs may call it any more.
  retirarGanchos();
  // A data source the grid showed is closed with it.
  if (comTabela()) {
    // A destructor is noexcept by default, so an error of Close that got out of here would end the
    // program.
    try {
      QWDS->Close();
    } catch (const std::exception&) {
      // Nothing to show from a destructor.
    }
  }
}

// Compares the exact dynamic type, so it is true for an object of any derived class. While
// QWGridEdit's own constructor or destructor runs, the dynamic type is still QWGridEdit and the
// answer is false.
bool QWGridEdit::ehDescendente() const { return typeid(*this) != typeid(QWGridEdit); }

QWDefineCampos& QWGridEdit::campo(int f) const { return QWDS->getTabela()->CamposDef[f]; }

// ---- Properties --------------------------------------------------------------------------------

void QWGridEdit::SetQWDS(QWDataSource* ds) {
  // The default column list is built for a different data source or when the list is empty.
  // Assigning the same source again keeps columns that were set by hand, and a source without a
  // table leaves the list untouched.
  if ((ds != QWDS || Colunas.empty()) && ds && ds->getTabela()) {
    Colunas.clear();
    QWDefCampos& campos = ds->getTabela()->CamposDef;
    for (int k = 0; k < campos.Count(); ++k)
      if (campos[k].getConsultaPermite() && campos[k].getConsulta()) Colunas.push_back(campos[k].getNome());
  }
  QWDS = ds;
  RecalculaColunas = true;
  Invalidate();
}

// Checks every name before it changes anything, so an unknown field leaves the old list in force.
// The map is then built at once, not at the next paint, so that too many columns raise the error
// here, where the old list can still be put back.
void QWGridEdit::SetColunas(const std::vector<std::string>& linhas) {
  if (!comTabela())
    throw plat::Exception("Falta infomar 'QWDataSource' e ou 'Tabela' em 'Colunas' de '" + nomeGrade() + "'");
  for (const std::string& linha : linhas) {
    bool mais = false;
    // The field name is the first part of the line; what follows it stays in Colunas as it was
    // given.
    const std::string nome = DesmStr(linha, 0, mais);
    if (QWDS->CodCampoTabela(nome) < 0)
      throw plat::Exception("Campo='" + nome + "' n\u00e3o encontrado em 'Colunas' de '" + nomeGrade() + "'");
  }
  const std::vector<std::string> antes = Colunas;
  Colunas = linhas;
  RecalculaColunas = true;
  try {
    AjustaColunas(0);
  } catch (...) {
    // Too many columns: the list stays as it was.
    Colunas = antes;
    RecalculaColunas = true;
    throw;
  }
  Invalidate();
}

void QWGridEdit::SetEdicao(bool ligado) {
  Edicao = ligado;
  // Applies the new permission to the menu and the form's tag at once. Before the first focus
  // there is no menu and the call does nothing; criarMenu then reads Edicao itself.
  if (QWDS) OnStateChangeGrid(QWDS, QWDS->estado());
}

// Accepts a code field (qwCodigo or qwCodigoLong) whose defined name is exactly the one given,
// whatever spelling the lookup itself tolerates. Without a table, or for an empty name, the value
// is stored unchecked.
void QWGridEdit::SetQWDSMasterCampo(const std::string& nome) {
  if (comTabela() && !nome.empty()) {
    const int f = QWDS->CodCampoTabela(nome);
    const bool tipoCerto =
        f >= 0 && (campo(f).getTipo() == qwCodigo || campo(f).getTipo() == qwCodigoLong) && campo(f).getNome() == nome;
    if (!tipoCerto)
      throw plat::Exception("QWDSMasterCampo='" + nome + "', n\u00e3o encontrado no QWGridEdit:'" + nomeGrade() +
                            "',Form:'" + nomeFormulario() + "'");
  }
  QWDSMasterCampo = nome;
}

// The index must consist of exactly the field in QWDSMasterCampo, so that property has to be set
// before this one; an index with further fields is refused. Without a table the name is stored
// unchecked.
void QWGridEdit::SetQWDSMasterIndice(const std::string& nome) {
  if (comTabela() && !nome.empty()) {
    QWDefIndices& indices = QWDS->getTabela()->IndicesDef;
    bool achou = false;
    for (int i = 0; i < indices.Count() && !achou; ++i)
      achou = indices[i].getNome() == nome && indices[i].getCampos() == QWDSMasterCampo;
    if (!achou)
      throw plat::Exception("QWDSMasterIndice='" + nome + "', n\u00e3o encontrado no QWGridEdit:'" + nomeGrade() +
                            "',Form:'" + nomeFormulario() + "'");
  }
  QWDSMasterIndice = nome;
}

void QWGridEdit::InvalidateRow(int r) {
  TCustomGrid::InvalidateRow(r);
  // The two cells right of the current column, which an editor wider than
  // its cell may have covered.
  for (int c = Col() + 1; c <= Col() + 2 && c < ColCount(); ++c) TCustomGrid::InvalidateCell(c, r);
}

void QWGridEdit::FechaDB() {
  if (!QWDS) return;
  QWDS->FecharArquivos();
  // The cached position goes with the files, so it is not taken as valid once they are open again.
  posicaoCache_ = -1;
  QWDS->fecharLinks();
}

// The owner form's Tag tells the state of the grid: -1 while a record is being inserted or edited
// or when the grid is not editable, 0 otherwise. See OnStateChangeGrid.
void QWGridEdit::definirTagDono(int tag) {
  if (formulario()) formulario()->Tag = tag;
}

// ---- Master/detail ------------------------------------------------------------------------------

void QWGridEdit::Loaded() {
  if (!QWDS) return;
  // The link needs both the master and the field that holds its number, so QWDS, QWDSMaster and
  // QWDSMasterCampo must be set before this runs. Otherwise the three detail hooks are cleared.
  if (QWDSMaster && !QWDSMasterCampo.empty()) {
    QWDS->ganchoAntesGravar = [this](QWDataSource* ds) { BeforePostMaster(ds); };
    QWDS->ganchoEstado = [this](QWDataSource* ds, Estados e) { OnStateChangeMaster(ds, e); };
    QWDS->ganchoDepoisExcluir = [this](QWDataSource* ds) { AfterDeleteMaster(ds); };
    ganchosDetalhe_ = true;
    instalarGanchosMestre();
  } else {
    QWDS->ganchoAntesGravar = nullptr;
    QWDS->ganchoEstado = nullptr;
    QWDS->ganchoDepoisExcluir = nullptr;
  }
}

// A data source has one slot per hook, so with several grids on one master the last to install
// wins. That is why the master handlers go through gradesDoMestre instead of acting on this grid
// alone.
void QWGridEdit::instalarGanchosMestre() {
  QWDSMaster->ganchoDepoisLer = [this](QWDataSource* ds) { AfterReadMasterOrg(ds); };
  QWDSMaster->ganchoEstado = [this](QWDataSource* ds, Estados e) { OnStateChangeMasterOrg(ds, e); };
  QWDSMaster->ganchoAntesCancelar = [this](QWDataSource* ds) { BeforeCancelMasterOrg(ds); };
  QWDSMaster->ganchoAntesGravar = [this](QWDataSource* ds) { BeforePostMasterOrg(ds); };
  QWDSMaster->ganchoDepoisGravar = [this](QWDataSource* ds) { AfterPostMasterOrg(ds); };
  ganchosMestre_ = true;
}

void QWGridEdit::retirarGanchos() {
  if (QWDS) {
    QWDS->ganchoEstadoGrade = nullptr;
    // Hooks are cleared only if this grid put them there, as the flag records; otherwise another
    // user's hooks would be lost.
    if (ganchosDetalhe_) {
      QWDS->ganchoAntesGravar = nullptr;
      QWDS->ganchoEstado = nullptr;
      QWDS->ganchoDepoisExcluir = nullptr;
    }
  }
  ganchosDetalhe_ = false;
  if (!QWDSMaster || !ganchosMestre_) return;
  // The flag stays true in grids whose hooks were overwritten by a later one. It therefore means
  // "has installed them once", which is what the loop below looks for when it picks a successor.
  ganchosMestre_ = false;
  QWDSMaster->ganchoDepoisLer = nullptr;
  QWDSMaster->ganchoEstado = nullptr;
  QWDSMaster->ganchoAntesCancelar = nullptr;
  QWDSMaster->ganchoAntesGravar = nullptr;
  QWDSMaster->ganchoDepoisGravar = nullptr;
  // Another grid of the same master that installed them takes them over.
  for (QWGridEdit* g : gradesDoMestre(QWDSMaster))
    if (g != this && g->ganchosMestre_) {
      g->instalarGanchosMestre();
      break;
    }
}

// The grids of the owner form bound to the given master, in the form's component order. A grid
// without a form knows only itself, so it neither reaches other grids nor finds a successor for
// its hooks.
std::vector<QWGridEdit*> QWGridEdit::gradesDoMestre(QWDataSource* mestre) const {
  std::vector<QWGridEdit*> grades;
  if (!formulario()) {
    if (QWDSMaster == mestre) grades.push_back(const_cast<QWGridEdit*>(this));
    return grades;
  }
  for (QWControle* c : formulario()->Components())
    if (c->Classe() == ClasseControle::QWGridEdit && c->QWDSMaster == mestre)
      if (auto* g = dynamic_cast<QWGridEdit*>(c)) grades.push_back(g);
  return grades;
}

// Limits the detail to the rows of one master, by a filter when there is no index and by a key
// range when there is. For master number 5 the filter reads field='5', and the range starts and
// ends at 5. Each way switches the other off first, so that a condition left from before does not
// narrow the view as well.
void QWGridEdit::selecionarLinhas(const std::string& valor) {
  if (QWDSMasterIndice.empty()) {
    QWDS->SetRange(false);
    QWDS->SetFiltroExpr(QWDSMasterCampo + "='" + valor + "'");
    QWDS->SetFiltrado(true);
  } else {
    QWDS->SetFiltrado(false);
    QWDS->SetRangeIndice(QWDSMasterIndice);
    QWDS->SetRangeStart(valor);
    QWDS->SetRangeEnd(valor);
    QWDS->SetRange(true);
  }
}

void QWGridEdit::BeforePostMaster(QWDataSource* ds) {
  // PosReg counts from zero and the stored link from one: the master at position 4 is stored as 5.
  // This leaves 0 free to mean "no master", the value the handlers below select to empty a grid.
  // AfterReadMasterOrg must use the same +1.
  ds->SV(QWDSMasterCampo, 0, QWVariant(static_cast<int64_t>(QWDSMaster->PosReg()) + 1));
}

// Starting to insert or edit a detail row puts the master into edit too. While the master itself
// is still being inserted the exception refuses the detail, since it would have no saved master
// record to point at.
void QWGridEdit::OnStateChangeMaster(QWDataSource*, Estados estado) {
  if (estado != qwInsert && estado != qwEdit) return;
  if (QWDSMaster->estado() == qwInsert) throw plat::Exception("Registro Mestre j\u00e1 deve estar incluido.");
  // Marks that this Edit was started by the detail; the mark lasts until the handler is left, by
  // an exception too.
  plat::FlagRestore editando(editandoMestre_, true);
  QWDSMaster->Edit();
  InvalidateRow(Row());
}

// Deleting a detail row puts the master into edit, as inserting or changing one does.
void QWGridEdit::AfterDeleteMaster(QWDataSource*) { QWDSMaster->Edit(); }

void QWGridEdit::AfterReadMasterOrg(QWDataSource* mestre) {
  for (QWGridEdit* g : gradesDoMestre(mestre)) {
    // A grid whose row is being edited keeps its selection and is not refreshed. This matters
    // because editing a detail row itself puts the master into edit.
    if (g->IgnorarMestre || !g->QWDS || g->QWDS->estado() == qwEdit) continue;
    if (mestre->CountReg() != 0 && mestre->estado() != qwInsert) {
      g->setEnabled(true);
      g->Color = cores::clWindow;
      g->selecionarLinhas(std::to_string(static_cast<int64_t>(mestre->PosReg()) + 1));
      g->QWDS->Refresh(true);
    } else {
      g->setEnabled(false);
      g->Color = vg.CorDesabilitado;
      // With an empty view or a master being inserted there are no rows to show. Number 0 matches
      // none of the links BeforePostMaster writes, which start at 1.
      g->selecionarLinhas("0");
      g->QWDS->First();
    }
    g->Invalidate();
  }
}

// In browse and edit the grids are only enabled again; choosing their rows is left to
// AfterReadMasterOrg. In the remaining states they are disabled and emptied. Deletion changes
// nothing here.
void QWGridEdit::OnStateChangeMasterOrg(QWDataSource* mestre, Estados estado) {
  if (estado == qwDelete) return;
  for (QWGridEdit* g : gradesDoMestre(mestre)) {
    if (estado == qwBrowse || estado == qwEdit) {
      g->setEnabled(true);
      g->Color = cores::clWindow;
      continue;
    }
    g->setEnabled(false);
    g->Color = vg.CorDesabilitado;
    // A grid that ignores the master keeps its rows when the master closes, though it is still
    // disabled.
    if (estado == qwInactive && g->IgnorarMestre) continue;
    if (!g->QWDS) continue;
    g->selecionarLinhas("0");
    g->QWDS->First();
    g->Invalidate();
  }
}

// The master may not be cancelled while a row of any of its grids is being inserted or edited. The
// exception is what stops the operation; the beep is the notice given here.
void QWGridEdit::BeforeCancelMasterOrg(QWDataSource* mestre) {
  for (QWGridEdit* g : gradesDoMestre(mestre))
    if (g->QWDS && g->QWDS->estado() != qwBrowse && g->QWDS->estado() != qwInactive) {
      Bip();
      throw EAbort();
    }
}

// A new master needs no check of the grids, since OnStateChangeMaster refuses to start a detail
// row before it is saved. The fact is noted now because the insert state can no longer be read
// once the record is posted. For an existing master the rule for cancelling applies.
void QWGridEdit::BeforePostMasterOrg(QWDataSource* mestre) {
  if (mestre->estado() == qwInsert) {
    mestreInserido_ = true;
    return;
  }
  BeforeCancelMasterOrg(mestre);
}

void QWGridEdit::AfterPostMasterOrg(QWDataSource* mestre) {
  if (!mestreInserido_) return;
  // Lowered before the work below, so that an error there does not make the next ordinary post
  // look like an insertion.
  mestreInserido_ = false;
  QWGridEdit* escolhida = nullptr;
  for (QWGridEdit* g : gradesDoMestre(mestre))
    if (!escolhida || g->TabOrder < escolhida->TabOrder) escolhida = g;
  if (!escolhida || !escolhida->QWDS) return;
  QWDataSource::SetFoco(*escolhida);
  escolhida->InsereNoFim = true;
  escolhida->SetCol(1);
  // The master is read again before the insertion starts, because the grids were emptied with
  // number 0 while it was being inserted and have to be tied to its new number first.
  mestre->Refresh(false);
  escolhida->QWDS->Insert();
}

// ---- Commands -----------------------------------------------------------------------------------

int QWGridEdit::numeroSessao() const {
  // The number the desktop programs lock for the same table object.
  return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(QWDS->getTabela())));
}

void QWGridEdit::EventoInclui() {
  if (!QWDS || QWDS->estado() != qwBrowse || !Edicao) return;
  if (!AutoSizeMemo) {
    QWDS->Insert();
    return;
  }
  // With AutoSizeMemo the insertion goes through the keyboard path: the view moves to its last
  // record and KeyDown handles a Down key as if the user had pressed it there.
  QWDS->Last();
  int tecla = VK_DOWN;
  KeyDown(tecla, TShiftState{});
}

void QWGridEdit::EventoAltera() {
  if (!QWDS || QWDS->estado() != qwBrowse || !Edicao) return;
  // LinhaEditavel is optional and indexed by grid row, where 0 is the title, so it must reach the
  // current row. A null pointer sets no limit; a 0 entry locks the row.
  if (LinhaEditavel && LinhaEditavel[Row()] == 0) return;
  QWDS->Edit();
  InvalidateCell(Col(), Row());
}

void QWGridEdit::EventoElimina() {
  if (!comTabela() || !Edicao || QWDS->estado() != qwBrowse || QWDS->CountReg() == 0) return;
  plat::FlagRestore eliminando(eliminando_, true);
  // The number comes from the table object's address and is taken once, so that the session is
  // closed under the number it was opened with.
  const int sessao = numeroSessao();
  vg.IniciaSessaoBD(sessao, QWDS->getTabela()->NomeOpcao);
  try {
    QWDS->SetGravaLog(true);
    QWDS->Delete(MensagemDelete);
  } catch (...) {
    QWDS->SetGravaLog(false);
    vg.FinalizaSessaoBD(sessao);
    throw;
  }
  QWDS->SetGravaLog(false);
  vg.FinalizaSessaoBD(sessao);
}

// Posts the record inside a database session with the log on. The files are closed before the
// session begins. The session is opened outside the try, so a failure to open it leaves nothing to
// undo, while fim runs after success and failure alike.
void QWGridEdit::EventoGrava() {
  if (!QWDS || (QWDS->estado() != qwEdit && QWDS->estado() != qwInsert)) return;
  FechaDB();
  const int sessao = numeroSessao();
  vg.IniciaSessaoBD(sessao, QWDS->getTabela()->NomeOpcao);
  auto fim = [&] {
    QWDS->SetGravaLog(false);
    Invalidate();
    vg.FinalizaSessaoBD(sessao);
  };
  try {
    QWDS->SetGravaLog(true);
    QWDS->Post();
  } catch (...) {
    fim();
    throw;
  }
  fim();
}

void QWGridEdit::EventoCancela() {
  if (QWDS && (QWDS->estado() == qwEdit || QWDS->estado() == qwInsert)) QWDS->Cancel();
}

void QWGridEdit::EventoExportaExcel() {
  if (!comTabela()) throw plat::Exception("Falta infomar 'QWDataSource' e ou 'Tabela' em '" + nomeGrade() + "'.");
  if (QWDS->estado() != qwBrowse)
    throw plat::Exception(
        "Para uso desta op\u00e7\u00e3o nenhum registro pode estar em estado de inser\u00e7\u00e3o ou "
        "edi\u00e7\u00e3o.");
  if (QWDS->CountReg() == 0) throw plat::Exception("N\u00e3o h\u00e1 registros para exporta\u00e7\u00e3o.");
  if (Colunas.empty()) throw plat::Exception("Nenhuma coluna informada em '" + nomeGrade() + "'.");
  // The exporter cuts the lines down to their names: a copy keeps the
  // grid's widths.
  qwvcl::grades::exportarVista(*QWDS, Colunas);
}

// Shows the view in a modal list that works on its own copy of the data source, so moving about in
// the list does not move the grid.
void QWGridEdit::EventoLista() {
  if (!comTabela()) throw plat::Exception("Falta informar QWDS ou Tabela para " + nomeGrade() + ".");
  QWTable* tabela = QWDS->getTabela();
  auto lista = std::make_unique<TLista>(this);
  std::string titulo = "Lista: " + tabela->NomeOpcao + " ";
  // Parts that are zero are left out: day 0, month 3 and year 2024 give "03/2024", and year 2024
  // alone gives "2024".
  if (QWDS->getDiaNomeArq() != 0) titulo += doisDigitos(QWDS->getDiaNomeArq());
  if (QWDS->getMesNomeArq() != 0) titulo += doisDigitos(QWDS->getMesNomeArq());
  if (QWDS->getAnoNomeArq() != 0) titulo += std::to_string(QWDS->getAnoNomeArq());
  lista->setWindowTitle(QString::fromStdString(titulo));
  // A reference into the list's own data source, valid until lista.reset() below.
  QWDataSource& ds = lista->QWDS;
  qwvcl::grades::abrirCopiaDaVista(*QWDS, ds, tabela->getIndiceConsulta(), true);
  ds.SetOpcoesPorTexto(true);
  ds.SetDestaqueExpr(QWDS->GetDestaqueExpr());
  ds.SetDestacado(QWDS->GetDestacado());
  ds.First();
  QWGrid* grade = lista->QWGrid1;
  // One row for the title plus one per record, and at least 2 so that a data row exists below the
  // title: 0 records give 2, 10 give 11.
  grade->SetRowCount(std::max<int64_t>(ds.CountReg() + 1, 2));
  grade->AjustaColunas(0);
  grade->SetRow(1);
  grade->PermiteExcel = true;
  grade->OnDblClick = nullptr;
  lista->BitBtn(4)->setEnabled(false);
  lista->exec();
  // The list and its copy of the view are destroyed before the grid is asked to repaint.
  lista.reset();
  update();
}

void QWGridEdit::EventoRelatorio() {
  if (!comTabela()) throw plat::Exception("Falta infomar 'QWDataSource' e ou 'Tabela' em '" + nomeGrade() + "'.");
  if (QWDS->estado() != qwBrowse)
    throw plat::Exception("Para uso desta op\u00e7\u00e3o estado do grid deve ser qwBrowse.");
  if (QWDS->CountReg() == 0) throw plat::Exception("N\u00e3o h\u00e1 registros para relat\u00f3rio.");
  // The handler receives the grid's own data source, not a copy, so a filter or position it
  // changes is also changed for the grid. Without a handler the command does nothing.
  if (vg.OnRelatorio) vg.OnRelatorio(QWDS);
}

// ---- Menu and hint ------------------------------------------------------------------------------

QAction* QWGridEdit::itemMenu(int i) const { return MenuGrid->actions().at(i); }

// Builds the popup once, at the first focus. It needs a data source with a table, which DoEnter
// checks, because the delete item depends on the table's Exclusao.
void QWGridEdit::criarMenu() {
  // Owned by the owner form, like the editors that use it as theirs.
  QWidget* donoMenu = formulario() ? static_cast<QWidget*>(formulario()) : static_cast<QWidget*>(this);
  MenuGrid = new QMenu(donoMenu);
  const std::function<void()> comandos[] = {
      [this] { EventoInclui(); },       [this] { EventoAltera(); },  [this] { EventoElimina(); },
      [this] { EventoGrava(); },        [this] { EventoCancela(); }, nullptr,
      [this] { EventoExportaExcel(); }, [this] { EventoLista(); },   [this] { EventoRelatorio(); }};
  // Save and cancel start without a shortcut; OnStateChangeGrid gives them Ctrl+G and Ctrl+N while
  // a record is being inserted or edited and takes them away afterwards.
  const QKeySequence atalhos[] = {QKeySequence(Qt::CTRL | Qt::Key_I),
                                  QKeySequence(Qt::CTRL | Qt::Key_H),
                                  QKeySequence(Qt::CTRL | Qt::Key_E),
                                  QKeySequence(),
                                  QKeySequence(),
                                  QKeySequence(),
                                  QKeySequence(Qt::CTRL | Qt::Key_X),
                                  QKeySequence(Qt::CTRL | Qt::Key_M),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)};
  for (int i = 0; i < 9; ++i) {
    QAction* a;
    if (i == 5) {
      // The separator is an action too and fills position 5, which keeps the numbers of the items
      // after it in step with kItens.
      a = MenuGrid->addSeparator();
    } else {
      a = MenuGrid->addAction(QString::fromUtf8(kItens[i].titulo));
      a->setObjectName(QString::fromUtf8(kItens[i].nome));
      a->setShortcut(atalhos[i]);
      // Limited to the widget that has the focus, so that several grids on one form can use the
      // same keys without ambiguity.
      a->setShortcutContext(Qt::WidgetShortcut);
      auto comando = comandos[i];
      connect(a, &QAction::triggered, this, [comando] { TCustomGrid::protegido(comando); });
      addAction(a);  // the shortcuts work while the grid has the focus
    }
  }
  const bool exclusao = QWDS->getTabela()->Exclusao;
  for (int i = 0; i < 3; ++i) itemMenu(i)->setVisible(Edicao && (i != 2 || exclusao));
  for (int i = 3; i <= 7; ++i) itemMenu(i)->setVisible(false);
  if (PermiteExcel || PermiteLista) {
    itemMenu(5)->setVisible(true);
    itemMenu(8)->setVisible(true);
  } else {
    itemMenu(8)->setVisible(false);
  }
  if (PermiteExcel) itemMenu(6)->setVisible(true);
  if (PermiteLista) itemMenu(7)->setVisible(true);
}

// Matches the menu and the form's tag to the state of the data source. Called by the hook, on
// entering the grid and by SetEdicao; before the menu exists it returns without touching the tag.
void QWGridEdit::OnStateChangeGrid(QWDataSource* ds, Estados estado) {
  if (!MenuGrid) return;
  const bool exclusao = ds->getTabela() && ds->getTabela()->Exclusao;
  if (Edicao) {
    definirTagDono(0);
    if (estado == qwInsert || estado == qwEdit) {
      definirTagDono(-1);
      for (int i = 0; i < 3; ++i) itemMenu(i)->setVisible(false);
      itemMenu(3)->setVisible(true);
      itemMenu(3)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
      itemMenu(4)->setVisible(true);
      itemMenu(4)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    } else if (estado == qwBrowse) {
      itemMenu(0)->setVisible(true);
      itemMenu(1)->setVisible(true);
      itemMenu(2)->setVisible(exclusao);
      for (int i = 3; i <= 4; ++i) {
        itemMenu(i)->setVisible(false);
        itemMenu(i)->setShortcut(QKeySequence());
      }
    }
  } else {
    definirTagDono(-1);
    for (int i = 0; i <= 4; ++i) itemMenu(i)->setVisible(false);
    itemMenu(3)->setShortcut(QKeySequence());
    itemMenu(4)->setShortcut(QKeySequence());
  }
  // Export, list and report are offered in browse only; the export and report commands refuse
  // other states themselves.
  const bool navegando = estado == qwBrowse;
  const bool visiveis[] = {navegando && (PermiteExcel || PermiteLista), navegando && PermiteExcel,
                           navegando && PermiteLista, navegando && (PermiteExcel || PermiteLista)};
  itemMenu(5)->setVisible(visiveis[0]);
  const QKeySequence atalhos[] = {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_M),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)};
  // Item i reads visiveis[i - 5], where entry 0 is the separator, and atalhos[i - 6], which has no
  // entry for it: item 8 uses visiveis[3] and atalhos[2]. A hidden item loses its shortcut too.
  for (int i = 6; i <= 8; ++i) {
    itemMenu(i)->setVisible(visiveis[i - 5]);
    itemMenu(i)->setShortcut(visiveis[i - 5] ? atalhos[i - 6] : QKeySequence());
  }
}

void QWGridEdit::atualizarDica() {
  if (Edicao) {
    // In an editable grid a hint already set is kept; in a read-only grid the text is replaced at
    // each call.
    if (toolTip().isEmpty())
      setToolTip(QString::fromUtf8(PermiteZebras ? "'Ctrl+' I=Incluir H=Alterar G=Gravar N=Cancelar E=Eliminar "
                                                   "K=Zebras M=Lista X=Excel R=Relat\u00f3rio"
                                                 : "'Ctrl+' I=Incluir H=Alterar G=Gravar N=Cancelar E=Eliminar "
                                                   "M=Lista X=Excel R=Relat\u00f3rio"));
  } else {
    setToolTip(QString::fromUtf8(PermiteZebras ? "'Ctrl+' K=Zebras M=Lista X=Excel R=Relat\u00f3rio"
                                               : "'Ctrl+'M=Lista X=Excel R=Relat\u00f3rio"));
  }
}

// ---- Focus and timers ---------------------------------------------------------------------------

void QWGridEdit::DoEnter() {
  if (comTabela() && !MenuGrid) criarMenu();
  if (MenuGrid && QWDS) {
    // Installed at each entry because the data source holds one such hook: with several grids on
    // it, the one entered last follows the state. The call after it catches up with changes made
    // while another grid had the hook.
    QWDS->ganchoEstadoGrade = [this](QWDataSource* ds, Estados e) { OnStateChangeGrid(ds, e); };
    OnStateChangeGrid(QWDS, QWDS->estado());
  }
  if (parentWidget()) {
    // The search box and its timer live from this entry to DoExit, which destroys both.
    caixaBusca_ = qwvcl::grades::novaCaixaBusca(parentWidget());
  }
  timerBusca_ = std::make_unique<QTimer>();
  timerBusca_->setInterval(650);
  connect(timerBusca_.get(), &QTimer::timeout, this, [this] { TCustomGrid::protegido([this] { OnTimer1(); }); });
  if (QWDS) QWDS->SetCongelarEmEdicao(true);
  BuscaTexto.fill(0);
  ContadorBusca = 0;
  buscaPendente_ = movendo_ = false;
}

void QWGridEdit::DoExit() {
  QWControle* ativo = formulario() ? formulario()->ActiveControl() : nullptr;
  // Moving into an in-cell editor keeps the row being edited.
  const QObject* objeto = dynamic_cast<const QObject*>(ativo);
  // The editors are recognised by class name through Qt's meta-object, so renaming one of these
  // classes without changing the text here would make a move into that editor save the row.
  const bool paraEditor = objeto && (objeto->inherits("QWEditGrid") || objeto->inherits("QWComboBoxGrid") ||
                                     objeto->inherits("QWMemoGrid"));
  // Leaving for another control of the form saves the pending row. When the form has no active
  // control the row stays as it is, still being edited.
  if (QWDS && Edicao && (QWDS->estado() == qwEdit || QWDS->estado() == qwInsert) && ativo && !paraEditor) {
    try {
      EventoGrava();
      SetCol(FixedCols());
    } catch (const std::exception& e) {
      // A row that cannot be saved keeps the user in the grid: the focus comes back and the error
      // goes on to the caller with its text.
      setFocus(Qt::OtherFocusReason);
      throw plat::Exception(e.what());
    }
  }
  if (ativo && !paraEditor) SetCol(FixedCols());
  caixaBusca_.reset();
  timerBusca_.reset();
}

// Ends the search on the first tick that finds no new mark. With ticks every 650 ms, a mark set at
// 100 ms is cleared at 650 and the search ends at 1300, so the text lasts between 650 and 1300 ms
// after the last mark.
void QWGridEdit::OnTimer1() {
  if (buscaPendente_) {
    buscaPendente_ = false;
    return;
  }
  if (timerBusca_) timerBusca_->stop();
  qwvcl::grades::encerrarBusca(BuscaTexto, ContadorBusca, caixaBusca_.get());
}

void QWGridEdit::OnTimer2() {
  // The files are not closed under a paint in progress. The timer is left running, so the attempt
  // is repeated 350 ms later.
  if (desenhando_) return;
  timerFechamento_->stop();
  FechaDB();
}
