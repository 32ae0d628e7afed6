// The vault task is made and dropped by the server for its forms
// (inicializarNovaTarefaPorTipo) without any company folder: nothing of the
// server's working folder may be touched then.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/testing/TempDir.h"
#include "server/tasks/fiscal/TTarefaDownloadDocumentosCofre.h"

namespace fs = std::filesystem;

TEST(DownloadCofre, AFormTaskLeavesTheWorkingFolderAlone) {
  vorn_test::TempDir tmp("vcofre");
  std::ofstream(tmp.path() / "EMPRESAS.QD");
  const fs::path antes = fs::current_path();
  fs::current_path(tmp.path());
  { TTarefaDownloadDocumentosCofre tarefa; }
  fs::current_path(antes);
  EXPECT_TRUE(fs::exists(tmp.path() / "EMPRESAS.QD"));
}
