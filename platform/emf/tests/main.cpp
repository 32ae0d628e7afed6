// The tests measure and draw text, so the process has a QGuiApplication (on
// the offscreen platform unless a display was named) with a runtime folder
// of its own; the reader's tests need none of it but share the executable.
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir) {
    const std::string path = "/tmp/vorn-runtime-" + std::to_string(getuid());
    mkdir(path.c_str(), 0700);
    chmod(path.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  auto unset = [](const char* n) {
    const char* v = std::getenv(n);
    return !v || !*v;
  };
  if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
