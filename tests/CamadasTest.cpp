/*
 * Checks the include rules of the tree against small made-up trees and then against the real one.
 * Most tests plant source files under a temporary folder, run the checker on that folder and
 * compare the lines it returns, where an empty list means that everything is allowed. Two tests
 * compare the exact lines, which fixes their wording and order; two go through tables of cases and
 * look only at whether the list is empty. The last test turns each line found in the real source
 * tree into a failure, so a change to the layer table has to agree with both the cases here and
 * the code itself.
 */
#include "tests/Camadas.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Plants one file at a path relative to raiz, replacing its contents if it already exists.
void escrever(const fs::path& raiz, const std::string& arquivo, const std::string& texto) {
  // Only the parent path is created: with the whole path, a folder would take the file's name.
  // Folders already there are accepted, so several files can share one.
  fs::create_directories((raiz / arquivo).parent_path());
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a check reads it.
  std::ofstream(raiz / arquivo) << texto;
}

// A tree of a few files: what the table allows, one include that runs back
// up a layer and one Qt include outside ui/.
TEST(Camadas, APlantedTreeShowsExactlyItsUpwardIncludeAndItsQtOutsideUi) {
  vorn_test::TempDir pasta("camadas");
  const fs::path& raiz = pasta.path();
  escrever(raiz, "platform/base/Texto.h", "#pragma once\n#include <string>\n");
  escrever(raiz, "platform/base/Texto.cpp", "#include \"platform/base/Texto.h\"\n\n#include \"qwvcl/util/Datas.h\"\n");
  escrever(raiz, "platform/emf/Player.cpp", "#include <QPainter>\n#include \"platform/base/Texto.h\"\n");
  escrever(raiz, "qwvcl/util/Datas.h", "#pragma once\n#include \"platform/base/Texto.h\"\n");
  escrever(raiz, "qwvcl/util/Datas.cpp", "#include \"qwvcl/util/Datas.h\"\n#include <QWidget>\n#include <vector>\n");
  // Grade.h and Motor.h are never planted, yet no line is expected for them: the path written in
  // the include decides, not a file on disk.
  escrever(raiz, "qwvcl/report/ui/Janela.cpp",
           "#include <QDialog>\n#include \"qwvcl/controls/Grade.h\"\n#include \"qwvcl/report/Motor.h\"\n");
  escrever(raiz, "qwvcl/report/tests/JanelaGuiTest.cpp",
           "#include <QTest>\n#include \"qwvcl/report/ui/Janela.h\"\n#include \"tests/GuiTestSupport.h\"\n"
           "#include \"platform/testing/TempDir.h\"\n");
  // Spaces around the # are legal in an include. "httplib.h" names no folder, and must not be
  // reported as one the table does not place.
  escrever(raiz, "server/core/Tarefa.cpp", "  #  include \"qwvcl/recordengine/QWTable.h\"\n#include \"httplib.h\"\n");
  escrever(raiz, "server/app/main.cpp", "#include <QApplication>\n#include \"server/core/Tarefa.h\"\n");
  // Both includes would be refused elsewhere; nothing is expected because the folder's name starts
  // with "build".
  escrever(raiz, "build/test/Gerado.cpp", "#include \"server/app/X.h\"\n#include <QWidget>\n");
  // The same include in a .cpp of this folder would run up to server/app; the .md ending keeps it
  // from being read.
  escrever(raiz, "qwvcl/util/LEIAME.md", "#include \"server/app/X.h\"\n");

  // Comparing the whole list also proves that the allowed files add no line.
  EXPECT_EQ(vorn::camadas::verificar(raiz),
            (std::vector<std::string>{
                "platform/base/Texto.cpp:3: include \"qwvcl/util/Datas.h\" (folder platform/base may not include "
                "folder qwvcl/util)",
                "qwvcl/util/Datas.cpp:2: include <QWidget> (folder qwvcl/util may not include Qt)",
            }));
}

