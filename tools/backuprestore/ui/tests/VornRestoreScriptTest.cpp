// VornRestore run from a script, as an administrator restores a dump by hand:
// `out=$(./VornRestore vorn <dump> 2>&1)` must come back once the tool ends,
// with the server it starts writing to DireruziVorn.log, not to the pipe.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/backup/TBackupVORN.h"
#include "server/backup/tests/BackupTestSupport.h"

using namespace std::chrono_literals;

namespace {

TEST(VornRestoreScriptDb, CapturedOutputEndsWithTheToolAndTheServerWritesItsLog) {
  plat::testdb::TestDatabase banco;
  const auto s = banco.settings();
  vorn_test::TempDir pasta("vorn-restore");
  const auto p = pasta.path();
  vorn_test::escreverConf(p, s);
  vorn_test::usarSenha(p, s.password);
  {
    plat::db::Connection c(s);
    c.exec("CREATE TABLE tb_teste (id INTEGER PRIMARY KEY)");
  }
  const auto dump = p / "vorn.backup";
  ASSERT_TRUE(TBackupVORN(p).executarBackup(processarEspacos(dump.string())).ends_with("Backup concluído com sucesso!\r\n"));
  std::filesystem::copy_file(VORN_RESTORE, p / "VornRestore");
  // The server it starts stays up for two minutes, as a real one would.
  const auto servidor = p / "DireruziVorn";
  vorn_test::escreverArquivo(servidor, "#!/bin/sh\necho $$ > servidor.pid\necho servidor iniciado\nexec sleep 120\n");
  ::chmod(servidor.c_str(), 0755);
  struct Parar {
    std::filesystem::path pid;
    ~Parar() {
      const std::string texto = vorn_test::readText(pid);
      if (!texto.empty()) ::kill(-std::stoi(texto), SIGKILL);  // its own session and group
    }
  } parar{p / "servidor.pid"};

  plat::SpawnOptions opcoes;
  opcoes.argv = {"/bin/sh", "-c", "out=$(\"$0\" vorn \"$1\" 2>&1); echo \"status=$?\"", (p / "VornRestore").string(),
                 dump.string()};
  opcoes.workingDirectory = p;
  opcoes.output = plat::ChildOutput::Capture;
  auto script = plat::ChildProcess::spawn(opcoes);
  ASSERT_TRUE(script.wait(90s)) << "the script still waits for its $(...)";
  EXPECT_EQ(script.output(), "status=0\n");
  ASSERT_TRUE(vorn_test::eventually([&] {
    return vorn_test::readText(p / "DireruziVorn.log") == "servidor iniciado\n";
  })) << vorn_test::readText(p / "DireruziVorn.log");
}

}  // namespace
