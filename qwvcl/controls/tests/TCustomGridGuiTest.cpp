// The grid base on a real window: cell geometry, the keys, the mouse's
// column sizing and moving in the title row, the scroll bar's requests, and
// the string grid's texts.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

#include "qwvcl/controls/TStringGrid.h"
#include "qwvcl/controls/TeclasQt.h"

namespace {

using namespace qwvcl::teclas;

// Records what the base tells a derived grid.
class GradeTeste : public TCustomGrid {
 public:
  using TCustomGrid::TCustomGrid;
  // The pairs in movidas are from and to columns; those in pintadas are column and row.
  std::vector<std::pair<int, int>> movidas, pintadas;
  std::vector<std::pair<int, int>> rolagens;  // code, position
  int larguras = 0, entradas = 0, saidas = 0;
  bool permitirArrasto = true;
  // No row has the number -1, so nothing is refused until a test sets a real row.
  int recusarLinha = -1;

 protected:
  // Nothing is drawn; the cell is only noted, which is enough to tell which cells the base asks
  // for.
  void DrawCell(QPainter&, int c, int r, const QRect&, TGridDrawState) override { pintadas.emplace_back(c, r); }
  bool SelectCell(int, int r) override { return r != recusarLinha; }
  bool BeginColumnDrag(int&, int&, const QPoint&) override { return permitirArrasto; }
  void ColumnMoved(int de, int para) override { movidas.emplace_back(de, para); }
  void ColWidthsChanged() override { ++larguras; }
  void DoEnter() override { ++entradas; }
  void DoExit() override { ++saidas; }
  void WMVScroll(int codigo, int posicao) override {
    // The request is noted and then passed to the base, so a test can check both the message and
    // the scrolling it causes.
    rolagens.emplace_back(codigo, posicao);
    TCustomGrid::WMVScroll(codigo, posicao);
  }
};

// Gives each test a shown grid of 50 rows by 5 columns with known sizes. The first row and column
// are the fixed titles, so the current cell starts at column 1, row 1.
class TCustomGridGui : public ::testing::Test {
 protected:
  void SetUp() override {
    g = std::make_unique<GradeTeste>();
    // With the one-pixel line between cells, rows repeat every 18 pixels and columns of 60 every
    // 61; the positions expected in the tests come from these steps.
    g->SetDefaultRowHeight(17);
    g->SetRowCount(50);
    g->SetColCount(5);
    g->SetDefaultColWidth(60);
    g->setFrameStyle(0);
    g->resize(400, 200);
    g->show();
    QApplication::setActiveWindow(g.get());
    g->setFocus();
    QApplication::processEvents();
  }
  void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(g.get(), k, m); }
  // The centre is in viewport coordinates, so mouse events built on it must go to the viewport and
  // not to the grid.
  QPoint celula(int c, int r) { return g->CellRect(c, r).center(); }

  std::unique_ptr<GradeTeste> g;
};

TEST_F(TCustomGridGui, CellsLieInRowsOfHeightPlusLine) {
  const int h = g->viewport()->height();
  EXPECT_EQ(g->CellRect(0, 0), QRect(0, 0, 60, 17));
  // Column 2 starts at 2 * 61 = 122 and row 3 at 3 * 18 = 54.
  EXPECT_EQ(g->CellRect(2, 3), QRect(122, 54, 60, 17));
  // The title row's 18 pixels come off first and only whole rows count: a height of 200 gives 182
  // / 18 = 10.
  EXPECT_EQ(g->VisibleRowCount(), (h - 18) / 18);
  // The row right after the whole ones may still be partly in view, so the test goes one further
  // to reach a row that is surely outside.
  EXPECT_TRUE(g->CellRect(1, 1 + g->VisibleRowCount() + 1).isEmpty());
  int c, r;
  // 130 falls in column 2, which covers 122 to 181, and 60 falls in row 3, which covers 54 to 70.
  g->MouseToCell(130, 60, c, r);
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(2, 3));
  // The painted cells are the shown ones, title row and column included.
  g->pintadas.clear();
  g->viewport()->repaint();
  EXPECT_NE(std::find(g->pintadas.begin(), g->pintadas.end(), std::make_pair(0, 0)), g->pintadas.end());
  EXPECT_EQ(std::find(g->pintadas.begin(), g->pintadas.end(), std::make_pair(1, 49)), g->pintadas.end());
}