// One subsystem reaching into another (a government task reading a table
// definition of the data protection's folder) is refused, and so is one
// subsystem's test reaching into another's; the same include into the
// registry of the core passes.
TEST(Camadas, APlantedIncludeFromOneSubsystemIntoAnotherIsRefused) {
  vorn_test::TempDir pasta("camadas");
  const fs::path& raiz = pasta.path();
  // The same file name stands in two folders, so only the folder can make one include pass and the
  // other fail.
  escrever(raiz, "server/lgpd/TBConfSerpro.h", "#pragma once\n");
  escrever(raiz, "server/core/cadastro/TBConfSerpro.h", "#pragma once\n");
  escrever(raiz, "server/tasks/government/Tarefa.cpp",
           "#include \"server/core/cadastro/TBConfSerpro.h\"\n#include \"server/lgpd/TBConfSerpro.h\"\n");
  escrever(raiz, "server/tasks/fiscal/tests/TarefaTest.cpp", "#include \"server/tasks/government/tests/Teste.h\"\n");

  // The fiscal test was written last but is expected first, since the lines come in path order.
  EXPECT_EQ(vorn::camadas::verificar(raiz),
            (std::vector<std::string>{
                "server/tasks/fiscal/tests/TarefaTest.cpp:1: include \"server/tasks/government/tests/Teste.h\" (folder "
                "server/tasks/fiscal/tests may not include folder server/tasks/government/tests)",
                "server/tasks/government/Tarefa.cpp:2: include \"server/lgpd/TBConfSerpro.h\" (folder "
                "server/tasks/government may not include folder server/lgpd)",
            }));
}

// Each line: a file, its include, and whether the table allows it.
TEST(Camadas, TheTableReadsAsTheLayersSay) {
  struct Caso {
    const char* arquivo;
    const char* inclui;
    bool permitido;
  };
  const Caso casos[] = {
      {"qwvcl/util/A.cpp", "qwvcl/util/ui/B.h", false},
      {"qwvcl/report/A.cpp", "qwvcl/report/ui/B.h", false},
      {"qwvcl/report/A.cpp", "qwvcl/controls/B.h", false},
      {"qwvcl/controls/A.cpp", "qwvcl/report/B.h", true},
      {"qwvcl/controls/A.cpp", "qwvcl/util/ui/B.h", false},
      {"qwvcl/util/ui/A.cpp", "qwvcl/controls/B.h", true},
      {"qwvcl/report/ui/A.cpp", "qwvcl/inicio/ui/B.h", false},
      {"qwvcl/inicio/ui/A.cpp", "qwvcl/report/ui/B.h", true},
      {"server/core/A.cpp", "qwvcl/inicio/ui/B.h", true},
      {"server/core/A.cpp", "webservice/core/B.h", false},
      {"sat/A.cpp", "tools/monitor/B.h", false},
      {"fuzz/A.cpp", "sat/B.h", true},
      {"qwvcl/report/tests/A.cpp", "qwvcl/controls/B.h", true},
      {"qwvcl/controls/tests/A.cpp", "qwvcl/report/ui/B.h", true},
      {"qwvcl/controls/tests/A.cpp", "qwvcl/inicio/ui/B.h", true},
      {"qwvcl/recordengine/tests/A.cpp", "qwvcl/report/B.h", false},
      {"qwvcl/util/tests/A.cpp", "qwvcl/util/ui/B.h", true},  // the tests of util's windows too
      {"qwvcl/controls/tests/A.cpp", "qwvcl/recordengine/tests/B.h", true},
      {"qwvcl/controls/A.cpp", "qwvcl/recordengine/tests/B.h", false},
      {"server/core/A.cpp", "platform/testing/B.h", false},
      {"server/core/testing/A.cpp", "platform/db/testing/B.h", true},
      {"bench/A.cpp", "platform/testing/B.h", true},
      {"server/core/A.cpp", "tests/B.h", false},
      {"qwvcl/util/ui/tests/A.cpp", "tests/B.h", true},
      // The server's folders: the subsystems share only through the layers
      // below them, and only the program reaches them all.
      {"server/model/A.cpp", "server/persistence/B.h", false},
      {"server/persistence/A.cpp", "server/core/B.h", false},
      {"server/core/A.cpp", "server/backup/B.h", false},
      {"server/backup/A.cpp", "server/core/B.h", false},
      {"server/core/rest/A.cpp", "server/sync/B.h", false},
      {"server/sync/A.cpp", "server/core/cadastro/B.h", true},
      {"server/sync/A.cpp", "server/lgpd/B.h", false},
      {"server/lgpd/A.cpp", "server/sync/B.h", false},
      {"server/tasks/maintenance/tests/A.cpp", "server/core/tests/B.h", true},
      {"server/tasks/maintenance/tests/A.cpp", "server/sync/tests/B.h", false},
      {"server/tasks/maintenance/A.cpp", "server/backup/B.h", true},
      {"server/tasks/government/A.cpp", "server/lgpd/B.h", false},
      {"server/tasks/fiscal/A.cpp", "server/tasks/government/B.h", false},
      {"server/tasks/maintenance/ui/A.cpp", "server/tasks/fiscal/B.h", false},
      {"server/webservice/A.cpp", "server/tasks/government/B.h", false},
      {"server/tasks/government/A.cpp", "server/webservice/B.h", false},
      {"server/tasks/government/tests/A.cpp", "server/webservice/B.h", true},
      {"server/tasks/fiscal/tests/A.cpp", "server/tasks/maintenance/tests/B.h", false},
      {"server/tasks/fiscal/A.cpp", "server/app/B.h", false},
      {"server/app/A.cpp", "server/tasks/fiscal/B.h", true},
      {"server/novo/A.cpp", "server/core/B.h", false},  // a new folder must be placed
  };
  for (const Caso& c : casos) {
    // A new tree for each case holds a single file with a single include, so a line in the result
    // can only come from that case.
    vorn_test::TempDir pasta("camadas");
    escrever(pasta.path(), c.arquivo, std::string("#include \"") + c.inclui + "\"\n");
    // A file in an unplaced folder gives a line too, which is why the server/novo case expects
    // false. EXPECT_EQ lets the loop go on, so one run shows every wrong case.
    EXPECT_EQ(vorn::camadas::verificar(pasta.path()).empty(), c.permitido) << c.arquivo << " -> " << c.inclui;
  }
}

