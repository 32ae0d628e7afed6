#pragma once
// Files the program writes for the user to read (an exported log, a listing
// of certificates, a report of folders): shown with the desktop's application
// for their kind, or, when that cannot be done, named in a message, so the
// user always learns where the file is. A hook like those of UiHooks.h: a Qt
// program installs the desktop opener (qwvcl::ui::installReportHandlers);
// headless programs and the offscreen platform have none.

#include <functional>
#include <string>

namespace plat::ui {

// Opens `path` and calls `failed`, perhaps later, on the main thread, when
// that did not work (the opener missing, or ending in failure).
using ShowFileHandler = std::function<void(const std::string& path, std::function<void()> failed)>;

// An empty handler: no desktop, only the message.
void setShowFileHandler(ShowFileHandler handler);

// Opens the file through the handler; when there is none, or it fails, the
// message (showMessage) "Arquivo gravado em:\n" + path, titled `title`, says
// where the file is. Main thread in a Qt program.
void showFile(const std::string& path, const std::string& title);

}  // namespace plat::ui
