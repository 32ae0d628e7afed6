#pragma once
// Message boxes and input dialogs, reached through hooks so the logic never
// depends on a window system. A Qt program installs handlers that open real
// dialogs; without them (headless programs, tests, the offscreen platform) the
// text is written to the log sink and the box's default answer comes back at
// once, never blocking; the line of a question (a box with more than one
// button, an input dialog) ends with the answer taken, since nobody was asked.
//
// The handlers are installed once in main before threads start; showMessage
// and inputQuery may then be called from any thread (a handler that needs the
// GUI thread marshals the call itself).

#include <functional>
#include <optional>
#include <string>

namespace plat::ui {

enum class Icon { None, Information, Warning, Error, Question };

enum Button : unsigned {
  NoButton = 0,
  Ok = 1u << 0,
  Cancel = 1u << 1,
  Yes = 1u << 2,
  No = 1u << 3,
  Abort = 1u << 4,
  Retry = 1u << 5,
  Ignore = 1u << 6,
  YesToAll = 1u << 7,
  NoToAll = 1u << 8,
  Close = 1u << 9,
};

struct MessageRequest {
  std::string title;
  std::string text;
  Icon icon = Icon::Information;
  unsigned buttons = Ok;      // a set of Button values
  Button defaultButton = Ok;  // the answer when nobody can be asked
};

struct InputRequest {
  std::string title;
  std::string prompt;
  std::string value;  // initial text
  bool password = false;
};

// A save dialog: the proposed name, the filter in the Windows form
// ("Description|PATTERN|Description|PATTERN"), the extension added to a name
// typed without one, and the title. The dialog never changes the process's
// current folder.
struct SaveFileRequest {
  std::string title;
  std::string fileName;
  std::string filter;
  std::string defaultExtension;
};

// An open dialog for an existing file, in the same terms as the save dialog.
struct OpenFileRequest {
  std::string title;
  std::string fileName;
  std::string filter;
  std::string defaultExtension;
};

// A change of the whole desktop's display mode: the first mode the display
// offers that is `width` pixels wide (and `height` high when not 0), or, with
// `restore`, back to the mode it had before the first change. The handler
// answers whether a mode was applied.
struct DisplayModeRequest {
  int width = 0;
  int height = 0;
  bool restore = false;
};

using MessageHandler = std::function<Button(const MessageRequest&)>;
using SaveFileHandler = std::function<std::optional<std::string>(const SaveFileRequest&)>;
using OpenFileHandler = std::function<std::optional<std::string>(const OpenFileRequest&)>;
using DisplayModeHandler = std::function<bool(const DisplayModeRequest&)>;
using InputHandler = std::function<std::optional<std::string>(const InputRequest&)>;
enum class LogLevel { Debug, Info, Warning, Error };
using LogSink = std::function<void(LogLevel, const std::string&)>;
using BeepHandler = std::function<void()>;
using QuitHandler = std::function<void()>;
using OpenDocumentHandler = std::function<void(const std::string& path)>;

// The mouse pointer's shapes a program shows while it works.
enum class Cursor { Default, HourGlass };
// Shows the shape given and answers the one shown before it.
using CursorHandler = std::function<Cursor(Cursor)>;

// Empty handlers restore the headless behaviour.
void setMessageHandler(MessageHandler handler);
void setInputHandler(InputHandler handler);
void setSaveFileHandler(SaveFileHandler handler);
void setOpenFileHandler(OpenFileHandler handler);
// Display modes can be changed only where the window system lets a client
// do it; elsewhere (headless, offscreen, Wayland) nothing is changed.
void setDisplayModeHandler(DisplayModeHandler handler);
// Where the headless handlers write; stderr until a program installs its own.
void setLogSink(LogSink sink);
// The warning sound; headless programs have none.
void setBeepHandler(BeepHandler handler);
// How the program is asked to end in an orderly way (a GUI program leaves its
// event loop once the current event is done). Headless default: a log line
// and nothing else, so a library call can never end a server.
void setQuitHandler(QuitHandler handler);
// How a finished document (a spreadsheet, a PDF) is shown to the user: opened
// with the desktop's default application for its kind. Headless default: a
// log line naming the file, nothing opened.
void setOpenDocumentHandler(OpenDocumentHandler handler);
// How the mouse pointer changes. A handler that cannot show it (no display,
// another thread than the window system's) changes nothing and answers
// Default. Headless default: the same.
void setCursorHandler(CursorHandler handler);

Button showMessage(const MessageRequest& request);
// The entered text, or empty when the dialog was cancelled (headless: cancelled).
std::optional<std::string> inputQuery(const InputRequest& request);
// The chosen file name, or empty when cancelled (headless: cancelled, with a
// log line).
std::optional<std::string> saveFileName(const SaveFileRequest& request);
// The chosen existing file, or empty when cancelled (headless: cancelled,
// with a log line).
std::optional<std::string> openFileName(const OpenFileRequest& request);
// Whether the display took the mode (headless: false, nothing changed).
bool changeDisplayMode(const DisplayModeRequest& request);
void log(LogLevel level, const std::string& text);
// What log does without a sink: "[level] text" on the standard error. For a
// sink that only leaves lines out.
void writeLogToStandardError(LogLevel level, const std::string& text);
// What showMessage and inputQuery do when no handler is installed; a handler
// that cannot ask anyone (no display, wrong thread) answers through these.
Button headlessMessage(const MessageRequest& request);
std::optional<std::string> headlessInput(const InputRequest& request);
std::optional<std::string> headlessSaveFileName(const SaveFileRequest& request);
std::optional<std::string> headlessOpenFileName(const OpenFileRequest& request);
void beep();
void requestQuit();
void openDocument(const std::string& path);
// The pointer's new shape; answers the previous one, which the caller puts
// back once its wait is over, on every way out.
Cursor setCursor(Cursor cursor);

}  // namespace plat::ui
