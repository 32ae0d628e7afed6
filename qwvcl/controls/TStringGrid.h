#pragma once
// A grid of texts: one UTF-8 text per cell, painted left-aligned with a
// margin of 2 pixels; no in-place editing. Moving a column moves its texts.
#include <string>
#include <vector>

#include "qwvcl/controls/TCustomGrid.h"

class TStringGrid : public TCustomGrid {
  Q_OBJECT

 public:
  explicit TStringGrid(QWidget* pai = nullptr);

  // Empty outside the grid; a text set outside it is dropped.
  const std::string& Cells(int c, int r) const;
  void SetCells(int c, int r, const std::string& texto);

 protected:
  void DrawCell(QPainter& canvas, int ACol, int ARow, const QRect& ARect, TGridDrawState AState) override;
  void ColumnMoved(int de, int para) override;
  void SizeChanged(int colunasAntes, int linhasAntes) override;

 private:
  std::vector<std::vector<std::string>> celulas_;  // [column][row]
};
