/*
 * Checks the heartbeat writer against real files in a temporary folder. One test drives it with a
 * test clock, so the exact text, the waiting time and the file names can be compared; the other
 * runs writers on the system clock against a thread that takes each published file by renaming it,
 * as a monitor would.
 */
#include "server/core/tarefas/ControleVNemExecucao.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/core/testing/RelogioTeste.h"

namespace fs = std::filesystem;

namespace {

class ControleVN : public ::testing::Test {
 protected:
  std::string ler(const char* nome) { return vorn_test::readText(pasta_ / nome); }
  vorn_test::TempDir tmp_{"controlevn"};
  // Initialised from tmp_, so it must stay declared after it.
  const fs::path pasta_ = tmp_.path();
};

TEST_F(ControleVN, AHeartbeatIsTwoLinesPublishedByRenameNeverOverAnUntakenOne) {
  RelogioTeste relogio(plat::encodeDate(2026, 12, 15) + plat::encodeTime(18, 45, 7, 0));
  std::vector<std::string> depoisDeGravar;
  gravarControleVNemExecucao(pasta_, relogio, std::chrono::milliseconds(500),
                             [&](const std::string& linha) { depoisDeGravar.push_back(linha); });
  // The second line is the same moment as a day number with a decimal comma: 18:45:07 is 67507 of
  // 86400 seconds, or 0.7813310185.
  EXPECT_EQ(ler(kArqControleVNintermediario), "15/12/2026 18:45:07\r\n46371,7813310185\r\n");
  EXPECT_FALSE(fs::exists(pasta_ / kArqControleVNgravar));
  EXPECT_EQ(depoisDeGravar, std::vector<std::string>{"15/12/2026 18:45:07"});
  // Twice the 500 ms passed in, all spent after the stamp was taken.
  EXPECT_EQ(relogio.decorrido, std::chrono::milliseconds(1000));

  // The monitor has not taken it: the next one stays under the first name.
  relogio.sleep(std::chrono::milliseconds(2000));
  gravarControleVNemExecucao(pasta_, relogio, std::chrono::milliseconds(100));
  EXPECT_EQ(ler(kArqControleVNintermediario), "15/12/2026 18:45:07\r\n46371,7813310185\r\n");
  // 18:45:07 plus the 1 s of the first call and the 2 s slept gives 18:45:10.
  EXPECT_EQ(ler(kArqControleVNgravar), "15/12/2026 18:45:10\r\n46371,7813657407\r\n");

  // A folder that is not there: nothing is thrown.
  gravarControleVNemExecucao(pasta_ / "nao-existe", relogio, std::chrono::milliseconds(0));
}

// Threads writing heartbeats at once while a monitor takes them: every file
// the monitor takes is whole.
TEST_F(ControleVN, WritersOnManyThreadsNeverPublishAShortFile) {
  std::atomic<bool> fim{false};
  std::atomic<int> lidos{0};
  std::vector<std::string> ruins;
  std::thread monitor([&] {
    const fs::path publicado = pasta_ / kArqControleVNintermediario;
    const fs::path lendo = pasta_ / "EmExecucao_ler.txt";
    while (!fim) {
      std::error_code ec;
      fs::rename(publicado, lendo, ec);
      // Nothing is published at the moment, so try again.
      if (ec) continue;
      std::ifstream in(lendo, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      const auto partes = plat::split(s.str(), '\n');
      // Two lines each ending in a line feed split into three parts, the last one empty; a file
      // cut short fails one of the three checks.
      if (partes.size() != 3 || !partes[2].empty() || partes[1].find(',') == std::string::npos) {
        ruins.push_back(s.str());
      }
      ++lidos;
    }
  });
  std::vector<std::thread> escritores;
  for (int t = 0; t < 4; ++t) {
    escritores.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        gravarControleVNemExecucao(pasta_, plat::Clock::system(), std::chrono::milliseconds(0));
      }
    });
  }
  for (auto& e : escritores) e.join();
  // Set only after the writers are joined, so the monitor runs throughout their work; ruins is
  // read only once the monitor is joined too, and needs no lock.
  fim = true;
  monitor.join();
  // Without a single file taken, the next check would pass without proving anything.
  EXPECT_GT(lidos.load(), 0);
  // front() is evaluated only when the check fails, hence never on an empty list.
  EXPECT_TRUE(ruins.empty()) << ruins.front();
}

}  // namespace
