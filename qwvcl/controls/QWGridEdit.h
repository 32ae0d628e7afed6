#pragma once
// The library's editable grid: one row per record of a data source's view
// under a title row and an indicator column, one column per element of each
// field named in Colunas and one per return field of a field's lookup link.
// Records are inserted, changed, saved, cancelled and deleted through the
// data source (the commands Evento*, the popup MenuGrid and its Ctrl keys);
// while a row is inserted or edited an in-cell editor lies over the current
// cell. The grid can be the detail of a master data source: it then shows
// the master record's rows only, writes the link into new rows, puts the
// master into editing when a row changes and refuses the master's save or
// cancel while a row is edited.
//
// Painting reads the record of each row from the data file (one read per
// row, kept in a per-position cache) and puts the data source's position,
// record number and buffer back after every row, so the record being edited
// is never disturbed; the files are closed 350 ms after the painting ends.
// The paint also lays out the row of a new record, hides the editors when
// the data source is back to browsing and notices a changed index, filter or
// highlight.
//
// Binding: the grid is a control of its owner form (QWFormulario), of kind
// ClasseControle::QWGridEdit; the data source realigns its row count and row
// (Atualiza_Componentes) with `ocupado` set (Sincronizando). The master
// hooks are installed by Loaded(), which the code that builds the form calls
// once the properties are set.
//
// Errors of the engine while a row is read come out of the paint (the Qt
// handlers show them); the commands and setters raise theirs. GUI thread only.
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qwvcl/controls/QWGrid.h"
#include "qwvcl/controls/QWVinculoControle.h"
#include "qwvcl/controls/TCustomGrid.h"
#include "qwvcl/recordengine/QWDataSource.h"

class QFont;
class QImage;
class QLineEdit;
class QMenu;
class QWFormulario;
class QWEditGrid;
class QWComboBoxGrid;
class QWMemoGrid;

// A handler that may change the item list of the option combo box.
using qwGetComboGItems = std::function<void(std::vector<std::string>& ItemsComboG)>;

class QWGridEdit : public TCustomGrid, public QWVinculoControle {
  Q_OBJECT

 public:
  static constexpr int MaxColunas = 250;
  static constexpr int MaxCampos = 250;
  static constexpr uint32_t semCor = 0xFFFFFFFFu;     // -1: a colour left to the grid
  static constexpr uint32_t corFigura = 0xFFFFFFFEu;  // -2: draw FiguraCelula

  // dono: the owner form (the registry the data sources walk; also the
  // owner of the closing timer, the menu and the editors); pai: the Qt
  // parent, the form when null.
  explicit QWGridEdit(QWFormulario* dono, QWidget* pai = nullptr);
  ~QWGridEdit() override;

  ClasseControle Classe() const override { return ClasseControle::QWGridEdit; }

  // ---- Published properties ----
  QWDataSource* getQWDS() const { return QWDS; }
  // A different data source (or an empty Colunas) with a table refills
  // Colunas with the fields marked for lists (Consulta and ConsultaPermite).
  void SetQWDS(QWDataSource* ds);
  const std::vector<std::string>& getColunas() const { return Colunas; }
  // Every line's first ";"-part must name a field of the table: "Campo='X'
  // não encontrado em 'Colunas' de '<grid>'", nothing changed.
  void SetColunas(const std::vector<std::string>& linhas);
  bool MensagemDelete = true;
  bool getEdicao() const { return Edicao; }
  void SetEdicao(bool ligado);
  bool KeyBusca = true;
  bool KeyBuscaVisual = false;
  bool PermiteExcel = true;
  bool AutoSizeMemo = false;
  int32_t MemoFonteTamanho = 8;
  qwGetComboGItems OnGetComboGItems, OnPostComboGItems;
  bool PermiteLista = true;
  bool ResolucaoWidth = true, ResolucaoHeight = true;  // stored only
  const std::string& getQWDSMasterCampo() const { return QWDSMasterCampo; }
  // A non-empty name must be a qwCodigo or qwCodigoLong field of the table.
  void SetQWDSMasterCampo(const std::string& nome);
  const std::string& getQWDSMasterIndice() const { return QWDSMasterIndice; }
  // A non-empty name must be an index whose Campos is QWDSMasterCampo.
  void SetQWDSMasterIndice(const std::string& nome);
  int TabOrder = 0;
  qwDrawGridCell OnDrawGridCell;

  // End of the form's construction: installs the master/detail hooks.
  void Loaded();

  // ---- Commands (menu and Ctrl keys) ----
  void EventoInclui();
  void EventoAltera();
  void EventoElimina();
  void EventoGrava();
  void EventoCancela();
  void EventoExportaExcel();
  void EventoLista();
  void EventoRelatorio();

