// The settings each program hands its libraries at start-up, read from a
// conf.ini and a secrets file of the test's own.

#include "server/app/ConfiguracaoInicial.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/base/UiHooks.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ProgramLauncher.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/Embaralhamento.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/app/tests/ProgramaTeste.h"

namespace fs = std::filesystem;

namespace {

// The settings under test are process-wide, so the destructor puts the log sink, drive mapping,
// command prefix and certificate password back to empty for the next test. Each test reads from a
// temporary folder of its own.
class ConfiguracaoInicial : public testing::Test {
 protected:
  ConfiguracaoInicial() {
    plat::secrets::setPath(tmp.path() / "secrets.conf");
    // The sink captures this fixture, so it has to be removed before log is destroyed.
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& t) { log += t + "\n"; });
  }
  ~ConfiguracaoInicial() override {
    plat::ui::setLogSink({});
    plat::PathMapper::setGlobal({});
    plat::ProgramLauncher::setWindowsCommandPrefix("");
    vg.SenhaCertificado.clear();
  }
  // Rewrites the whole file on each call, so earlier settings vanish. A test that never calls it
  // runs without a conf.ini.
  void conf(const std::string& linhas) {
    std::ofstream(tmp.path() / "conf.ini", std::ios::binary) << "[VORN]\r\n" << linhas;
  }

  vorn_test::TempDir tmp{"vorn-servidor"};
  std::string log;
};

TEST_F(ConfiguracaoInicial, DrivesWindowsPrefixAndCertificatePassword) {
  // The prefix has a space in front, two in the middle and one at the end; the expected result is
  // exactly two arguments, with no empty ones.
  conf("Unidades=Q=" + tmp.path().string() + "\r\nPrefixoProgramasWindows= /opt/wine/bin/wine  --x \r\n");
  plat::secrets::put("senha_certificado", "senha-das-exportacoes");
  carregarConfiguracaoInicial(tmp.path());
  EXPECT_EQ(plat::PathMapper::global().toLocal("Q:\\A\\b.txt"), tmp.path() / "A" / "b.txt");
  EXPECT_EQ(plat::ProgramLauncher::windowsCommandPrefix(), (std::vector<std::string>{"/opt/wine/bin/wine", "--x"}));
  EXPECT_EQ(vg.SenhaCertificado, "senha-das-exportacoes");
  // Compares addresses, not contents: the same object means that no table file is in use.
  EXPECT_EQ(&tabelasEmbaralhamento(), &tabelasEmbaralhamentoPadrao());
  EXPECT_EQ(log, "");
}

// Neither conf.ini nor secrets.conf exists in this folder, so both values set beforehand must be
// emptied by the reading itself.
TEST_F(ConfiguracaoInicial, WithoutSettingsWindowsProgramsRunDirectlyAndNoExportPasswordIsKept) {
  // What an earlier reading may have left is replaced, not kept.
  plat::ProgramLauncher::setWindowsCommandPrefix("wine");
  vg.SenhaCertificado = "antiga";
  carregarConfiguracaoInicial(tmp.path());
  EXPECT_TRUE(plat::ProgramLauncher::windowsCommandPrefix().empty());
  EXPECT_EQ(vg.SenhaCertificado, "");
  EXPECT_EQ(&tabelasEmbaralhamento(), &tabelasEmbaralhamentoPadrao());
}

TEST_F(ConfiguracaoInicial, ABadDriveListOrSecretsFileIsLoggedAndTheRestIsRead) {
  conf("Unidades=sem letra\r\nPrefixoProgramasWindows=wine\r\n");
  std::ofstream(tmp.path() / "secrets.conf") << "senha_certificado=exposta\n";
  // Adds read permission for others to whatever the file was created with; that bit is what gets
  // the secrets file refused.
  fs::permissions(tmp.path() / "secrets.conf", fs::perms::others_read, fs::perm_options::add);
  carregarConfiguracaoInicial(tmp.path());
  // The prefix comes after the bad drive list in the file, so finding it set shows that the
  // reading went on.
  EXPECT_EQ(plat::ProgramLauncher::windowsCommandPrefix(), std::vector<std::string>{"wine"});
  EXPECT_EQ(vg.SenhaCertificado, "") << "a secret readable by others is never used";
  EXPECT_NE(log.find("sem letra"), std::string::npos) << log;
  EXPECT_NE(log.find("secrets.conf"), std::string::npos) << log;
  // The log may name the refused file but must not repeat the secret in it.
  EXPECT_EQ(log.find("exposta"), std::string::npos) << log;
}

TEST_F(ConfiguracaoInicial, ScramblingTablesAreLoadedFromTheProgramsFolder) {
  fs::copy_file(VORN_TABELA_EMBARALHAMENTO, tmp.path() / "tabelas.tab");
  // A bare file name is looked up in the folder handed to the reading, not in the working
  // directory.
  conf("TabelaEmbaralhamento=tabelas.tab\r\n");
  carregarConfiguracaoInicial(tmp.path());
  EXPECT_NE(&tabelasEmbaralhamento(), &tabelasEmbaralhamentoPadrao());
}

TEST_F(ConfiguracaoInicial, RefusedScramblingTablesStopTheStart) {
  // Four bytes of text stand in for a table file that can't be accepted.
  std::ofstream(tmp.path() / "curta.tab", std::ios::binary) << "nada";
  conf("TabelaEmbaralhamento=" + (tmp.path() / "curta.tab").string() + "\r\n");
  try {
    carregarConfiguracaoInicial(tmp.path());
    FAIL() << "accepted";
  } catch (const plat::Exception& e) {
    // Searching backwards from position 0 makes this a prefix test: the message must start with
    // the setting's error and the full path, while the reason after the colon is left open.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Tabela de embaralhamento inv\u00e1lida em '" + (tmp.path() / "curta.tab").string() + "': ", 0),
              0u)
        << e.what();
  }
  // The exception must leave the default tables in use, not a half-read set.
  EXPECT_EQ(&tabelasEmbaralhamento(), &tabelasEmbaralhamentoPadrao());
}

// Each reading installs the tables its own settings name: what an earlier
// reading loaded never stays in use, neither when the setting is gone nor
// when the file now named is refused.
TEST_F(ConfiguracaoInicial, AnEarlierReadingsTablesNeverStayInUse) {
  std::ofstream(tmp.path() / "curta.tab", std::ios::binary) << "nada";
  fs::copy_file(VORN_TABELA_EMBARALHAMENTO, tmp.path() / "tabelas.tab");
  // The empty string leaves a conf.ini with only its section line, so the setting is gone; the
  // second value names the refused file.
  for (const char* depois : {"", "TabelaEmbaralhamento=curta.tab\r\n"}) {
    SCOPED_TRACE(depois);
    conf("TabelaEmbaralhamento=tabelas.tab\r\n");
    carregarConfiguracaoInicial(tmp.path());
    // Without this the final check could pass simply because no tables were ever loaded.
    ASSERT_NE(&tabelasEmbaralhamento(), &tabelasEmbaralhamentoPadrao());
    conf(depois);
    // The refused file makes the reading throw and the missing setting doesn't; the exception is
    // dropped so both cases reach the same check.
    try {
      carregarConfiguracaoInicial(tmp.path());
    } catch (const plat::Exception&) {
    }
    EXPECT_EQ(&tabelasEmbaralhamento(), &tabelasEmbaralhamentoPadrao());
  }
}

}  // namespace
