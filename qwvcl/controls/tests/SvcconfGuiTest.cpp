#include "qwvcl/controls/SvcconfQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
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
    posicao = janela.pos();  // the frame's position, as the desktop programs keep it
    SalvaConfForm(janela, "EMPRESAS");
  }
  QWidget outra;
  outra.setObjectName("Busca1");
  outra.setGeometry(10, 10, 200, 100);
  outra.show();
  CarregaConfForm(outra, "EMPRESAS");
  EXPECT_EQ(outra.pos(), posicao);
  EXPECT_EQ(outra.size(), QSize(420, 260));

  QWidget fixa;
  fixa.setObjectName("Busca1");
  fixa.setFixedSize(200, 100);
  fixa.show();
  CarregaConfForm(fixa, "EMPRESAS");
  EXPECT_EQ(fixa.size(), QSize(200, 100));  // a fixed border keeps its size
  EXPECT_EQ(fixa.pos(), posicao);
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