  // Closes the data source's files and lookup links and forgets the cached
  // record.
  void FechaDB();
  QRect CellRectA(int c, int r) const { return CellRect(c, r); }
  // QWControle's grid side (the data source's realignment).
  void SetRowCount(int n) override { TCustomGrid::SetRowCount(n); }
  void SetRow(int r) override { TCustomGrid::SetRow(r); }
  void InvalidateRow(int r) override;
  void InvalidateCell(int c, int r) override { TCustomGrid::InvalidateCell(c, r); }
  void Invalidate() override { TCustomGrid::Invalidate(); }
  bool Sincronizando() const { return ocupado; }

  // Builds the column map when needed; the title of column c.
  std::string AjustaColunas(int c);

  // The column and row moves the keys and the in-cell editors use. Each
  // sets Col or Row, which asks SelectCell; a refused cell leaves the cursor.
  // SomaCol(true): the first editable column from the current one rightwards
  // (else the right-most to its left) becomes current; false when no column
  // is editable. SomaCol(false): the next column right that takes the
  // cursor; true when none did. DiminuiCol, SomaLin, DiminuiLin: the same
  // leftwards, downwards and upwards (the current cell first with the flag);
  // true when the cursor did not move.
  bool SomaCol(bool incluirAtual);
  bool DiminuiCol(bool incluirAtual);
  bool SomaLin(bool incluirAtual);
  bool DiminuiLin(bool incluirAtual);
  // In browse, positions the data source on row r; while a row is inserted
  // or edited, lays the in-cell editor of column c's field over the cell,
  // binds it, enters it, gives it the focus and hands it the pending
  // character. Called by the paint of the selected cell.
  void SelecionaEdit(int c, int r);
  // Whether column c may be edited in the current state (no auto-increment,
  // no lookup return column, CampoEditavel, Alteracao unless inserting).
  bool ColunaEditavel(int c) const;
  void WMVScroll(int codigo, int posicao) override;

  void OnTimer1();  // the search timer
  void OnTimer2();  // the closing timer
  QTimer* TimerBusca() const { return timerBusca_.get(); }
  QTimer* TimerFechamento() const { return timerFechamento_.data(); }
  QLineEdit* CaixaBusca() const { return caixaBusca_.get(); }
  int LinhaInsercao() const { return linhaInsercao_; }
  bool InsercaoDesenhada() const { return insercaoDesenhada_; }
  bool VistaMudou() const { return vistaMudou_; }

  // ---- Public members ----
  std::array<int16_t, MaxColunas> ColCampo{}, ColElemento{};
  std::array<uint8_t, MaxColunas> ColNumerica{}, ColLK{};
  std::array<int16_t, MaxColunas> ColCampoLK{}, ColLinha{};
  std::array<uint8_t, MaxColunas> ColElementoSeguinte{};
  std::array<bool, MaxCampos> CampoEditavel;
  std::array<std::function<void()>, MaxCampos> OnListaCampo;
  const int16_t* LinhaEditavel = nullptr;  // per grid row; not owned
  std::string UltimoIndice = "-1", UltimoFiltro = "-1", UltimoDestaque = "-1";
  bool RecalculaColunas = true;
  bool SetaContinuaEdicao = false;
  bool EdicaoDireta = false;
  bool PermiteZebras = true;
  bool Zebras = false;
  std::array<char16_t, 100> BuscaTexto{};
  uint16_t ContadorBusca = 0;
  bool EdicaoAlterada = false;
  bool InsereNoFim = false;
  bool IgnorarMestre = false;
  int32_t ItemComboLembrado = 0;
  bool ItensComboTrocados = false;
  QMenu* MenuGrid = nullptr;  // made at the first focus entry
  QRect RetanguloMemo;        // a right edge of 0: no fixed memo
  // The memo editor has its fixed place: RetanguloMemo's right edge (its
  // left plus its width, so an empty rectangle has none) is not 0.
  bool MemoFixo() const { return RetanguloMemo.x() + RetanguloMemo.width() != 0; }
  // The in-cell editors, made with the grid outside design time (Qt classes
  // of these names, which is how leaving the grid for one of them is told
  // apart); hidden between edits.
  QWEditGrid* EditGrid = nullptr;
  QWComboBoxGrid* ComboGrid = nullptr;
  QWMemoGrid* MemoGrid = nullptr;
  const QImage* FiguraCelula = nullptr;  // not owned
  const QImage* FiguraCelulaSelecionada = nullptr;

  // The pending character a browse key hands to the next editor (-1: none).
  int32_t CaracterPendente = -1;

