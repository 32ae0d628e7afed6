#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <QTest>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/report/ui/GanchosRelatorio.h"

namespace {

// The desktop's opener, replaced by a small script that writes down the
// arguments it was given, one per line.
TEST(AbrirDocumentoProc, TheOpenerGetsTheFileAsItsOneArgument) {
  vorn_test::TempDir dir;
  const std::string registro = dir / "argumentos";
  const std::string script = dir / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << registro << ".tmp'\nmv '" << registro
                        << ".tmp' '" << registro << "'\n";
  ::chmod(script.c_str(), 0755);
  const std::string caminho = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + caminho).c_str(), 1);

  qwvcl::ui::openWithDesktop("/tmp/uma pasta/TESTE (2).xlsx");
  const bool escrito = vorn_test::eventually([&] { return vorn_test::readText(registro).size() > 0; });
  setenv("PATH", caminho.c_str(), 1);
  ASSERT_TRUE(escrito);
  EXPECT_EQ(vorn_test::readText(registro), "1\n/tmp/uma pasta/TESTE (2).xlsx\n");

  // No opener at all: a log line, no exception.
  std::string linha;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& l) { linha = l; });
  setenv("PATH", dir.path().string().c_str(), 1);
  ::unlink(script.c_str());
  qwvcl::ui::openWithDesktop("/tmp/x.xlsx");
  setenv("PATH", caminho.c_str(), 1);
  plat::ui::setLogSink({});
  EXPECT_NE(linha.find("/tmp/x.xlsx"), std::string::npos);
}

}  // namespace

namespace {

// A file written for the user: the desktop's opener is watched, and only its
// failure (here the opener's "the action failed", exit 4, or no opener at
// all) makes the user be told where the file is.
TEST(AbrirDocumentoProc, AFileTheOpenerCannotOpenIsNamedToTheUser) {
  vorn_test::TempDir dir;
  const std::string script = dir / "xdg-open";
  const std::string caminho = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + caminho).c_str(), 1);
  struct Caso {
    const char* corpo;  // the opener's script; empty: no opener
    bool falha;
  } casos[] = {{"exit 0", false}, {"exit 4", true}, {"", true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.corpo);
    ::unlink(script.c_str());
    if (*c.corpo) {
      std::ofstream(script) << "#!/bin/sh\n" << c.corpo << "\n";
      ::chmod(script.c_str(), 0755);
    }
    int falhas = 0;
    qwvcl::ui::showWithDesktop("/tmp/logatual.txt", [&] { ++falhas; });
    // The opener's end is seen on the main thread's timers; a success gives
    // nothing to wait for but the time a failure would take.
    (void)QTest::qWaitFor([&] { return falhas > 0; }, c.falha ? 10000 : 1500);
    EXPECT_EQ(falhas, c.falha ? 1 : 0);
  }
  setenv("PATH", caminho.c_str(), 1);
}

}  // namespace

namespace {

// A document the grid or a report wrote (a spreadsheet, a PDF) that no
// program of the desktop opens (xdg-open's "no application", exit 3) is
// named to the user with where it is.
TEST(AbrirDocumentoProc, ADocumentNobodyOpensIsNamedWithItsPlace) {
  vorn_test::TempDir dir;
  const std::string script = dir / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\nexit 3\n";
  ::chmod(script.c_str(), 0755);
  const std::string caminho = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + caminho).c_str(), 1);
  std::vector<std::string> mensagens;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    mensagens.push_back(r.text);
    return r.defaultButton;
  });
  qwvcl::ui::openWithDesktop("/tmp/vorn exportar/PRODUTO.xlsx");
  (void)QTest::qWaitFor([&] { return !mensagens.empty(); }, 10000);
  plat::ui::setMessageHandler({});
  setenv("PATH", caminho.c_str(), 1);
  EXPECT_EQ(mensagens, std::vector<std::string>{"N\u00e3o foi poss\u00edvel abrir PRODUTO.xlsx.\n"
                                                "Arquivo gravado em:\n/tmp/vorn exportar/PRODUTO.xlsx"});
}

}  // namespace
