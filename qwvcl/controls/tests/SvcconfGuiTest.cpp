#include "qwvcl/controls/SvcconfQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "tests/GuiTestSupport.h"

namespace {

class SvcconfGui : public ::testing::Test {
 protected:
  void SetUp() override {
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.NumeroUsuario = 3;
  }
  void TearDown() override { vg.NumeroUsuario = 0; }
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas pastas;
};

}  // namespace

TEST_F(SvcconfGui, WindowComesBackWithItsGeometry) {
  QPoint posicao;
  {
    QWidget janela;
    janela.setObjectName("Busca1");
    janela.setGeometry(120, 80, 420, 260);
    janela.show();
    posicao = janela.geometry().topLeft();
    SalvaConfForm(janela, "EMPRESAS");
  }
  QWidget outra;
  outra.setObjectName("Busca1");
  outra.setGeometry(10, 10, 200, 100);
  outra.show();
  CarregaConfForm(outra, "EMPRESAS");
  EXPECT_EQ(outra.geometry().topLeft(), posicao);
  EXPECT_EQ(outra.size(), QSize(420, 260));

  QWidget fixa;
  fixa.setObjectName("Busca1");
  fixa.setFixedSize(200, 100);
  fixa.show();
  CarregaConfForm(fixa, "EMPRESAS");
  EXPECT_EQ(fixa.size(), QSize(200, 100));  // a fixed border keeps its size
  EXPECT_EQ(fixa.geometry().topLeft(), posicao);
}

// What is kept and what is restored are the same thing, the client area's
// position: a frame position read and then given back as the client's would
// move the window by its frame at each opening. The offscreen platform frames
// a window with a 2-pixel border, so a mix shows here too; on an X server
// with a window manager the frame is the title bar.
TEST_F(SvcconfGui, ADialogOpenedAgainAndAgainStaysWhereItWasClosed) {
  QDialog janela;
  janela.setFixedSize(240, 120);
  janela.setGeometry(QRect(QPoint(300, 189), janela.size()));
  janela.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
  QWFormConfQt conf(janela);
  EXPECT_EQ(QPoint(conf.Left(), conf.Top()), janela.geometry().topLeft());
  janela.hide();

  // Opened as the library's dialogs open: the layout is loaded once shown,
  // saved when closed.
  for (int abertura = 1; abertura <= 5; ++abertura) {
    SCOPED_TRACE(abertura);
    QDialog dialogo;
    dialogo.setObjectName("Busca1");
    dialogo.setFixedSize(240, 120);
    dialogo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialogo));
    if (abertura == 1)
      dialogo.setGeometry(QRect(QPoint(300, 189), dialogo.size()));  // where the user put it
    else
      CarregaConfForm(dialogo, "");
    // A window manager answers the move when it gets to it.
    (void)QTest::qWaitFor([&] { return dialogo.geometry().topLeft() == QPoint(300, 189); }, 2000);
    EXPECT_EQ(dialogo.geometry().topLeft(), QPoint(300, 189));
    SalvaConfForm(dialogo, "");
    dialogo.close();
  }
}

TEST_F(SvcconfGui, ReportRequestControlsRoundTrip) {
  auto montar = [](QWidget& j) {
    j.setObjectName("PedeRel1");
    for (const char* n : {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"})
      (new QRadioButton(&j))->setObjectName(n);
    for (const char* n : {"MaskEdit1", "MaskEdit2", "MaskEdit3"}) (new QLineEdit(&j))->setObjectName(n);
    for (const char* n : {"CheckBox1", "CheckBox2", "CheckBox4"}) (new QCheckBox(&j))->setObjectName(n);
    auto* c = new QComboBox(&j);
    c->setObjectName("ComboBox1");
    c->addItems({"N\u00e3o", "PDF", "Excel"});
  };
  {
    QWidget j;
    montar(j);
    j.findChild<QRadioButton*>("RadioButton2")->setChecked(true);
    j.findChild<QLineEdit*>("MaskEdit1")->setText("2800");
    j.findChild<QLineEdit*>("MaskEdit2")->setText("50");
    j.findChild<QCheckBox*>("CheckBox4")->setChecked(true);
    j.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(1);
    SalvaConfForm(j, "Balancete");
  }
  QWidget j;
  montar(j);
  CarregaConfForm(j, "Balancete");
  EXPECT_TRUE(j.findChild<QRadioButton*>("RadioButton2")->isChecked());
  EXPECT_FALSE(j.findChild<QRadioButton*>("RadioButton3")->isChecked());
  EXPECT_EQ(j.findChild<QLineEdit*>("MaskEdit1")->text(), "2794");
  EXPECT_EQ(j.findChild<QLineEdit*>("MaskEdit2")->text(), "50");
  EXPECT_TRUE(j.findChild<QCheckBox*>("CheckBox4")->isChecked());
  EXPECT_EQ(j.findChild<QComboBox*>("ComboBox1")->currentIndex(), 1);
}