TEST(Camadas, QtOnlyInUiFoldersMainsTheNamedFoldersAndTheirTests) {
  struct Caso {
    const char* arquivo;
    bool permitido;
  };
  const Caso casos[] = {
      {"server/core/ui/A.cpp", true},      {"server/app/main.cpp", true},       {"platform/emf/A.cpp", true},
      {"qwvcl/report/A.cpp", true},        {"qwvcl/controls/A.cpp", true},      {"fuzz/A.cpp", true},
      {"server/app/tests/A.cpp", true},  // server/app has a ui/
      {"server/core/A.cpp", false},        {"qwvcl/recordengine/A.cpp", false}, {"platform/base/tests/A.cpp", false},
      {"server/model/tests/A.cpp", false},
  };
  for (const Caso& c : casos) {
    vorn_test::TempDir pasta("camadas");
    // Gives server/app the ui/ folder that the server/app/tests case relies on. The header is
    // empty, so it adds no include of its own to the result.
    escrever(pasta.path(), "server/app/ui/Janela.h", "");
    escrever(pasta.path(), c.arquivo, "#include <QString>\n");
    EXPECT_EQ(vorn::camadas::verificar(pasta.path()).empty(), c.permitido) << c.arquivo;
  }
}

TEST(Camadas, TheTreeKeepsItsLayers) {
  // VORN_SOURCE_DIR has to be defined by the build as the root of the sources. Each forbidden
  // include becomes its own failure, so one run lists them all.
  for (const std::string& l : vorn::camadas::verificar(VORN_SOURCE_DIR)) ADD_FAILURE() << l;
}

}  // namespace
