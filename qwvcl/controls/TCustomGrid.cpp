/*
 * Draws and drives a grid of cells with fixed rows and columns, scrolling by whole cells. Qt
 * events are turned into hooks such as KeyDown, MouseDown, DrawCell and DoEnter, which run inside
 * protegido. Keys and clicks lead to FocusCell, which asks SelectCell, moves the current cell and
 * scrolls it into view. topRow_ and leftCol_ hold the scroll position; the scroll bars merely
 * mirror them, with sincronizandoBarra_ keeping that mirroring from coming back as a user action.
 * Changes of size, count or options must therefore end in atualizarBarras and a repaint.
 */
#include "qwvcl/controls/TCustomGrid.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "qwvcl/controls/CoresQt.h"
#include "qwvcl/controls/EAbort.h"
#include "qwvcl/controls/TeclasQt.h"
#include "qwvcl/util/Substr.h"

using namespace qwvcl::teclas;

namespace {
// How near a column's right edge a press in a fixed row starts sizing it.
constexpr int kBordaDimensionamento = 3;
}  // namespace

// Runs a hook so that its standard exceptions do not escape into Qt's event code. EAbort ends
// quietly and must be caught ahead of the general case; other errors go to TraduzMensagens, which
// may itself throw.
void TCustomGrid::protegido(const std::function<void()>& f) {
  try {
    f();
  } catch (const EAbort&) {
    // Stopped on purpose, without a message.
  } catch (const std::exception& e) {
    try {
      TraduzMensagens(e.what());
    } catch (const std::exception&) {
      // A final error where the program goes on: TraduzMensagens logged it.
    }
  }
}

TCustomGrid::TCustomGrid(QWidget* pai) : QAbstractScrollArea(pai), larguras_(5, 64), alturas_(5, 24) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Moves must arrive without a pressed button too, or the sizing cursor would not appear over a
  // column edge.
  viewport()->setMouseTracking(true);
  // Listens to actions rather than to the value, so that WMVScroll decides how far the grid moves
  // and the bar follows.
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
          [this](int acao) { protegido([&] { acaoBarraVertical(acao); }); });
  // This is where a grid without goThumbTracking finally moves. The dragging flag is cleared after
  // the scroll, and the last call then sets the bar to the row really reached.
  connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] {
    if (sincronizandoBarra_) return;
    protegido([this] {
      WMVScroll(SB_THUMBPOSITION, verticalScrollBar()->sliderPosition());
      WMVScroll(SB_ENDSCROLL, 0);
    });
    arrastandoPolegar_ = false;
    atualizarBarras();
  });
  // Bar value 0 stands for the first non-fixed column, so with one fixed column a value of 3 means
  // LeftCol 4.
  connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int v) {
    if (!sincronizandoBarra_) SetLeftCol(fixedCols_ + v);
  });
  atualizarBarras();
}

TCustomGrid::~TCustomGrid() = default;

// ---- Sizes ------------------------------------------------------------------------

int TCustomGrid::linhaH() const { return options_ & goHorzLine ? 1 : 0; }
int TCustomGrid::linhaV() const { return options_ & goVertLine ? 1 : 0; }
int TCustomGrid::linhaFixaH() const { return options_ & goFixedHorzLine ? 1 : 0; }
int TCustomGrid::linhaFixaV() const { return options_ & goFixedVertLine ? 1 : 0; }

// The width a column takes up on screen, including its grid line: 64 becomes 65 when lines are on.
// ColWidths is the cell alone.
int TCustomGrid::larguraColuna(int c) const { return ColWidths(c) + (c < fixedCols_ ? linhaFixaV() : linhaV()); }

// An index outside the stored widths gives the default width instead of failing.
int TCustomGrid::ColWidths(int c) const {
  return c >= 0 && c < static_cast<int>(larguras_.size()) ? larguras_[static_cast<std::size_t>(c)] : defaultColWidth_;
}

// Negative widths become 0, and a column of width 0 has an empty CellRect and is not painted.
// ColWidthsChanged runs last, and not at all when the width stays the same.
void TCustomGrid::SetColWidths(int c, int largura) {
  if (c < 0 || c >= colCount_) return;
  largura = std::max(largura, 0);
  if (larguras_[static_cast<std::size_t>(c)] == largura) return;
  larguras_[static_cast<std::size_t>(c)] = largura;
  atualizarBarras();
  Invalidate();
  ColWidthsChanged();
}

