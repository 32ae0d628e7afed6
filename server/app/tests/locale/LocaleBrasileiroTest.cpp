// The server's numbers under an office's environment. This executable's main
// (the shared GUI test main, built with VORN_GUI_TEST_LOCALE) sets LANG and
// LC_ALL to pt_BR.UTF-8 before creating QApplication, which hands them to the
// C library, and then runs the start-up of every Qt program of ours
// (qwvcl::ui::initialiseApplication).

#include <clocale>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/base/Strings.h"
#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/app/PulsoJanela.h"
#include "server/core/tarefas/ControleVNemExecucao.h"
#include "server/core/testing/RelogioTeste.h"

namespace {

// QApplication took the locale from the environment; else nothing below is proved.
void exigirLocaleDoEscritorio() {
  ASSERT_EQ(std::strncmp(std::setlocale(LC_CTYPE, nullptr), "pt_BR", 5), 0)
      << "pt_BR.UTF-8 is not installed (scripts/install-deps.sh generates it)";
}

TEST(LocaleBrasileiroGui, TheProgramPrintsNumbersWithAPointAndItsOwnTextsWithTheComma) {
  exigirLocaleDoEscritorio();
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(plat::strprintf("%.1f", 12.5), "12.5");
  EXPECT_EQ(plat::floatToStr(46000.5), "46000,5");
  EXPECT_EQ(textoPulso(46000.5), "46000,5");

  // The scheduler's heartbeat for the monitor: its second line is the number.
  const vorn_test::TempDir pasta("vorn-locale");
  RelogioTeste relogio(46000.5);
  gravarControleVNemExecucao(pasta.path(), relogio, std::chrono::milliseconds(0));
  EXPECT_EQ(vorn_test::readText(pasta.path() / kArqControleVNintermediario), "09/12/2025 12:00:00\r\n46000,5\r\n");
}

TEST(LocaleBrasileiroDb, ADoubleGoesThroughABoundParameterAndComesBack) {
  exigirLocaleDoEscritorio();
  plat::testdb::TestDatabase banco;
  plat::db::Connection conexao(banco.settings());
  EXPECT_EQ(plat::db::Param(12.5).text(), "12.5");
  const auto r = conexao.exec("SELECT $1::float8, $1::float8 * 2", {12.5});
  EXPECT_EQ(r[0][0].asDouble(), 12.5);
  EXPECT_EQ(r[0][1].asDouble(), 25.0);
}

}  // namespace
