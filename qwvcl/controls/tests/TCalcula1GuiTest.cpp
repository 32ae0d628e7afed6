// The calculator window: its keypad feeds the key handling, Esc closes it,
// the memory tape panel and the window moves.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/controls/EventoTeclaGlobal.h"
#include "qwvcl/controls/TCalcula1.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

// Runs the calculator window with real clicks and keys and checks its two tapes, its labels, its
// files and its position. Each test works in a temporary main directory, where the window leaves
// __MCAL3.QD for the memory tape and __SCAL3.QD once the panel is hidden. The running result lives
// in the global Acumulador, which outlasts a window, so set-up and tear-down both zero it. The
// global key hook is cleared afterwards for the same reason.
class CalculadoraGui : public ::testing::Test {
 protected:
  void SetUp() override {
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.NumeroUsuario = 3;
    Acumulador = 0;
    CasasDecimais = -1;
  }
  void TearDown() override {
    EventoTeclaGlobal = nullptr;
    Acumulador = 0;
  }
  // The texts keep their leading blanks, so comparing them also checks the alignment of the tape.
  static QStringList itens(const QListWidget* l) {
    QStringList v;
    for (int i = 0; i < l->count(); ++i) v << l->item(i)->text();
    return v;
  }
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
};

}  // namespace

TEST_F(CalculadoraGui, KeypadButtonsWorkLikeTheirKeys) {
  TCalcula1 c;
  c.show();
  QApplication::setActiveWindow(&c);
  for (char k : std::string("7+2+=")) c.botaoDaTecla(k)->click();
  // Lines are padded on the left to 25 characters: 21 blanks before "7 + ", 18 before "9,00 = ".
  // The total of 7 and 2 appears only at the "=".
  EXPECT_EQ(itens(c.ListBox1),
            (QStringList{QString(21, ' ') + "7 + ", QString(21, ' ') + "2 + ", QString(18, ' ') + "9,00 = "}));
  EXPECT_EQ(c.Label2->text(), "9,00");
  EXPECT_EQ(c.ListBox2->count(), 3);
  EXPECT_TRUE(plat::fileExists(dir / "__MCAL3.QD"));

  // Typed keys reach the form whatever control has the focus.
  QTest::keyClicks(c.ListBox2, "3*");
  EXPECT_EQ(c.ListBox1->item(c.ListBox1->count() - 1)->text().trimmed(), "3 *");
  QTest::keyClick(&c, Qt::Key_Escape);
  EXPECT_FALSE(c.isVisible());
  // A number typed after "=" starts afresh: "3*" leaves 3 and takes nothing from the earlier 9.
  EXPECT_EQ(Acumulador, 3);
}

TEST_F(CalculadoraGui, DoubleClickOnTheMemoryTapeClearsItOnceConfirmed) {
  std::vector<std::string> perguntas;
  // The handler reads this variable at each question, so changing it later changes the answer
  // without a new handler.
  plat::ui::Button resposta = plat::ui::No;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    perguntas.push_back(r.title + ": " + r.text);
    EXPECT_EQ(r.defaultButton, plat::ui::No);
    return resposta;
  });
  TCalcula1 c;
  c.show();
  c.FormKeyPress('4');
  c.FormKeyPress('+');
  ASSERT_EQ(c.ListBox2->count(), 1);
  emit c.ListBox2->itemDoubleClicked(c.ListBox2->item(0));
  EXPECT_EQ(c.ListBox2->count(), 1);  // not confirmed
  resposta = plat::ui::Yes;
  emit c.ListBox2->itemDoubleClicked(c.ListBox2->item(0));
  // The handler refers to locals of this test and must be gone before they are.
  plat::ui::setMessageHandler({});
  ASSERT_EQ(perguntas.size(), 2u);
  EXPECT_EQ(perguntas[0],
            "Calculadora - Mem\u00f3ria: ATEN\u00c7\u00c3O: Confirma limpeza total da mem\u00f3ria de c\u00e1lculos?");
  EXPECT_EQ(c.ListBox2->count(), 0);
  EXPECT_FALSE(plat::fileExists(dir / "__MCAL3.QD"));
}

TEST_F(CalculadoraGui, PreloadAndTheMemoryPanel) {
  TCalcula1 c;
  // Both values are set before show, which puts them on the tape as if typed. With '-' the 150 is
  // taken from zero, giving -150,00.
  c.ValorInicial = 150;
  c.OperacaoInicial = '-';
  c.show();
  QApplication::setActiveWindow(&c);
  EXPECT_EQ(c.ListBox1->item(0)->text(), QString(19, ' ') + "150 - ");
  EXPECT_EQ(c.Label2->text(), "-150,00");
  EXPECT_EQ(c.Label3->text(), "<<");
  EXPECT_EQ(c.width(), 381);

  QTest::keyClick(&c, '<');  // hides the memory tape, for the next openings too
  EXPECT_EQ(c.Label3->text(), ">>");
  EXPECT_EQ(c.width(), 208);
  EXPECT_TRUE(plat::fileExists(dir / "__SCAL3.QD"));
  c.close();
  TCalcula1 outra;
  outra.show();
  // A second window opens with the panel already hidden, so the choice outlives the window that
  // made it.
  EXPECT_EQ(outra.Label3->text(), ">>");
  EXPECT_EQ(outra.Label2->text(), "-150,00");  // the process's last result
}

TEST_F(CalculadoraGui, CtrlKeysMoveTheWindowAfterTheGlobalHook) {
  std::vector<int> vistas;
  // The hook gets the key by reference and may change it; this one only records it.
  EventoTeclaGlobal = [&](int& k, TShiftState) { vistas.push_back(k); };
  TCalcula1 c;
  c.show();
  QApplication::setActiveWindow(&c);
  QTest::keyClick(&c, Qt::Key_Home, Qt::ControlModifier);
  // Home goes to the left edge position 2 and PageUp to the top at 0, while Down is relative and
  // adds 10 to the current y.
  EXPECT_EQ(c.x(), 2);
  QTest::keyClick(&c, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(c.y(), 0);
  QTest::keyClick(&c, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(c.y(), 10);
  // The hook sees every key down, Ctrl (17) included.
  EXPECT_EQ(vistas, (std::vector<int>{17, 36, 17, 33, 17, 40}));

  // A hook that swallows the key leaves the window where it is.
  EventoTeclaGlobal = [](int& k, TShiftState) { k = 0; };
  // With the key set to 0 the window no longer sees Up, so y stays at 10 where a move would have
  // changed it.
  QTest::keyClick(&c, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(c.y(), 10);
}
