#pragma once
// The report engine's handlers behind the library's hooks, which
// qwvcl::ui::initialiseApplication installs in every Qt program:
// - the index rebuild of the record engine shows TReindexa1 when it runs on
//   the GUI thread (the server rebuilds on its run threads: no window there);
// - the report engine's windows (JanelasRelatorio.h): the progress window
//   of a preparation or printing (TProcRel1), the print options
//   (TPedePrint1), the CSV export's break marks (TRExpEx1), the spreadsheet
//   export's fields (TSelColExcel1) and its progress window (Evolucao1);
// - a finished document is opened with the desktop's default application
//   (xdg-open with the file as its one argument), and when nothing opens it
//   the user is told its name and where it is; on a platform that shows
//   nobody a window the headless log line stays;
// - a file written for the user to read (plat::ui::showFile) likewise, with
//   the message that names the file when the opener fails; on a platform
//   that shows nobody a window, only that message.
// Call with the QApplication made, before the program starts threads.

#include <functional>
#include <string>

namespace qwvcl::ui {

void installReportHandlers();
// What the installed handler does with a document: opens it through
// showWithDesktop; when that fails, a message names the file and its place
// ("Não foi possível abrir PRODUTO.xlsx.", "Arquivo gravado em:", the path).
void openWithDesktop(const std::string& path);
// The program's one desktop opener, for files, folders and addresses alike
// (the handler of plat::ui::showFile, the main window's desktop entries):
// starts xdg-open with `path` as its one argument, without waiting for it,
// and watches it for its first ten seconds from the main thread's timers;
// `failed` runs there when it cannot be started or ends in failure (no
// program for that kind, no desktop it knows). Called on another thread, it
// goes to the main thread first.
void showWithDesktop(const std::string& path, std::function<void()> failed);

}  // namespace qwvcl::ui
