// What the window layer finds and how it asks to close, in an X server of the
// test's own without a window manager.

#include "platform/desktop/TopWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/desktop/testing/ServidorXTeste.h"
#include "platform/testing/HelperProcess.h"

using namespace std::chrono_literals;
namespace desktop = plat::desktop;

namespace {

// The fixture runs a private X server and a helper program that opens windows in it, so a test
// creates windows through the helper and looks at them through the window layer. SetUp points both
// at the same display.
class TopWindowsGui : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(servidorX_.display().empty());
    desktop::setDisplayName(servidorX_.display());
    ASSERT_EQ(programa_.send("abrir " + servidorX_.display()), "ok");
  }
  // The display name outlives a test, so it is cleared here; otherwise later calls would ask a
  // server that has already stopped.
  void TearDown() override { desktop::setDisplayName({}); }

  desktop::WindowId janela(const std::string& modo, const std::string& titulo) {
    const std::string resposta = programa_.send("janela " + modo + " " + titulo);
    EXPECT_EQ(resposta.rfind("ok ", 0), 0u) << resposta;
    return static_cast<desktop::WindowId>(std::stoul(resposta.substr(3)));
  }
  bool existe(desktop::WindowId j) { return programa_.send("existe " + std::to_string(j)) == "sim"; }

  // The server is declared first so that it is destroyed last, after the helper that is connected
  // to it.
  vorn_test::ServidorX servidorX_;
  vorn_test::HelperProcess programa_{VORN_JANELA_TESTE};
};

TEST_F(TopWindowsGui, TitlesMatchExactlyOrWithoutCaseAndEveryMatchIsFound) {
  const auto a = janela("fecha", "Ajuda VORN");
  const auto b = janela("sem", "AJUDA VORN");
  // A longer title that begins with the wanted one; it must stay out of both results.
  janela("sem", "Ajuda VORN 2");
  EXPECT_EQ(desktop::findByTitle("Ajuda VORN", false), (std::vector<desktop::WindowId>{a}));
  const auto semCaixa = desktop::findByTitle("ajuda vorn", true);
  // The size is asserted and each window looked up, so the test does not depend on the order of
  // the matches.
  ASSERT_EQ(semCaixa.size(), 2u);
  EXPECT_NE(std::find(semCaixa.begin(), semCaixa.end(), a), semCaixa.end());
  EXPECT_NE(std::find(semCaixa.begin(), semCaixa.end(), b), semCaixa.end());
  EXPECT_TRUE(desktop::findByTitle("Ajuda", true).empty()) << "the whole title, not a part";
}

TEST_F(TopWindowsGui, CloseUsesTheDeleteProtocolAndNeedsAManagerOtherwise) {
  const auto fecha = janela("fecha", "Com protocolo");
  const auto sem = janela("sem", "Sem protocolo");
  EXPECT_TRUE(desktop::close(fecha, 30s));
  EXPECT_FALSE(existe(fecha));
  // Without the protocol only a window manager could close it, and none runs.
  EXPECT_FALSE(desktop::close(sem, 30s));
  EXPECT_TRUE(existe(sem));
  // The window was destroyed by the first close, and a window that is gone counts as closed.
  EXPECT_TRUE(desktop::close(fecha, 30s)) << "a window already gone";
}

// No server is expected on this display. Unlike a vanished window, an unreachable server makes
// close answer false.
TEST(TopWindows, AnUnreachableServerFindsAndClosesNothing) {
  desktop::setDisplayName(":4093");
  EXPECT_TRUE(desktop::findByTitle("x", true).empty());
  EXPECT_EQ(desktop::findByProcess(1), 0u);
  EXPECT_FALSE(desktop::close(12345, 1s));
  desktop::setDisplayName({});
}

}  // namespace
