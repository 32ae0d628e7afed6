/*
 * Tests how AbreArq creates, retries and gives up on files, and when the global folder settings
 * switch to a local temporary folder. The AbreArq tests replace the sleep function with one that
 * records each wait, so half a minute of retries runs at once and can be counted.
 */
#include "qwvcl/recordengine/AbreArq.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/Exception.h"
#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {
// At file scope, so the sleep replacement reaches it without a capture; SetUp empties it for each
// test.
std::vector<int> esperas;
class AbreArqTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    esperas.clear();
    plat::setSleepFunction([](int ms) { esperas.push_back(ms); });
  }
  // Otherwise the recorder would stay installed for later tests in the same process.
  void TearDown() override { plat::setSleepFunction(nullptr); }
  vorn_test::TempDir dir;
};
using AbreArqProc = AbreArqTeste;
}  // namespace

TEST_F(AbreArqTeste, MissingFileAndFolderAreCreated) {
  plat::File f;
  ASSERT_TRUE(AbreArq(f, dir / "GRUPO1/001/DIST0324.QD", false, false, "Distribui\u00e7\u00e3o"));
  EXPECT_TRUE(f.isOpen());
  EXPECT_EQ(f.size(), 0);
  EXPECT_TRUE(esperas.empty());
  // A read-only open creates a missing file too.
  plat::File leitura;
  ASSERT_TRUE(AbreArq(leitura, dir / "GRUPO1/001/OUTRO.QD", true, false, "X"));
  EXPECT_TRUE(leitura.readOnly());
}

TEST_F(AbreArqProc, HeldFileFailsAfterSixtyOneAttempts) {
  ASSERT_TRUE(plat::createEmptyFile(dir / "DIST.QD"));
  // The file is held by a second process, as another user's program would hold it.
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  ASSERT_EQ(outro.send("open " + (dir / "DIST.QD") + " rw write"), "ok");
  plat::File f;
  try {
    AbreArq(f, dir / "DIST.QD", true, false, "Distribui\u00e7\u00e3o");
    ADD_FAILURE() << "opened a held file";
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Erro on AbreArq. 'Distribui\u00e7\u00e3o>\r\n" + (dir / "DIST.QD") + ".\r\nErro na abertura");
  }
  // No wait follows the last failure: 61 attempts leave 60 waits of 500 ms.
  EXPECT_EQ(esperas, std::vector<int>(60, 500));
  esperas.clear();
  // With the fourth argument true, the same failure returns false instead of throwing.
  EXPECT_FALSE(AbreArq(f, dir / "DIST.QD", false, true, "X"));
  EXPECT_EQ(esperas.size(), 60u);
  outro.stop();
  EXPECT_TRUE(AbreArq(f, dir / "DIST.QD", false, true, "X"));
}

TEST(LocalTemporario, StaysOffUnlessWantedOnAnotherFileSystem) {
  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas guarda;
  vg.DiretorioPrincipal = dir / "GRUPO1/";
  vg.LocalTemporario = dir / "tmp/";
  vg.UsaLocalTemporario = false;
  vg.IniciaLocalTemporario();
  EXPECT_FALSE(vg.LocalTemporarioAtivo);
  vg.UsaLocalTemporario = true;
  // Both folders lie under dir, so the temporary one is neither used nor created.
  vg.IniciaLocalTemporario();  // same file system as the main folder
  EXPECT_FALSE(vg.LocalTemporarioAtivo);
  EXPECT_FALSE(plat::directoryExists(dir / "tmp"));
  EXPECT_TRUE(vg.FinalizaLocalTemporario());

  struct stat a {
  }, b{};
  // Differing st_dev values prove two file systems; without them the active case cannot be tried.
  if (::stat("/dev/shm", &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system here";
  // The process number keeps test runs at the same time apart.
  vg.LocalTemporario = "/dev/shm/vorn-local-" + std::to_string(::getpid()) + "/";
  vg.IniciaLocalTemporario();
  EXPECT_TRUE(vg.LocalTemporarioAtivo);
  EXPECT_FALSE(vg.FinalizaLocalTemporario());  // the folder is never removed
  ::rmdir(vg.LocalTemporario.c_str());
  vg.LocalTemporario.clear();
  vg.UsaLocalTemporario = false;
}
