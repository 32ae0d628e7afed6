#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "fuzz/common/FuzzSupport.h"

namespace vorn_fuzz {

void ensureGuiApplication() {
  // Never destroyed: libFuzzer ends the process through exit(), after Qt's
  // own statics may already be gone, and QApplication's destructor then
  // reads freed state. The process ends right after anyway.
  static QApplication* app = nullptr;
  if (app) return;
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir) {
    const std::string path = "/tmp/vorn-runtime-" + std::to_string(getuid());
    mkdir(path.c_str(), 0700);
    chmod(path.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
}

}  // namespace vorn_fuzz