TEST_F(TCustomGridGui, KeysMoveTheCurrentCell) {
  const int v = g->VisibleRowCount();
  // The cases form one walk: each starts where the one before it ended, so their order matters. A
  // page is v rows, from 2 to 2 + v and back, and the next PageUp stops at row 1. Home and Left
  // stop at column 1, so the keys do not enter the titles.
  struct Caso {
    Qt::Key k;
    Qt::KeyboardModifiers m;
    int col, row;
  } casos[] = {
      {Qt::Key_Up, Qt::NoModifier, 1, 1},        {Qt::Key_Down, Qt::NoModifier, 1, 2},
      {Qt::Key_Right, Qt::NoModifier, 2, 2},     {Qt::Key_End, Qt::NoModifier, 4, 2},
      {Qt::Key_Right, Qt::NoModifier, 4, 2},     {Qt::Key_Home, Qt::NoModifier, 1, 2},
      {Qt::Key_Left, Qt::NoModifier, 1, 2},      {Qt::Key_PageDown, Qt::NoModifier, 1, 2 + v},
      {Qt::Key_PageUp, Qt::NoModifier, 1, 2},    {Qt::Key_PageUp, Qt::NoModifier, 1, 1},
      {Qt::Key_End, Qt::ControlModifier, 1, 49}, {Qt::Key_Down, Qt::NoModifier, 1, 49},
      {Qt::Key_Home, Qt::ControlModifier, 1, 1},
  };
  for (const auto& c : casos) {
    tecla(c.k, c.m);
    EXPECT_EQ(std::make_pair(g->Col(), g->Row()), std::make_pair(c.col, c.row)) << c.k;
  }
  // The last row in view: the rows above it scrolled away.
  tecla(Qt::Key_End, Qt::ControlModifier);
  // The v rows from 50 - v to 49 fill the view; with v = 10 the first shown is row 40.
  EXPECT_EQ(g->TopRow(), 50 - v);
  EXPECT_FALSE(g->CellRect(1, 49).isEmpty());
}

TEST_F(TCustomGridGui, SelectCellMayRefuseACell) {
  g->recusarLinha = 2;
  tecla(Qt::Key_Down);
  // The refused row is not skipped either: Down from row 1 stays there instead of landing on row
  // 3.
  EXPECT_EQ(g->Row(), 1);
  g->SetRow(3);
  EXPECT_EQ(g->Row(), 3);
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, celula(2, 2));
  // A refused click changes neither coordinate, even though column 2 alone would have been
  // acceptable.
  EXPECT_EQ(std::make_pair(g->Col(), g->Row()), std::make_pair(1, 3));
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, celula(3, 4));
  EXPECT_EQ(std::make_pair(g->Col(), g->Row()), std::make_pair(3, 4));
}

TEST_F(TCustomGridGui, TitleRowSizesAndMovesColumns) {
  g->SetOptions(g->Options() | goColSizing | goColMoving);
  // Sizing: a press on the right edge of column 1 and a move 25 pixels on.
  const QRect c1 = g->CellRect(1, 0);
  // QRect::right() is the last pixel inside the cell, here 120, so one more lands on the line
  // between columns 1 and 2.
  const QPoint borda(c1.right() + 1, c1.center().y());
  // Zeroed so that only width changes made by the drag are counted.
  g->larguras = 0;
  QTest::mousePress(g->viewport(), Qt::LeftButton, {}, borda);
  QTest::mouseMove(g->viewport(), borda + QPoint(25, 0));
  QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, borda + QPoint(25, 0));
  // The width grows by the distance dragged, 60 + 25 = 85.
  EXPECT_EQ(g->ColWidths(1), 85);
  EXPECT_GT(g->larguras, 0);
  EXPECT_TRUE(g->movidas.empty());
  // Moving: column 1 dropped on column 3; its width goes with it.
  QTest::mousePress(g->viewport(), Qt::LeftButton, {}, celula(1, 0));
  QTest::mouseMove(g->viewport(), celula(3, 0));
  QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, celula(3, 0));
  ASSERT_EQ(g->movidas.size(), 1u);
  EXPECT_EQ(g->movidas[0], std::make_pair(1, 3));
  EXPECT_EQ(g->ColWidths(3), 85);
  // The other columns close up to the left, so position 1 now holds a column that kept the default
  // 60.
  EXPECT_EQ(g->ColWidths(1), 60);
  // A drag the grid refuses moves nothing.
  g->permitirArrasto = false;
  QTest::mousePress(g->viewport(), Qt::LeftButton, {}, celula(1, 0));
  QTest::mouseMove(g->viewport(), celula(2, 0));
  QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, celula(2, 0));
  // The count is still the one from the accepted move.
  EXPECT_EQ(g->movidas.size(), 1u);
}

