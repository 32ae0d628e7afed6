// Windows of other programs found and closed by title and by process, in an
// X server of the test's own with a program that shows titled windows.

#include <gtest/gtest.h>

#include <string>

#include "platform/desktop/TopWindows.h"
#include "platform/desktop/testing/ServidorXTeste.h"
#include "platform/testing/HelperProcess.h"
#include "server/core/tarefas/Processos.h"

namespace {

class ProcessosJanelasGui : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(servidorX_.display().empty());
    plat::desktop::setDisplayName(servidorX_.display());
    ASSERT_EQ(programa_.send("abrir " + servidorX_.display()), "ok");
  }
  void TearDown() override { plat::desktop::setDisplayName({}); }

  // A window of the program that closes on the close button's request.
  HJanela janela(const std::string& titulo) {
    const std::string resposta = programa_.send("janela fecha " + titulo);
    EXPECT_EQ(resposta.rfind("ok ", 0), 0u) << resposta;
    return std::stoul(resposta.substr(3));
  }
  bool existe(HJanela j) { return programa_.send("existe " + std::to_string(j)) == "sim"; }

  vorn_test::ServidorX servidorX_;
  vorn_test::HelperProcess programa_{VORN_JANELA_TESTE};
};

TEST_F(ProcessosJanelasGui, ExactTitleClosesOnlyThatWindowAndOtherCaseOnlyThroughTheCaseInsensitiveCall) {
  const HJanela efqw = janela("EFQW.EXE");
  const HJanela geqw = janela("GEQW.exe");
  const HJanela outra = janela("Relatório Fiscal");

  fecharJanela("EFQW.EXE");
  EXPECT_FALSE(existe(efqw));
  EXPECT_TRUE(existe(geqw));
  EXPECT_TRUE(existe(outra)) << "another window is left alone";

  fecharJanela("GEQW.EXE");
  EXPECT_TRUE(existe(geqw)) << "the exact call keeps the case";
  fecharJanelaPorTitulo("GEQW.EXE");
  EXPECT_FALSE(existe(geqw));
  fecharJanelaPorTitulo("RELATÓRIO FISCAL");
  EXPECT_FALSE(existe(outra)) << "accented letters compare without case too";

  // No window of that title: nothing, no error.
  fecharJanela("EFQW.EXE");
  fecharJanelaPorTitulo("nenhuma");
}

TEST_F(ProcessosJanelasGui, AProcessWindowIsFoundByItsId) {
  EXPECT_EQ(buscarJanelaPorIdProcesso(programa_.pid()), 0u) << "no window yet";
  const HJanela j = janela("VORN.EXE");
  EXPECT_EQ(buscarJanelaPorIdProcesso(programa_.pid()), j);
  vorn_test::HelperProcess outro{VORN_JANELA_TESTE};
  EXPECT_EQ(buscarJanelaPorIdProcesso(outro.pid()), 0u) << "a process without windows";
  EXPECT_EQ(buscarJanelaPorIdProcesso(-1), 0u);
}

TEST(ProcessosJanelas, WithoutAnXServerNothingIsFoundOrClosed) {
  // A display that no server serves: as a machine without a display.
  plat::desktop::setDisplayName(":4093");
  fecharJanela("EFQW.EXE");
  fecharJanelaPorTitulo("EFQW.EXE");
  EXPECT_EQ(buscarJanelaPorIdProcesso(1), 0u);
  plat::desktop::setDisplayName({});
}

}  // namespace
