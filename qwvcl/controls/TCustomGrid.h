#pragma once
// The base of the library's grids: rows and columns of cells over a scroll
// area, with fixed title rows and columns, one current cell, the keys and
// the mouse of the desktop programs' grids (arrows, Page Up/Down, Home/End
// over columns, column sizing and moving in the title row) and a vertical
// scroll bar whose requests arrive as the Windows scroll messages
// (WMVScroll), so a derived grid can move its cursor instead of the view.
//
// Coordinates are the viewport's pixels. A row is DefaultRowHeight pixels
// plus a one-pixel line; a column ColWidths(c) plus one. Fixed rows and
// columns stay in place while the rest scrolls: TopRow and LeftCol are the
// first non-fixed row and column shown.
//
// A derived grid paints each cell in DrawCell, may refuse a current cell in
// SelectCell and hears of the user's column work in BeginColumnDrag,
// ColumnMoved and ColWidthsChanged. The key and mouse hooks get the
// Windows virtual-key codes (TeclasQt.h); what the hooks raise from a Qt
// event is shown as the application shows errors. GUI thread only.
#include <QAbstractScrollArea>
#include <cstdint>
#include <functional>
#include <vector>

#include "qwvcl/controls/EventoTeclaGlobal.h"

class QPainter;

enum TGridOption : unsigned {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goRangeSelect = 1u << 4,
  goDrawFocusSelected = 1u << 5,
  goColSizing = 1u << 6,
  goColMoving = 1u << 7,
  goTabs = 1u << 8,
  goRowSelect = 1u << 9,
  goThumbTracking = 1u << 10,
};
using TGridOptions = unsigned;

// How a cell is painted: the current cell is Selected (and Focused while
// the grid has the focus); Fixed for the title rows and columns.
struct TGridDrawState {
  bool Selected = false;
  bool Focused = false;
  bool Fixed = false;
};

// The requests of a vertical scroll bar, numbered as the Windows message.
enum CodigoRolagem {
  SB_LINEUP = 0,
  SB_LINEDOWN = 1,
  SB_PAGEUP = 2,
  SB_PAGEDOWN = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_BOTTOM = 7,
  SB_ENDSCROLL = 8,
};

class TCustomGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TCustomGrid(QWidget* pai = nullptr);
  ~TCustomGrid() override;

  // Sizes. Counts below the fixed ones are raised to them plus one; the
  // current cell and the first shown cell stay inside.
  int RowCount() const { return rowCount_; }
  void SetRowCount(int n);
  int ColCount() const { return colCount_; }
  void SetColCount(int n);
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int n);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int n);
  int DefaultRowHeight() const { return defaultRowHeight_; }
  // Every row's height.
  void SetDefaultRowHeight(int h);
  // One row's height (a row grown to show a whole text); new rows take the
  // default.
  int RowHeights(int r) const;
  void SetRowHeights(int r, int altura);
  int DefaultColWidth() const { return defaultColWidth_; }
  void SetDefaultColWidth(int w);  // every column's width
  int ColWidths(int c) const;
  // Calls ColWidthsChanged when the width changes.
  void SetColWidths(int c, int largura);

  // The current cell. Setting one asks SelectCell first and scrolls it into
  // view.
  int Row() const { return row_; }
  void SetRow(int r) { FocusCell(col_, r); }
  int Col() const { return col_; }
  void SetCol(int c) { FocusCell(c, row_); }
  void FocusCell(int c, int r);
  int TopRow() const { return topRow_; }
  void SetTopRow(int r);
  int LeftCol() const { return leftCol_; }
  void SetLeftCol(int c);
  // Non-fixed rows (columns) wholly inside the viewport from TopRow (LeftCol).
  int VisibleRowCount() const;
  int VisibleColCount() const;
  // The cell's rectangle in the viewport, without its lines; empty when the
  // cell is not shown.
  QRect CellRect(int c, int r) const;
  // The pixels the shown cells use, at most the viewport's.
  int GridHeight() const;
  int GridWidth() const;
  // The cell under a viewport point; -1 for none.
  void MouseToCell(int x, int y, int& c, int& r) const;

  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions o);
  // The grid fills each cell and frames the focused one around DrawCell.
  bool DefaultDrawing = true;
  uint32_t Color = 0x80000005;       // clWindow
  uint32_t FixedColor = 0x8000000F;  // clBtnFace

  void InvalidateCell(int c, int r);
  void InvalidateRow(int r);
  void InvalidateCol(int c);
  void Invalidate();
  // Moves column `de` to position `para` (widths follow), then ColumnMoved.
  void MoveColumn(int de, int para);

  // A vertical scroll request: the base moves the first shown row; the bar
  // then follows TopRow. `posicao` is the thumb's for the thumb requests.
  virtual void WMVScroll(int codigo, int posicao);

  std::function<void(TCustomGrid*, int& Key, TShiftState Shift)> OnKeyDown;
  std::function<void(TCustomGrid*, char16_t& Key)> OnKeyPress;
  std::function<void(TCustomGrid*)> OnDblClick;

 protected:
  virtual void DrawCell(QPainter& canvas, int ACol, int ARow, const QRect& ARect, TGridDrawState AState);
  virtual bool SelectCell(int, int) { return true; }
  // KeyDown offers the key to OnKeyDown, then moves the current cell.
  virtual void KeyDown(int& Key, TShiftState Shift);
  virtual void KeyUp(int& Key, TShiftState Shift);
  virtual void KeyPress(char16_t& Key);
  // MouseDown makes the cell under a left press current or starts a column
  // sizing or move in a fixed row; MouseUp ends them.
  virtual void MouseDown(Qt::MouseButton botao, TShiftState Shift, int X, int Y);
  virtual void MouseUp(Qt::MouseButton botao, TShiftState Shift, int X, int Y);
  virtual void DoEnter() {}
  virtual void DoExit() {}
  // Whether the column under the press may be dragged (Origin may change).
  virtual bool BeginColumnDrag(int& Origin, int& Destination, const QPoint& MousePt);
  virtual void ColumnMoved(int, int) {}
  virtual void ColWidthsChanged() {}
  // The row or column counts changed (before any repaint).
  virtual void SizeChanged(int colunasAntes, int linhasAntes);
  // The scroll bar is dragged with thumb tracking on.
  bool ArrastandoPolegar() const { return arrastandoPolegar_; }
  // A focus rectangle inside r.
  static void DrawFocusRect(QPainter& canvas, const QRect& r);
  // Runs f and shows what it raises: nothing may leave a Qt event handler.
  static void protegido(const std::function<void()>& f);

  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int, int) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  void pintar();
  int linhaH() const;  // the line under a row: 0 or 1
  int linhaV() const;
  int alturaLinha(int r) const { return RowHeights(r) + (r < fixedRows_ ? linhaFixaH() : linhaH()); }
  int linhaFixaH() const;
  int linhaFixaV() const;
  int larguraColuna(int c) const;  // with its line
  // Top (left) of row r (column c) in the viewport; -1 when not shown.
  int topoLinha(int r) const;
  int esquerdaColuna(int c) const;
  void limitarNaVista();  // brings the current cell into view
  void atualizarBarras();
  void acaoBarraVertical(int acao);
  void ajustarContagens(int colunasAntes, int linhasAntes);
  // The column whose right edge is within 3 pixels of x in a fixed row.
  int colunaNaBorda(int x, int y) const;

  int rowCount_ = 5, colCount_ = 5, fixedRows_ = 1, fixedCols_ = 1;
  int defaultRowHeight_ = 24, defaultColWidth_ = 64;
  std::vector<int> larguras_;
  std::vector<int> alturas_;  // per row
  int row_ = 1, col_ = 1, topRow_ = 1, leftCol_ = 1;
  TGridOptions options_ = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
  bool arrastandoPolegar_ = false;
  bool dentro_ = false;  // entered (DoEnter) and not left yet
  bool sincronizandoBarra_ = false;
  // Mouse work in a fixed row: sizing column `colunaDimensionada_` or moving
  // `colunaArrastada_` towards `destinoArrasto_`.
  int colunaDimensionada_ = -1, inicioDimensionamento_ = 0;
  int colunaArrastada_ = -1, destinoArrasto_ = -1;
};