TEST_F(TCustomGridGui, ScrollBarRequestsArriveAsScrollMessages) {
  QScrollBar* v = g->verticalScrollBar();
  struct Caso {
    QAbstractSlider::SliderAction acao;
    int codigo;
  } casos[] = {{QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN}, {QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
               {QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},   {QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
               {QAbstractSlider::SliderToMaximum, SB_BOTTOM},       {QAbstractSlider::SliderToMinimum, SB_TOP}};
  // Each action must produce exactly one message, hence the clearing before each and the size
  // check after it.
  for (const auto& c : casos) {
    g->rolagens.clear();
    v->triggerAction(c.acao);
    ASSERT_EQ(g->rolagens.size(), 1u);
    EXPECT_EQ(g->rolagens[0].first, c.codigo);
  }
  // The base moves the first shown row, and the bar follows it.
  v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // The last case above left the grid at its top, row 1, so one step gives row 2. The bar counts
  // from 0 and the rows from the fixed title row, so its value is one less than TopRow.
  EXPECT_EQ(g->TopRow(), 2);
  EXPECT_EQ(v->value(), 1);
  // Dragging the thumb reports it only with thumb tracking on.
  g->rolagens.clear();
  v->setSliderPosition(5);
  // Without the option the thumb moves but no message reaches the grid.
  EXPECT_TRUE(g->rolagens.empty());
  g->SetOptions(g->Options() | goThumbTracking);
  v->setSliderPosition(7);
  ASSERT_EQ(g->rolagens.size(), 1u);
  EXPECT_EQ(g->rolagens[0], std::make_pair(int(SB_THUMBTRACK), 7));
  // Thumb position 7 plus the one fixed row makes row 8 the first shown.
  EXPECT_EQ(g->TopRow(), 8);
}

TEST(TCustomGridFocoGui, EnteredOnFirstFocusLeftForAnotherWidgetNotForAnotherWindow) {
  QWidget janela;
  auto* g = new GradeTeste(&janela);  // owned by the window
  auto* outro = new QLineEdit(&janela);
  outro->move(0, 300);
  janela.resize(400, 400);
  // The focus is asked for before the window is shown, so it is the opening of the window that
  // delivers it.
  g->setFocus();
  janela.show();
  QApplication::setActiveWindow(&janela);
  QApplication::processEvents();
  EXPECT_EQ(g->entradas, 1) << "the focus the opening window gives";
  QWidget segunda;
  segunda.show();
  QApplication::setActiveWindow(&segunda);
  QApplication::processEvents();
  QApplication::setActiveWindow(&janela);
  QApplication::processEvents();
  // The grid loses and regains the keyboard focus in the switch, but it stays the focused control
  // of its own window.
  EXPECT_EQ(std::make_pair(g->entradas, g->saidas), std::make_pair(1, 0)) << "a window switch is neither";
  outro->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(g->saidas, 1);
  g->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(g->entradas, 2);
}

TEST(TStringGridGui, CellsFollowSizesAndColumnMoves) {
  TStringGrid g;
  g.SetColCount(3);
  g.SetRowCount(3);
  // Each text is its column followed by its row, so a cell tells where it came from after the
  // moves below.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) g.SetCells(c, r, std::to_string(c) + std::to_string(r));
  // Column 5 does not exist: the text is dropped without an error, and reading it back gives an
  // empty string.
  g.SetCells(5, 1, "fora");
  EXPECT_EQ(g.Cells(5, 1), "");
  g.SetRowCount(4);
  EXPECT_EQ(g.Cells(2, 2), "22");
  EXPECT_EQ(g.Cells(2, 3), "");
  g.MoveColumn(0, 2);
  // Moving column 0 to position 2 shifts the other two left, so the columns now read 1, 2, 0 and
  // the texts follow them.
  EXPECT_EQ(g.Cells(0, 1), "11");
  EXPECT_EQ(g.Cells(2, 1), "01");
  g.SetColCount(2);
  EXPECT_EQ(g.Cells(2, 1), "");
  g.SetColCount(3);
  // Shrinking discards the texts of the removed column; growing again brings back an empty one.
  EXPECT_EQ(g.Cells(2, 1), "");
}

}  // namespace
