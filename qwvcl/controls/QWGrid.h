#pragma once
// The library's read-only list: one row per record of a data source's view
// (its index order, filter and key range) under one title row, one column
// per field element that the field definitions mark for lists (ConsOrdem,
// Consulta). Records are never loaded in bulk: RowCount is the view's count
// plus one and a row's record is read when the row is painted; the files
// are closed again after each row unless a key is held. When the data
// file's stamp (CarimboDados) or the index in force changed, the next row
// read counts again.
//
// Besides: an incremental search by typing (a search box under the grid,
// emptied 4 to 8 seconds after the last character), an optional mark
// column (Marcacao, Marcados), a label showing the lookup values or the
// whole memo of the current cell, column moves and sizes written back into
// the field definitions (ConsOrdem, LarguraColunaLista), and a popup menu
// with the Excel export and the application's report.
//
// Errors of the data source while a row is read come out of the paint;
// Qt's event handlers show the errors of the keys, the mouse and the menu.
// GUI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qwvcl/controls/TCustomGrid.h"
#include "qwvcl/recordengine/QWDataSource.h"

class QImage;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;

// Colours of one cell before it is painted: both start at semCor (no
// choice) and AplicarCoresSelecao false; the handler may change Conteudo,
// the text then painted.
using qwDrawGridCell = std::function<void(int Row, int Col, uint32_t& CorTexto, uint32_t& CorFundo,
                                          bool& AplicarCoresSelecao, QWDataSource* QWDS, std::string& Conteudo)>;

class QWGrid : public TCustomGrid {
  Q_OBJECT

 public:
  static constexpr int MaxColunas = 250;
  static constexpr uint32_t semCor = 0xFFFFFFFFu;  // a colour left to the grid

  explicit QWGrid(QWidget* pai = nullptr);
  ~QWGrid() override;

  QWDataSource* QWDS() const { return qwds_; }
  // Stores a different data source (not owned) and repaints.
  void SetQWDS(QWDataSource* ds);
  bool QWLK() const { return qwlk_; }
  void SetQWLK(bool ligado);
  QLabel* QWLKLabel = nullptr;          // not owned
  QLabel* QWLKLabelContinua = nullptr;  // not owned
  bool PermiteExcel = true;
  qwDrawGridCell OnDrawGridCell;

  // The column map: field number, element and right alignment per column.
  std::array<int16_t, MaxColunas> ColCampo{}, ColElemento{};
  std::array<uint8_t, MaxColunas> ColNumerica{};

  // Set both after changing the data source's filter, index or position:
  // "-1" counts again at the next row read, -1 reads the next row.
  std::string UltimoIndice = "-1";
  int UltimaLinhaLida = -1;
  bool RecalculaColunas = true;  // build the column map at the next title paint
  bool LayoutAlterado = false;   // the user moved or sized a column

  // Mark mode, set by the code that opens a list for several records before
  // the first paint. Marcados is indexed by record number (1 = marked);
  // records listed in PreMarcados start marked.
  bool Marcacao = false;
  const QImage* ImagemMarcacao = nullptr;  // the mark column's title (not owned)
  std::vector<int16_t> Marcados;
  int QtdMarcados = 0;
  std::vector<int32_t> PreMarcados;
  int QtdPreMarcados = 0;
  // Alive from each focus entry to the next exit.
  QTimer* TimerBusca() const { return timerBusca_.get(); }
  QLineEdit* CaixaBusca() const { return caixaBusca_.get(); }
  QMenu* MenuPopup() const { return menu_; }
  // The incremental search text typed so far.
  std::string BuscaTexto() const;

  // Builds the column map and widths; the title of column c (empty without
  // a data source or columns). Throws "Muitas colunas para consulta em
  // QWGrid" past 250 columns.
  std::string AjustaColunas(int c);
  // Fills the parent's width and a whole number of rows of its height,
  // leaving 21 pixels below for the search box.
  void AjustaTamanho();
  // Closes the data source's files (it stays as it is).
  void FechaDB();
  void AtualizaLKMemo(int campo, int elemento);
  void AtualizaQWLKLabelContinua();
  // The popup's commands: the view to the spreadsheet through TExpExcel on
  // a private copy of the data source; the data source to vg.OnRelatorio.
  void EventoExportaExcel();
  void EventoRelatorio();
  void OnTimer1();

  // The mark column's click on a data row (column 0) or on its title (row 0).
  void MarcarLinha(int linha);
  void MarcarTodos();

  void WMVScroll(int codigo, int posicao) override;

 protected:
  void DrawCell(QPainter& canvas, int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void KeyUp(int& Key, TShiftState Shift) override;
  void KeyPress(char16_t& Key) override;
  void MouseDown(Qt::MouseButton botao, TShiftState Shift, int X, int Y) override;
  void MouseUp(Qt::MouseButton botao, TShiftState Shift, int X, int Y) override;
  void DoEnter() override;
  void DoExit() override;
  bool BeginColumnDrag(int& Origin, int& Destination, const QPoint& MousePt) override;
  void ColumnMoved(int FromIndex, int ToIndex) override;
  void ColWidthsChanged() override;
  void paintEvent(QPaintEvent* e) override;

  // Text clipped to `recorte`, which is filled with the brush first; right
  // aligned 3 pixels from the cell's right edge, else DX from its left.
  void WriteText(QPainter& canvas, const QRect& celula, int DX, int DY, const std::string& texto, bool direita,
                 const QRect& recorte);
  // A raised inner edge: light top and left, shadow bottom and right.
  static void DrawEdge(QPainter& canvas, const QRect& r);

 private:
  bool comTabela() const;
  // The index in force as the list sees it: empty for the automatic order.
  std::string indiceEmVigor() const;
  // Reads the record of row r into the data source's buffer (Open, Refresh)
  // and counts again when the file or the index changed.
  void lerLinha(int r);
  void recontar();
  void posicionar(int linha);  // the data source at row `linha`'s record
  void atualizarLabel(int c);
  void limparLabel();
  void buscar();
  QWDefineCampos& campoDaColuna(int c) const;
  // The refusals both popup commands share; `semRegistros` for an empty view.
  void verificarComando(const char* semRegistros);

  QWDataSource* qwds_ = nullptr;
  bool desenharSemSelecao_ = false;  // the thumb is being dragged
  bool teclaPressionada_ = false;
  bool espacoTratado_ = false;
  bool primeiraCarga_ = true;
  bool qwlk_ = false;
  CarimboArquivo carimboAtual_, carimboVisto_;
  bool buscaPendente_ = false;
  std::unique_ptr<QLineEdit> caixaBusca_;
  int idCampoRestaurar_ = -1, elementoRestaurar_ = 0, colunaInicioArrasto_ = -1;
  bool mouseApertado_ = false;
  int linhasDesejadas_ = 0;
  std::array<char16_t, 100> buscaTexto_{};
  uint16_t contadorBusca_ = 0;
  std::unique_ptr<QTimer> timerBusca_;
  QMenu* menu_ = nullptr;  // a child of the grid
};