// Overwrites the widths set for single columns as well, and reports the change once.
void TCustomGrid::SetDefaultColWidth(int w) {
  defaultColWidth_ = std::max(w, 0);
  std::fill(larguras_.begin(), larguras_.end(), defaultColWidth_);
  atualizarBarras();
  Invalidate();
  ColWidthsChanged();
}

int TCustomGrid::RowHeights(int r) const {
  return r >= 0 && r < static_cast<int>(alturas_.size()) ? alturas_[static_cast<std::size_t>(r)] : defaultRowHeight_;
}

// Unlike a column, a row keeps a height of at least 1.
void TCustomGrid::SetRowHeights(int r, int altura) {
  if (r < 0 || r >= rowCount_) return;
  altura = std::max(altura, 1);
  if (alturas_[static_cast<std::size_t>(r)] == altura) return;
  alturas_[static_cast<std::size_t>(r)] = altura;
  atualizarBarras();
  Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int h) {
  defaultRowHeight_ = std::max(h, 1);
  std::fill(alturas_.begin(), alturas_.end(), defaultRowHeight_);
  atualizarBarras();
  Invalidate();
}

// The size lists are resized first, because the steps after them measure rows and columns. The
// lower limits use min() since clamp needs a low bound no higher than the high one. With row_ at
// 9, shrinking to 6 rows moves it to 5. SizeChanged receives the counts from before the change and
// already sees valid positions.
void TCustomGrid::ajustarContagens(int colunasAntes, int linhasAntes) {
  larguras_.resize(static_cast<std::size_t>(colCount_), defaultColWidth_);
  alturas_.resize(static_cast<std::size_t>(rowCount_), defaultRowHeight_);
  row_ = std::clamp(row_, std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
  col_ = std::clamp(col_, std::min(fixedCols_, colCount_ - 1), colCount_ - 1);
  topRow_ = std::clamp(topRow_, std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
  leftCol_ = std::clamp(leftCol_, std::min(fixedCols_, colCount_ - 1), colCount_ - 1);
  SizeChanged(colunasAntes, linhasAntes);
  limitarNaVista();
  atualizarBarras();
  Invalidate();
}

void TCustomGrid::SetRowCount(int n) {
  // Leaves room for one row below the fixed ones: with one fixed row, asking for 0 rows gives 2.
  n = std::max(n, fixedRows_ + 1);
  if (n == rowCount_) return;
  const int antes = rowCount_;
  rowCount_ = n;
  ajustarContagens(colCount_, antes);
}

void TCustomGrid::SetColCount(int n) {
  n = std::max(n, fixedCols_ + 1);
  if (n == colCount_) return;
  const int antes = colCount_;
  colCount_ = n;
  ajustarContagens(antes, rowCount_);
}

// New fixed rows or columns start the grid over: the first non-fixed cell
// is the first shown and the current one.
void TCustomGrid::SetFixedRows(int n) {
  // At most rowCount_ - 1 rows can be fixed, so a non-fixed row remains for topRow_ and row_.
  fixedRows_ = std::clamp(n, 0, rowCount_ - 1);
  topRow_ = row_ = fixedRows_;
  leftCol_ = col_ = fixedCols_;
  ajustarContagens(colCount_, rowCount_);
}

void TCustomGrid::SetFixedCols(int n) {
  fixedCols_ = std::clamp(n, 0, colCount_ - 1);
  topRow_ = row_ = fixedRows_;
  leftCol_ = col_ = fixedCols_;
  ajustarContagens(colCount_, rowCount_);
}

void TCustomGrid::SizeChanged(int, int) {}

// Options switch grid lines on and off, which changes how many cells fit; hence the bars are
// worked out again.
void TCustomGrid::SetOptions(TGridOptions o) {
  options_ = o;
  atualizarBarras();
  Invalidate();
}

// ---- Geometry -----------------------------------------------------------------------

int TCustomGrid::topoLinha(int r) const {
  // The result is -1 for a row outside the grid, scrolled off above, or starting below the
  // viewport. Callers use that as the test for "not shown".
  if (r < 0 || r >= rowCount_) return -1;
  int y = 0;
  if (r < fixedRows_) {
    for (int i = 0; i < r; ++i) y += alturaLinha(i);
    return y;
  }
  // Non-fixed rows are stacked below the fixed ones starting at topRow_. With rows of 25 pixels,
  // one fixed row and topRow_ 3, row 5 starts at 25 + 25 + 25 = 75.
  if (r < topRow_) return -1;
  for (int i = 0; i < fixedRows_; ++i) y += alturaLinha(i);
  const int h = viewport()->height();
  for (int i = topRow_; i < r; ++i) {
    y += alturaLinha(i);
    // Stops at the lower edge, so a far row costs no more than the rows that fit on screen.
    if (y >= h) return -1;
  }
  return y < h ? y : -1;
}

// The counterpart of topoLinha for columns, with the same meaning of -1.
int TCustomGrid::esquerdaColuna(int c) const {
  if (c < 0 || c >= colCount_) return -1;
  int x = 0;
  if (c < fixedCols_) {
    for (int i = 0; i < c; ++i) x += larguraColuna(i);
    return x;
  }
  if (c < leftCol_) return -1;
  for (int i = 0; i < fixedCols_; ++i) x += larguraColuna(i);
  const int w = viewport()->width();
  for (int i = leftCol_; i < c; ++i) {
    x += larguraColuna(i);
    if (x >= w) return -1;
  }
  return x < w ? x : -1;
}

// Covers the cell without its grid lines and is empty when the cell is not shown. A cell cut by
// the viewport's edge keeps its full size.
QRect TCustomGrid::CellRect(int c, int r) const {
  const int x = esquerdaColuna(c), y = topoLinha(r);
  if (x < 0 || y < 0) return {};
  return {x, y, ColWidths(c), RowHeights(r)};
}

// Counts non-fixed rows that fit completely, from topRow_ on. In a height of 130 with 25-pixel
// rows and one fixed row, four fit (up to 125) and the fifth would end at 150. The result can be
// 0, so callers that scroll by it use at least 1.
int TCustomGrid::VisibleRowCount() const {
  int y = 0;
  for (int i = 0; i < fixedRows_; ++i) y += alturaLinha(i);
  int n = 0;
  const int h = viewport()->height();
  for (int r = topRow_; r < rowCount_; ++r) {
    y += alturaLinha(r);
    if (y > h) break;
    ++n;
  }
  return n;
}

int TCustomGrid::VisibleColCount() const {
  int x = 0;
  for (int i = 0; i < fixedCols_; ++i) x += larguraColuna(i);
  int n = 0;
  const int w = viewport()->width();
  for (int c = leftCol_; c < colCount_; ++c) {
    x += larguraColuna(c);
    if (x > w) break;
    ++n;
  }
  return n;
}

// The height the shown rows fill, cut at the viewport; unlike VisibleRowCount it includes fixed
// and partly visible rows.
int TCustomGrid::GridHeight() const {
  int y = 0;
  for (int i = 0; i < fixedRows_; ++i) y += alturaLinha(i);
  for (int r = topRow_; r < rowCount_ && y < viewport()->height(); ++r) y += alturaLinha(r);
  return std::min(y, viewport()->height());
}

int TCustomGrid::GridWidth() const {
  int x = 0;
  for (int i = 0; i < fixedCols_; ++i) x += larguraColuna(i);
  for (int c = leftCol_; c < colCount_ && x < viewport()->width(); ++c) x += larguraColuna(c);
  return std::min(x, viewport()->width());
}

// Column and row are found independently: to the right of the last column c is -1 while r may
// still be valid. A grid line belongs to the cell before it.
void TCustomGrid::MouseToCell(int x, int y, int& c, int& r) const {
  c = r = -1;
  for (int i = 0; i < colCount_; ++i) {
    const int e = esquerdaColuna(i);
    if (e >= 0 && x >= e && x < e + larguraColuna(i)) c = i;
  }
  for (int i = 0; i < rowCount_; ++i) {
    const int t = topoLinha(i);
    if (t >= 0 && y >= t && y < t + alturaLinha(i)) r = i;
  }
}

// Sizing starts only from the fixed rows. A column starting at 65 and 64 wide has its edge at 129,
// so x from 126 to 132 hits it. When two edges are that near, the left one wins.
int TCustomGrid::colunaNaBorda(int x, int y) const {
  int c, r;
  MouseToCell(x, y, c, r);
  if (r < 0 || r >= fixedRows_) return -1;
  for (int i = 0; i < colCount_; ++i) {
    const int e = esquerdaColuna(i);
    if (e >= 0 && std::abs(x - (e + ColWidths(i))) <= kBordaDimensionamento) return i;
  }
  return -1;
}

// ---- Current cell and scrolling ---------------------------------------------------

void TCustomGrid::FocusCell(int c, int r) {
  // The limits are those of the whole grid, so code may make a fixed cell current; KeyDown and
  // MouseDown keep the user out of them.
  c = std::clamp(c, 0, colCount_ - 1);
  r = std::clamp(r, 0, rowCount_ - 1);
  if (c == col_ && r == row_) return;
  // SelectCell can refuse the move, and nothing has changed yet at this point. It is not asked
  // when the cell stays the same.
  if (!SelectCell(c, r)) return;
  // The old cell is marked for repainting while col_ and row_ still point to it, the new one after
  // they change.
  InvalidateCell(col_, row_);
  if (options_ & goRowSelect) InvalidateRow(row_);
  col_ = c;
  row_ = r;
  limitarNaVista();
  InvalidateCell(col_, row_);
  if (options_ & goRowSelect) InvalidateRow(row_);
}

// Scrolls just far enough to show the current cell; a fixed one needs no scrolling. With topRow_ 1
// and four visible rows, moving to row 7 sets topRow_ to 4, which shows rows 4 to 7 when their
// heights are equal.
void TCustomGrid::limitarNaVista() {
  if (row_ >= fixedRows_) {
    if (row_ < topRow_)
      topRow_ = row_;
    else {
      const int visiveis = std::max(VisibleRowCount(), 1);
      if (row_ >= topRow_ + visiveis) topRow_ = row_ - visiveis + 1;
    }
  }
  if (col_ >= fixedCols_) {
    // Columns differ in width, so the count is taken again after each step to the right. Stopping
    // at col_ ends the loop for a column wider than the viewport.
    if (col_ < leftCol_)
      leftCol_ = col_;
    else
      while (col_ >= leftCol_ + std::max(VisibleColCount(), 1) && leftCol_ < col_) ++leftCol_;
  }
  atualizarBarras();
  Invalidate();
}

// Scrolls without moving the current cell. Results outside the range are clamped here, which lets
// callers pass topRow_ - 1 or a whole page without checking.
void TCustomGrid::SetTopRow(int r) {
  r = std::clamp(r, std::min(fixedRows_, rowCount_ - 1), rowCount_ - 1);
  if (r == topRow_) return;
  topRow_ = r;
  atualizarBarras();
  Invalidate();
}

void TCustomGrid::SetLeftCol(int c) {
  c = std::clamp(c, std::min(fixedCols_, colCount_ - 1), colCount_ - 1);
  if (c == leftCol_) return;
  leftCol_ = c;
  atualizarBarras();
  Invalidate();
}

void TCustomGrid::atualizarBarras() {
  // The old flag is restored at the end instead of being set to false, so a call made during
  // another synchronization does not end it early.
  const bool antes = sincronizandoBarra_;
  sincronizandoBarra_ = true;
  QScrollBar* v = verticalScrollBar();
  const int visiveis = std::max(VisibleRowCount(), 1);
  // The bar counts from the first non-fixed row. With 100 rows, one fixed and 10 visible, it runs
  // from 0 to 89, and 89 puts row 90 at the top with row 99 last.
  v->setRange(0, std::max(0, rowCount_ - fixedRows_ - visiveis));
  v->setPageStep(visiveis);
  // While the user drags the thumb it belongs to the mouse; setting the value would pull it away.
  if (!arrastandoPolegar_) v->setValue(topRow_ - fixedRows_);
  QScrollBar* h = horizontalScrollBar();
  int ultima = fixedCols_, x = 0;
  for (int i = 0; i < fixedCols_; ++i) x += larguraColuna(i);
  // The first column from which the rest fits: the farthest LeftCol.
  int resto = 0;
  // Adds up widths from the right until they no longer fit beside the fixed columns. With ten
  // columns of 65 pixels, one fixed and a width of 300, columns 7 to 9 fit and column 6 does not,
  // so 7 is the farthest LeftCol and the bar ends at 6.
  for (int c = colCount_ - 1; c >= fixedCols_; --c) {
    resto += larguraColuna(c);
    if (x + resto > viewport()->width()) {
      ultima = c + 1;
      break;
    }
  }
  // If not even the last column fits, `ultima` equals colCount_; the min() keeps that column
  // reachable.
  h->setRange(0, std::max(0, std::min(ultima, colCount_ - 1) - fixedCols_));
  h->setValue(leftCol_ - fixedCols_);
  sincronizandoBarra_ = antes;
}

void TCustomGrid::acaoBarraVertical(int acao) {
  if (sincronizandoBarra_) return;
  QScrollBar* v = verticalScrollBar();
  switch (acao) {
    case QAbstractSlider::SliderSingleStepAdd: WMVScroll(SB_LINEDOWN, 0); break;
    case QAbstractSlider::SliderSingleStepSub: WMVScroll(SB_LINEUP, 0); break;
    case QAbstractSlider::SliderPageStepAdd: WMVScroll(SB_PAGEDOWN, 0); break;
    case QAbstractSlider::SliderPageStepSub: WMVScroll(SB_PAGEUP, 0); break;
    case QAbstractSlider::SliderToMinimum: WMVScroll(SB_TOP, 0); break;
    case QAbstractSlider::SliderToMaximum: WMVScroll(SB_BOTTOM, 0); break;
    case QAbstractSlider::SliderMove:
      // The thumb follows the mouse; the grid follows it only with tracking.
      if (v->isSliderDown()) arrastandoPolegar_ = true;
      // Without goThumbTracking the rows stay still during the drag, and the sliderReleased
      // handler moves them at the end.
      if (options_ & goThumbTracking) WMVScroll(SB_THUMBTRACK, v->sliderPosition());
      return;
    default: return;
  }
  // The bar shows what the grid did, not what the bar would have done.
  const bool antes = sincronizandoBarra_;
  sincronizandoBarra_ = true;
  // Qt emits actionTriggered before the bar takes its slider position as the new value, so the
  // position set here replaces the bar's own step.
  v->setSliderPosition(topRow_ - fixedRows_);
  sincronizandoBarra_ = antes;
}

// Moves the view, not the current cell. Downward steps stop at rowCount_ - visiveis: with 100 rows
// and 10 visible, row 90 is the last to come to the top. Thumb positions count from the first
// non-fixed row.
void TCustomGrid::WMVScroll(int codigo, int posicao) {
  const int visiveis = std::max(VisibleRowCount(), 1);
  switch (codigo) {
    case SB_LINEUP: SetTopRow(topRow_ - 1); break;
    case SB_LINEDOWN: SetTopRow(std::min(topRow_ + 1, rowCount_ - visiveis)); break;
    case SB_PAGEUP: SetTopRow(topRow_ - visiveis); break;
    case SB_PAGEDOWN: SetTopRow(std::min(topRow_ + visiveis, rowCount_ - visiveis)); break;
    case SB_TOP: SetTopRow(fixedRows_); break;
    case SB_BOTTOM: SetTopRow(rowCount_ - visiveis); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTopRow(fixedRows_ + posicao); break;
    default: break;
  }
}

void TCustomGrid::scrollContentsBy(int, int) {
  // The grid scrolls by whole cells through TopRow and LeftCol.
  viewport()->update();
}

// ---- Repainting -------------------------------------------------------------------

void TCustomGrid::InvalidateCell(int c, int r) {
  const QRect cel = CellRect(c, r);
  // The extra pixel on the right and at the bottom takes in the cell's grid lines, which lie
  // outside CellRect.
  if (!cel.isEmpty()) viewport()->update(cel.adjusted(0, 0, 1, 1));
}

void TCustomGrid::InvalidateRow(int r) {
  const int y = topoLinha(r);
  if (y >= 0) viewport()->update(QRect(0, y, viewport()->width(), alturaLinha(r)));
}

void TCustomGrid::InvalidateCol(int c) {
  const int x = esquerdaColuna(c);
  if (x >= 0) viewport()->update(QRect(x, 0, larguraColuna(c), viewport()->height()));
}

void TCustomGrid::Invalidate() { viewport()->update(); }

void TCustomGrid::DrawFocusRect(QPainter& canvas, const QRect& r) {
  canvas.save();
  QPen caneta{QColor(Qt::black)};
  caneta.setStyle(Qt::DotLine);
  canvas.setPen(caneta);
  canvas.setBrush(Qt::NoBrush);
  // A one-pixel outline drawn by drawRect reaches one pixel past the rectangle's size, so the
  // rectangle is made smaller to stay inside the cell.
  canvas.drawRect(r.adjusted(0, 0, -1, -1));
  canvas.restore();
}

void TCustomGrid::DrawCell(QPainter&, int, int, const QRect&, TGridDrawState) {}

void TCustomGrid::paintEvent(QPaintEvent*) {
  protegido([this] { pintar(); });
}

void TCustomGrid::pintar() {
  QPainter p(viewport());
  p.setFont(font());
  const QColor linha = qwvcl::cores::corQt(0x8000000F).darker(130);
  const QRect cliente = viewport()->rect();
  p.fillRect(cliente, qwvcl::cores::corQt(Color));
  // Paints one cell in layers: background, DrawCell, focus frame, grid lines. Cells that are not
  // shown, or have no width, are left out together with their lines.
  auto pintar = [&](int c, int r) {
    const QRect cel = CellRect(c, r);
    if (cel.isEmpty()) return;
    TGridDrawState s;
    s.Fixed = r < fixedRows_ || c < fixedCols_;
    // With goRowSelect the whole current row counts as current, though just the cell in col_ can
    // be Focused.
    const bool atual = r == row_ && (c == col_ || (options_ & goRowSelect));
    if (!s.Fixed && atual) {
      s.Focused = hasFocus() && c == col_;
      // The cell with the focus normally keeps the plain background and gets the dotted frame. It
      // is also highlighted with goDrawFocusSelected or goRowSelect, or when the grid has lost the
      // focus.
      s.Selected = !s.Focused || (options_ & goDrawFocusSelected) || (options_ & goRowSelect);
    }
    if (DefaultDrawing) {
      const uint32_t fundo = s.Fixed ? FixedColor : s.Selected ? 0x8000000D : Color;  // clHighlight
      p.fillRect(cel, qwvcl::cores::corQt(fundo));
    }
    p.save();
    // Clipping keeps long text out of the neighbouring cells, and the restore after DrawCell
    // undoes whatever pen, font or clip it set.
    p.setClipRect(cel);
    DrawCell(p, c, r, cel, s);
    p.restore();
    if (DefaultDrawing && s.Focused) DrawFocusRect(p, cel);
    // Lines on the right and bottom of the cell.
    const bool fixa = s.Fixed;
    p.setPen(linha);
    // right() + 1 is the first pixel after the cell, the one larguraColuna adds for the line.
    if (fixa ? linhaFixaV() : linhaV()) p.drawLine(cel.right() + 1, cel.top(), cel.right() + 1, cel.bottom() + 1);
    if (fixa ? linhaFixaH() : linhaH()) p.drawLine(cel.left(), cel.bottom() + 1, cel.right() + 1, cel.bottom() + 1);
  };
  // Visits the fixed rows, then those from topRow_ down to the first that topoLinha reports as not
  // shown. A row cut by the lower edge is still painted.
  auto linhas = [&](auto&& f) {
    for (int r = 0; r < fixedRows_; ++r) f(r);
    for (int r = topRow_; r < rowCount_; ++r) {
      const int y = topoLinha(r);
      if (y < 0) break;
      f(r);
    }
  };
  linhas([&](int r) {
    for (int c = 0; c < fixedCols_; ++c) pintar(c, r);
    for (int c = leftCol_; c < colCount_; ++c) {
      if (esquerdaColuna(c) < 0) break;
      pintar(c, r);
    }
  });
}

void TCustomGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // A new size changes how many cells fit, and with it the bars' range and page.
  atualizarBarras();
}

// ---- Keys ---------------------------------------------------------------------------

void TCustomGrid::KeyDown(int& Key, TShiftState Shift) {
  // The handler gets the key by reference and can set it to 0 to stop the grid's own handling.
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
  if (Key == 0) return;
  const bool ctrl = Shift & ssCtrl;
  const int visiveis = std::max(VisibleRowCount(), 1);
  int c = col_, r = row_;
  switch (Key) {
    // With Ctrl the view scrolls and c and r stay as they are, so the FocusCell at the end does
    // nothing.
    case VK_UP:
      if (ctrl)
        SetTopRow(topRow_ - 1);
      else
        r = std::max(r - 1, fixedRows_);
      break;
    case VK_DOWN:
      if (ctrl)
        SetTopRow(std::min(topRow_ + 1, rowCount_ - visiveis));
      else
        r = std::min(r + 1, rowCount_ - 1);
      break;
    case VK_LEFT: c = std::max(c - 1, fixedCols_); break;
    case VK_RIGHT: c = std::min(c + 1, colCount_ - 1); break;
    case VK_PRIOR: r = std::max(r - visiveis, fixedRows_); break;
    case VK_NEXT: r = std::min(r + visiveis, rowCount_ - 1); break;
    // Home goes to the first non-fixed column; with Ctrl it goes to the first non-fixed row and
    // keeps the column. End mirrors this.
    case VK_HOME:
      if (ctrl)
        r = fixedRows_;
      else
        c = fixedCols_;
      break;
    case VK_END:
      if (ctrl)
        r = rowCount_ - 1;
      else
        c = colCount_ - 1;
      break;
    case VK_TAB:
      // Tab moves the cell only with goTabs, and it stops at the ends of the row instead of going
      // on to the next one.
      if (!(options_ & goTabs)) return;
      if (Shift & ssShift)
        c = c > fixedCols_ ? c - 1 : c;
      else
        c = c < colCount_ - 1 ? c + 1 : c;
      break;
    default: return;
  }
  FocusCell(c, r);
}

void TCustomGrid::KeyUp(int&, TShiftState) {}

void TCustomGrid::KeyPress(char16_t& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TCustomGrid::keyPressEvent(QKeyEvent* e) {
  int tecla = teclaVirtual(e->key(), e->modifiers());
  // Key and character have separate guards, so an error in KeyDown does not lose the KeyPress
  // below.
  if (tecla != 0) protegido([&] { KeyDown(tecla, estadoShift(e->modifiers())); });
  // The character follows its key as on Windows, whatever KeyDown did.
  const QString texto = e->text();
  // Keys without text, texts longer than one UTF-16 unit, and combinations with Ctrl or Alt
  // produce no KeyPress.
  if (texto.size() == 1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    char16_t ch = texto.at(0).unicode();
    protegido([&] { KeyPress(ch); });
  }
  e->accept();
}

void TCustomGrid::keyReleaseEvent(QKeyEvent* e) {
  // A key held down makes Qt send repeated releases; skipping them leaves one KeyUp for the real
  // one.
  if (e->isAutoRepeat()) return;
  int tecla = teclaVirtual(e->key(), e->modifiers());
  protegido([&] { KeyUp(tecla, estadoShift(e->modifiers())); });
  e->accept();
}

// ---- Focus --------------------------------------------------------------------------

// The grid is entered when the focus comes to it and left when the focus
// goes to another widget: a window switch or a pop-up taking the focus is
// neither, but the focus a window gives the grid when it first opens is an
// entry.
void TCustomGrid::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  // The focus frame and the highlight of the current cell depend on hasFocus(), so it is repainted
  // on entry and on exit.
  InvalidateCell(col_, row_);
  if (dentro_) return;
  // Set before DoEnter, so that focus events caused by the hook itself do not count as another
  // entry.
  dentro_ = true;
  protegido([this] { DoEnter(); });
}

void TCustomGrid::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  InvalidateCell(col_, row_);
  // On a window switch or pop-up dentro_ stays true, and the focus coming back then does not run
  // DoEnter again.
  if (!dentro_ || e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  dentro_ = false;
  protegido([this] { DoExit(); });
}

// ---- Mouse --------------------------------------------------------------------------

bool TCustomGrid::BeginColumnDrag(int&, int&, const QPoint&) { return true; }

// `para` is the index after removal: widths 64, 100, 80 with column 0 moved to 2 become 100, 80,
// 64. Here just the widths move; ColumnMoved is told afterwards so that the rest can follow.
void TCustomGrid::MoveColumn(int de, int para) {
  if (de == para || de < 0 || para < 0 || de >= colCount_ || para >= colCount_) return;
  const int w = larguras_[static_cast<std::size_t>(de)];
  larguras_.erase(larguras_.begin() + de);
  larguras_.insert(larguras_.begin() + para, w);
  ColumnMoved(de, para);
  Invalidate();
}

void TCustomGrid::MouseDown(Qt::MouseButton botao, TShiftState, int X, int Y) {
  if (botao != Qt::LeftButton) return;
  // The focus is taken before the cell changes, so DoEnter runs while the previous cell is still
  // current.
  if (!hasFocus() && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  int c, r;
  MouseToCell(X, Y, c, r);
  if (options_ & goColSizing) {
    // Tested before column moving, because an edge lies in a fixed row too and the same press
    // could otherwise start a move.
    const int borda = colunaNaBorda(X, Y);
    if (borda >= 0) {
      colunaDimensionada_ = borda;
      // Keeps the column's left edge, from which mouseMoveEvent measures the new width.
      inicioDimensionamento_ = esquerdaColuna(borda);
      return;
    }
  }
  if (c < 0 || r < 0) return;
  if (r < fixedRows_) {
    if ((options_ & goColMoving) && c >= fixedCols_) {
      int origem = c, destino = c;
      // The hook can refuse the drag or change both the column that moves and its first
      // destination.
      if (BeginColumnDrag(origem, destino, QPoint(X, Y))) {
        colunaArrastada_ = origem;
        destinoArrasto_ = destino;
      }
    }
    return;
  }
  // A press on a fixed column beside the normal rows does not move the current cell.
  if (c >= fixedCols_) FocusCell(c, r);
}

// Ends both kinds of drag. A column released where it started is not moved.
void TCustomGrid::MouseUp(Qt::MouseButton, TShiftState, int, int) {
  if (colunaArrastada_ >= 0 && destinoArrasto_ >= 0 && destinoArrasto_ != colunaArrastada_)
    MoveColumn(colunaArrastada_, destinoArrasto_);
  colunaArrastada_ = destinoArrasto_ = -1;
  colunaDimensionada_ = -1;
}

void TCustomGrid::mousePressEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  protegido([&] { MouseDown(e->button(), estadoShift(e->modifiers()), p.x(), p.y()); });
  e->accept();
}

void TCustomGrid::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (colunaDimensionada_ >= 0) {
    // With the left edge at 65, a mouse at 165 gives a width of 100. Left of the edge the result
    // is negative, and SetColWidths makes it 0.
    SetColWidths(colunaDimensionada_, p.x() - inicioDimensionamento_);
  } else if (colunaArrastada_ >= 0) {
    int c, r;
    MouseToCell(p.x(), p.y(), c, r);
    // Over a fixed column or outside the columns the last valid destination stays in force.
    if (c >= fixedCols_) destinoArrasto_ = c;
  } else {
    viewport()->setCursor((options_ & goColSizing) && colunaNaBorda(p.x(), p.y()) >= 0 ? Qt::SplitHCursor
                                                                                       : Qt::ArrowCursor);
  }
  e->accept();
}

void TCustomGrid::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  protegido([&] { MouseUp(e->button(), estadoShift(e->modifiers()), p.x(), p.y()); });
  e->accept();
}

// Qt sends this event in place of the second press, so MouseDown does not run for it.
void TCustomGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  if (OnDblClick) protegido([this] { OnDblClick(this); });
  e->accept();
}
