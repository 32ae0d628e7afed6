/*
 * Keeps a text for each grid cell and paints it. The texts are stored by column, then row, and
 * SizeChanged keeps that store matched to ColCount and RowCount, which SetCells relies on when it
 * indexes after its bounds check.
 */
#include "qwvcl/controls/TStringGrid.h"

#include <QPainter>

#include "qwvcl/controls/CoresQt.h"

TStringGrid::TStringGrid(QWidget* pai) : TCustomGrid(pai) { SizeChanged(0, 0); }

// Out-of-range positions read as a shared empty string. The returned reference is into the store,
// so don't hold it across a resize or column move.
const std::string& TStringGrid::Cells(int c, int r) const {
  static const std::string vazio;
  if (c < 0 || r < 0 || c >= static_cast<int>(celulas_.size())) return vazio;
  const auto& coluna = celulas_[static_cast<std::size_t>(c)];
  return r < static_cast<int>(coluna.size()) ? coluna[static_cast<std::size_t>(r)] : vazio;
}

void TStringGrid::SetCells(int c, int r, const std::string& texto) {
  if (c < 0 || r < 0 || c >= ColCount() || r >= RowCount()) return;
  celulas_[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] = texto;
  InvalidateCell(c, r);
}

void TStringGrid::SizeChanged(int, int) {
  celulas_.resize(static_cast<std::size_t>(ColCount()));
  // Shrinking discards the texts cut off; growing again brings back empty cells.
  for (auto& coluna : celulas_) coluna.resize(static_cast<std::size_t>(RowCount()));
}

void TStringGrid::ColumnMoved(int de, int para) {
  auto coluna = std::move(celulas_[static_cast<std::size_t>(de)]);
  celulas_.erase(celulas_.begin() + de);
  // para is the final index: moving 0 to 2 turns A B C D into B C A D.
  celulas_.insert(celulas_.begin() + para, std::move(coluna));
}

void TStringGrid::DrawCell(QPainter& canvas, int ACol, int ARow, const QRect& ARect, TGridDrawState AState) {
  if (!DefaultDrawing) return;
  canvas.setPen(qwvcl::cores::corQt(AState.Selected && !AState.Fixed ? 0x8000000E
                                                                     : 0x80000008));  // clHighlightText, clWindowText
  canvas.drawText(ARect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                  QString::fromStdString(Cells(ACol, ARow)));
}
