// The main of every GUI test executable: one QApplication for the process,
// on the offscreen platform unless the environment names a display.

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "qwvcl/inicio/ui/QtSetup.h"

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

}  // namespace

int main(int argc, char** argv) {
#ifdef VORN_GUI_TEST_LOCALE
  // An executable built to run its tests as a program runs in an office's
  // session: QApplication hands this locale to the C library.
  setenv("LANG", VORN_GUI_TEST_LOCALE, 1);
  setenv("LC_ALL", VORN_GUI_TEST_LOCALE, 1);
#endif
  ensureRuntimeFolder();
  // Where the window pictures go, fixed before any test changes folder.
  if (!std::getenv("VORN_PASTA_TELAS")) {
    char pasta[4096];
    if (getcwd(pasta, sizeof pasta)) setenv("VORN_PASTA_TELAS", (std::string(pasta) + "/telas").c_str(), 1);
  }
  g_qtDefaultHandler = qInstallMessageHandler(filterQtMessages);
  qwvcl::ui::selectOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  qwvcl::ui::initialiseApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
