/*
 * Hands a file to the installed opener, or names its place in a message.
 */
#include "platform/base/ShowFile.h"

#include <mutex>

#include "platform/base/UiHooks.h"

namespace plat::ui {

namespace {

struct Gancho {
  std::mutex mutex;
  ShowFileHandler handler;
};

Gancho& gancho() {
  static Gancho g;
  return g;
}

}  // namespace

void setShowFileHandler(ShowFileHandler handler) {
  std::lock_guard lock(gancho().mutex);
  gancho().handler = std::move(handler);
}

void showFile(const std::string& path, const std::string& title) {
  ShowFileHandler handler;
  {
    // Copied under the lock but called after it, so the handler may itself call
    // setShowFileHandler.
    std::lock_guard lock(gancho().mutex);
    handler = gancho().handler;
  }
  // Captures copies, since the handler may call it after showFile has returned.
  auto dizerOnde = [path, title] {
    showMessage({.title = title, .text = "Arquivo gravado em:\n" + path, .icon = Icon::Information});
  };
  if (handler) {
    handler(path, dizerOnde);
  } else {
    dizerOnde();
  }
}

}  // namespace plat::ui
