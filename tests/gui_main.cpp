// The main of every GUI test executable: one QApplication for the process,
// on the offscreen platform unless the environment names a display (then a
// box or a modal window nobody waits for fails the test instead of waiting).

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qwvcl/inicio/ui/QtSetup.h"
#include "tests/GuiTestSupport.h"

namespace {

// Qt wants a runtime folder of our own with mode 0700: the environment's, else
// one per user under /tmp. Tests run in parallel processes, so another may
// have just made it.
void ensureRuntimeFolder() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string path = dir && *dir ? dir : "/tmp/vorn-runtime-" + std::to_string(getuid());
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return;
  chmod(path.c_str(), 0700);
  if (!dir || !*dir) setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}

// The offscreen platform warns about every window that sizes itself; the
// noise would bury the lines a failing test prints.
QtMessageHandler g_qtDefaultHandler = nullptr;

void filterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  g_qtDefaultHandler(type, context, message);
}

// "<pid>-<start time>" of a process and its parent's pid (as the test
// fixtures name a ctest run); an empty name when it is gone.
std::string nomeDoProcesso(pid_t pid, pid_t& pai) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {};
  const auto fecha = stat.rfind(')');
  if (fecha == std::string::npos) return {};
  std::istringstream resto(stat.substr(fecha + 1));
  std::vector<std::string> campos;
  for (std::string c; resto >> c;) campos.push_back(c);
  if (campos.size() < 20) return {};
  pai = static_cast<pid_t>(std::stol(campos[1]));
  return std::to_string(pid) + "-" + campos[19];
}

// Under the display fixture (VORN_TEST_XVFB, cmake/VornXvfbFixture.cmake)
// the tests run on the X server of the ctest run that started them: its
// state folder is the one named after our nearest ancestor. False when the
// fixture is named but no display of this run is found.
bool usarTelaDaExecucao() {
  const char* raiz = std::getenv("VORN_TEST_XVFB");
  if (!raiz || !*raiz) return true;
  for (pid_t pid = getppid(); pid > 1;) {
    pid_t pai = 0;
    const std::string nome = nomeDoProcesso(pid, pai);
    if (nome.empty()) break;
    std::ifstream arquivo(std::string(raiz) + "/run-" + nome + "/display");
    std::string tela;
    if (std::getline(arquivo, tela) && !tela.empty()) {
      setenv("DISPLAY", tela.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      return true;
    }
    pid = pai;
  }
  std::fprintf(stderr, "No display of this ctest run under %s: run the tests through ctest (fixture xvfb).\n", raiz);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VORN_GUI_TEST_LOCALE
  // An executable built to run its tests as a program runs in an office's
  // session: QApplication hands this locale to the C library.
  setenv("LANG", VORN_GUI_TEST_LOCALE, 1);
  setenv("LC_ALL", VORN_GUI_TEST_LOCALE, 1);
#endif
  ensureRuntimeFolder();
  if (!usarTelaDaExecucao()) return 1;
  // Where the window pictures go, fixed before any test changes folder.
  if (!std::getenv("VORN_PASTA_TELAS")) {
    char pasta[4096];
    if (getcwd(pasta, sizeof pasta)) setenv("VORN_PASTA_TELAS", (std::string(pasta) + "/telas").c_str(), 1);
  }
  g_qtDefaultHandler = qInstallMessageHandler(filterQtMessages);
  qwvcl::ui::selectOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  qwvcl::ui::initialiseApplication();
  // On a real display a box would wait for a person who is not there.
  vorn::gui::instalarDialogosDoProcesso();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
