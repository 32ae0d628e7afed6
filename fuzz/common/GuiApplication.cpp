#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/common/FuzzSupport.h"

namespace vorn_fuzz {

void ensureGuiApplication() {
  static std::unique_ptr<QApplication> app;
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
  app = std::make_unique<QApplication>(argc, argv);
}

}  // namespace vorn_fuzz