 protected:
  void DrawCell(QPainter& canvas, int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override;
  bool SelectCell(int c, int r) override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void KeyUp(int& Key, TShiftState Shift) override;
  void KeyPress(char16_t& Key) override;
  void MouseDown(Qt::MouseButton botao, TShiftState Shift, int X, int Y) override;
  void DoEnter() override;
  void DoExit() override;
  void ColWidthsChanged() override;
  void paintEvent(QPaintEvent* e) override;
  void WriteText(QPainter& canvas, const QRect& celula, int DX, int DY, const std::string& texto, bool direita,
                 const QRect& recorte, int c, int r);

  // The in-cell editors' side of the painting: hide them once the data
  // source is back to browsing (the focus goes to the grid first).
  void EsconderEditores();
  // The memo editor fixed at RetanguloMemo: placed, bound to the table's
  // memo field and shown by the first paint (at `celula` with AutoSizeMemo);
  // refreshed from the current record at every browse paint.
  void PrepararMemoFixo(const QRect& celula);
  void AtualizarMemoFixo();

  // QWVinculoControle: the grid binds no single field.
  QWidget& widget() override { return *this; }
  const QWidget& widget() const override { return *this; }
  bool ehDescendente() const override;
  const char* NomeClasse() const override { return "QWGridEdit"; }
  bool aceitaCampo(const QWDefineCampos&) const override { return true; }

 private:
  bool comTabela() const { return QWDS && QWDS->getTabela(); }
  QWDefineCampos& campo(int f) const;
  std::string nomeGrade() const { return objectName().toStdString(); }
  QWFormulario* formulario() const { return Dono(); }
  void definirTagDono(int tag);
  // The grids of the owner form whose master is `mestre`, in component order.
  std::vector<QWGridEdit*> gradesDoMestre(QWDataSource* mestre) const;
  void selecionarLinhas(const std::string& valor);
  // The master hooks point at this grid; retirarGanchos takes every hook of
  // this grid out of the data sources, handing the master's to another grid
  // of the same master.
  void instalarGanchosMestre();
  void retirarGanchos();
  // The save session around a post or delete: the table definition's
  // address as 32 bits.
  int numeroSessao() const;

  // Master/detail hooks.
  void BeforePostMaster(QWDataSource* ds);
  void OnStateChangeMaster(QWDataSource* ds, Estados estado);
  void AfterDeleteMaster(QWDataSource* ds);
  void AfterReadMasterOrg(QWDataSource* ds);
  void OnStateChangeMasterOrg(QWDataSource* ds, Estados estado);
  void BeforeCancelMasterOrg(QWDataSource* ds);
  void BeforePostMasterOrg(QWDataSource* ds);
  void AfterPostMasterOrg(QWDataSource* ds);
  void OnStateChangeGrid(QWDataSource* ds, Estados estado);
  void criarMenu();
  QAction* itemMenu(int i) const;
  void atualizarDica();
  void verificarComando(const char* semRegistros);

  // Painting (QWGridEditPintura.cpp).
  bool prologoDesenho(const QRect& rect);  // false: the paint ends
  void desenharInsercao(const QRect& rect);
  // Reads row r's record (mapped position `posicao`) for its text; the
  // position, number and buffer are put back afterwards.
  std::string textoCelula(int c, int r, bool lerRegistro, bool& destacado);
  std::string textoDoBuffer(int c, int r);
  void ajustarAltura();
  // Keys (QWGridEditTeclado.cpp).
  bool linhaPermitida(int r) const { return !LinhaEditavel || LinhaEditavel[r] != 0; }
  void buscar();
  void moverLinhaPorRolagem(int r);
  template <class E>
  void posicionarEditor(E& editor, int c, int r, int altura);
  // The editors are shown, hidden, focused and refreshed after the paint
  // that asked for it: widgets that change inside a paint would paint into
  // it. `acao` is one of the Acao* bits.
  enum : unsigned { AcaoEsconder = 1, AcaoColocar = 2, AcaoPrepararMemo = 4, AcaoAtualizarMemo = 8 };
  void depoisDoDesenho(unsigned acao);
  void executarAcoesPendentes();
  void colocarEditor(int c, int r);
  void desenharFixa(QPainter& canvas, int c, int r, const QRect& rect, std::string texto);
  void mostrarNumeroRegistro();

  std::string QWDSMasterCampo, QWDSMasterIndice;
  bool Edicao = true;
  std::vector<std::string> Colunas;
  int larguraUltimoDesenho_ = 0;
  int alturaLembrada_ = -1;
  bool movendo_ = false, buscaPendente_ = false;
  std::unique_ptr<QTimer> timerBusca_;
  QPointer<QTimer> timerFechamento_;  // a child of the owner form
  std::unique_ptr<QLineEdit> caixaBusca_;
  bool insercaoDesenhada_ = false, desenhandoInsercao_ = false;
  int linhaInsercao_ = 0;
  bool desenhando_ = false, primeiraVerificacaoVista_ = true, mestreInserido_ = false, mapaMontado_ = false;
  int linhasDesejadas_ = 0;
  int posicaoCache_ = -1;
  QWDataSource::LeituraGuardada cache_;
  bool cacheDestacado_ = false;
  uint32_t CorFundo_ = semCor, CorTexto_ = semCor;
  bool AplicarCoresSelecao_ = false;
  bool eliminando_ = false, editandoMestre_ = false;
  std::unique_ptr<QFont> fonteTitulo_;
  bool vistaMudou_ = false;
  bool ganchosDetalhe_ = false, ganchosMestre_ = false;
  bool emPintura_ = false;
  unsigned acoesPendentes_ = 0;
  int colunaPendente_ = 0, linhaPendente_ = 0;
  QRect celulaMemoPendente_;
};
