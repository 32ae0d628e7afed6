// The main window's log grid, debug switch and hand-over to the log display
// thread, on the offscreen platform (the window is not started).

#include <QApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"
#include "server/app/TServidorDireruzi.h"
#include "server/app/tests/ProgramaTeste.h"
#include "server/app/ui/TfrmPrincipal.h"
#include "server/persistence/TDMRecursosDB.h"

namespace {

// Feeds the main window log lines, key events and calls from another thread, and reads the results
// back from its grid. Members are built in declaration order: the folder, then the resources that
// use it, then the window that uses both. The window's construction already writes two rows, so
// tests that count or index rows clear the grid first.
class JanelaGui : public ::testing::Test {
 protected:
  JanelaGui() : recursos_(tmp_.path()), frm_(recursos_, tmp_.path()) {}

  // A cell without an item reads as empty text, the same as a blank one.
  QString celula(int linha, int coluna) {
    auto* item = frm_.grade()->item(linha, coluna);
    return item ? item->text() : QString();
  }
  // The release is delivered synchronously to the window itself, so no focus is needed.
  void teclas(Qt::Key tecla, Qt::KeyboardModifiers mods) {
    QKeyEvent ev(QEvent::KeyRelease, tecla, mods);
    QCoreApplication::sendEvent(&frm_, &ev);
  }

  vorn_test::TempDir tmp_{"vorn-servidor"};
  TDMRecursosDB recursos_;
  TfrmPrincipal frm_;
};

TEST_F(JanelaGui, FirstRowIsReusedAfterClearingAndRowsGrowWithTheirLines) {
  // The construction's two start-up lines.
  ASSERT_EQ(frm_.grade()->rowCount(), 2);
  EXPECT_EQ(celula(0, 1), "Inicializando");
  EXPECT_EQ(celula(0, 2), "O servidor do VORN está inicializando ...");
  EXPECT_EQ(celula(1, 2), "Revisão do VORN: 3137");

  // Clearing leaves one blank row, which the next message fills instead of adding another.
  frm_.limparGrid();
  EXPECT_EQ(frm_.getQuantidadeLinhas(), 1);
  EXPECT_EQ(celula(0, 2), "");
  frm_.logMensagem("16/12/2026 10:00:00", "Erro                 ", "um\r\ndois\r\ntrês");
  EXPECT_EQ(frm_.getQuantidadeLinhas(), 1) << "the first row after clearing is row 0";
  // Height is 24 pixels per line of text: three lines separated by "\r\n" give 72.
  EXPECT_EQ(frm_.grade()->rowHeight(0), 3 * 24);
  frm_.logMensagem("16/12/2026 10:00:01", "Aviso                ", "uma linha");
  EXPECT_EQ(frm_.getQuantidadeLinhas(), 2);
  EXPECT_EQ(frm_.grade()->rowHeight(1), 24);
  EXPECT_EQ(frm_.grade()->currentRow(), 1) << "with automatic display the newest row is selected";
}

TEST_F(JanelaGui, RowColoursFollowTheirType) {
  frm_.resize(900, 400);
  frm_.limparGrid();
  frm_.logMensagem("d", "Erro                 ", "e");
  frm_.logMensagem("d", "------- DEBUG -------", "f");
  frm_.logMensagem("d", "Aviso                ", "g");
  // The newest row is selected automatically, and its highlight would hide the colour being
  // sampled.
  frm_.grade()->clearSelection();
  frm_.grade()->setCurrentItem(nullptr);
  const QImage imagem = frm_.grade()->viewport()->grab().toImage();
  // Samples three pixels inside the cell's bottom right corner, away from the short text and the
  // grid line. It looks at column 0 while the type stands in column 1, so the colour must reach
  // beyond the type's own cell.
  auto cor = [&](int linha) {
    const QRect r = frm_.grade()->visualItemRect(frm_.grade()->item(linha, 0));
    return imagem.pixelColor(r.right() - 3, r.bottom() - 3);
  };
  EXPECT_EQ(cor(0), QColor(Qt::yellow));
  EXPECT_EQ(cor(1), QColor(Qt::cyan));
  EXPECT_NE(cor(2), QColor(Qt::yellow));
  EXPECT_NE(cor(2), QColor(Qt::cyan));
}

TEST_F(JanelaGui, ShiftAltDTogglesDebugRowsAndOtherKeysShowTheState) {
  frm_.limparGrid();
  teclas(Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_TRUE(frm_.getMostrarMensagensDebug());
  EXPECT_EQ(celula(0, 1), "------- DEBUG -------");
  EXPECT_EQ(celula(0, 2), "==== Mostrar mensagens de Debug. ====");
  // An added Ctrl does not stop the toggle; Shift and Alt are what count.
  teclas(Qt::Key_D, Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  EXPECT_FALSE(frm_.getMostrarMensagensDebug());
  EXPECT_EQ(celula(1, 2), "==== Não mostrar mensagens de Debug. ====");
  // Another letter with Shift+Alt leaves the switch alone but still logs its state, here as the
  // third row.
  teclas(Qt::Key_X, Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_FALSE(frm_.getMostrarMensagensDebug());
  EXPECT_EQ(celula(2, 2), "==== Não mostrar mensagens de Debug. ====");
  teclas(Qt::Key_D, Qt::ShiftModifier);
  EXPECT_EQ(frm_.getQuantidadeLinhas(), 3) << "without Alt nothing happens";
}

TEST_F(JanelaGui, LogThreadReachesTheGridOnTheMainThreadAndIsReleasedAtClose) {
  frm_.limparGrid();
  // -1 means the thread has not finished. The main thread must keep processing events until then,
  // since the call waits for it to run the function; joining first would block both.
  std::atomic<int> resultado{-1};
  std::thread t([&] { resultado = frm_.sincronizar([&] { frm_.logMensagem("d", "Aviso", "da thread"); }) ? 1 : 0; });
  while (resultado.load() < 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  t.join();
  EXPECT_EQ(resultado.load(), 1);
  EXPECT_EQ(celula(0, 2), "da thread");

  // Once the window closes, a waiting call gives up instead of blocking the
  // thread the window is about to join.
  frm_.tratarFimSessao();
  std::thread t2([&] { resultado = frm_.sincronizar([] {}) ? 1 : 0; });
  // No events are processed here, so this join returns only if the call gives up by itself. The 1
  // left from the first call makes the 0 below a fresh result.
  t2.join();
  EXPECT_EQ(resultado.load(), 0);
}

}  // namespace
