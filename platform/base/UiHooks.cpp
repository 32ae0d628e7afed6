/*
 * Passes what the program wants from a user interface (messages, input, file names, cursor, sound,
 * log lines) to handlers kept in one table for the whole process. The setters store a handler;
 * each request copies it under the table's mutex and calls it after the unlock. With no handler
 * set, a request falls back to a fixed answer, a log line or nothing, so the calling code also
 * runs without a window. The headless forms report through log, which itself falls back to
 * standard error.
 */
#include "platform/base/UiHooks.h"

#include <cstdio>
#include <mutex>

namespace plat::ui {

namespace {

// Function-local statics: nothing is allocated before main.
struct Hooks {
  // Guards the stored functions, not their running: two threads may be inside the same handler at
  // once. An empty member means that no handler is set.
  std::mutex mutex;
  MessageHandler message;
  InputHandler input;
  SaveFileHandler saveFile;
  OpenFileHandler openFile;
  DisplayModeHandler displayMode;
  LogSink sink;
  BeepHandler beep;
  QuitHandler quit;
  OpenDocumentHandler openDocument;
  CursorHandler cursor;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "aviso";
    case LogLevel::Error: return "erro";
  }
  // Reached by a value outside the cases above; the line then starts with "[]".
  return "";
}

// The captions the program's own boxes give the buttons.
const char* buttonCaption(Button button) {
  switch (button) {
    case Ok: return "OK";
    case Cancel: return "Cancelar";
    case Yes: return "Sim";
    case No: return "Não";
    case Abort: return "Anular";
    case Retry: return "Repetir";
    case Ignore: return "Ignorar";
    case YesToAll: return "Sim para todos";
    case NoToAll: return "Não para todos";
    case Close: return "Fechar";
    case NoButton: break;
  }
  // NoButton ends here, as does a value that is not one of the listed buttons.
  return "nenhuma";
}

// Nobody reads a question on a console as asked: the line says which answer
// the program went on with.
const char* const kSemJanela = " (sem janela para perguntar; resposta automática: ";

}  // namespace

// Applies to later calls; one already under way keeps the copy it took. An empty handler brings
// the headless answer back.
void setMessageHandler(MessageHandler handler) {
  std::lock_guard lock(hooks().mutex);
  hooks().message = std::move(handler);
}

void setInputHandler(InputHandler handler) {
  std::lock_guard lock(hooks().mutex);
  hooks().input = std::move(handler);
}

void setSaveFileHandler(SaveFileHandler handler) {
  std::lock_guard lock(hooks().mutex);
  hooks().saveFile = std::move(handler);
}

std::optional<std::string> saveFileName(const SaveFileRequest& request) {
  // The handler is called outside the lock because it may stay open for long and may itself log,
  // show a message or set a handler. Those take the same mutex, which is not recursive, so holding
  // it here would deadlock.
  SaveFileHandler handler;
  {
    std::lock_guard lock(hooks().mutex);
    handler = hooks().saveFile;
  }
  if (handler) return handler(request);
  return headlessSaveFileName(request);
}

// Chooses no file even when the request carries a name: the name goes to the log alone, and the
// caller must be ready for an empty result.
std::optional<std::string> headlessSaveFileName(const SaveFileRequest& request) {
  log(LogLevel::Info, request.title + ": " + request.fileName + " (sem janela para escolher o arquivo)");
  return std::nullopt;
}

void setOpenFileHandler(OpenFileHandler handler) {
  std::lock_guard lock(hooks().mutex);
  hooks().openFile = std::move(handler);
}

std::optional<std::string> openFileName(const OpenFileRequest& request) {
  OpenFileHandler handler;
  {
    std::lock_guard lock(hooks().mutex);
    handler = hooks().openFile;
  }
  if (handler) return handler(request);
  return headlessOpenFileName(request);
}

// Like the saving form, answers with no file, so nothing is opened on the strength of a suggested
// name.
std::optional<std::string> headlessOpenFileName(const OpenFileRequest& request) {
  log(LogLevel::Info, request.title + ": " + request.fileName + " (sem janela para escolher o arquivo)");
  return std::nullopt;
}

void setDisplayModeHandler(DisplayModeHandler handler) {
  std::lock_guard lock(hooks().mutex);
  hooks().displayMode = std::move(handler);
}

bool changeDisplayMode(const DisplayModeRequest& request) {
  DisplayModeHandler handler;
  {
    std::lock_guard lock(hooks().mutex);
    handler = hooks().displayMode;
  }
  // False without a handler, and nothing is logged, so the caller alone can report it.
  return handler ? handler(request) : false;
}

// An empty sink sends later lines to standard error again.
void setLogSink(LogSink sink) {
  std::lock_guard lock(hooks().mutex);
  hooks().sink = std::move(sink);
}

void setBeepHandler(BeepHandler handler) {
  std::lock_guard lock(hooks().mutex);
  hooks().beep = std::move(handler);
}

void setQuitHandler(QuitHandler handler) {
  std::lock_guard lock(hooks().mutex);
  hooks().quit = std::move(handler);
}

void setOpenDocumentHandler(OpenDocumentHandler handler) {
  std::lock_guard lock(hooks().mutex);
  hooks().openDocument = std::move(handler);
}

void setCursorHandler(CursorHandler handler) {
  std::lock_guard lock(hooks().mutex);
  hooks().cursor = std::move(handler);
}

Cursor setCursor(Cursor cursor) {
  CursorHandler handler;
  {
    std::lock_guard lock(hooks().mutex);
    handler = hooks().cursor;
  }
  // Without a handler the answer is Default, a valid value for a caller that hands the result back
  // to setCursor later.
  return handler ? handler(cursor) : Cursor::Default;
}

void openDocument(const std::string& path) {
  OpenDocumentHandler handler;
  {
    std::lock_guard lock(hooks().mutex);
    handler = hooks().openDocument;
  }
  if (handler) {
    handler(path);
  } else {
    // The path is logged so that the document can still be found.
    log(LogLevel::Info, "Documento gerado, sem programa para abri-lo: " + path);
  }
}

void beep() {
  BeepHandler handler;
  {
    std::lock_guard lock(hooks().mutex);
    handler = hooks().beep;
  }
  // Silent without a handler; not even a log line is written.
  if (handler) handler();
}

// Control comes back to the caller when there is no handler, so code after the call must not count
// on the program having ended.
void requestQuit() {
  QuitHandler handler;
  {
    std::lock_guard lock(hooks().mutex);
    handler = hooks().quit;
  }
  if (handler) {
    handler();
  } else {
    log(LogLevel::Warning, "Encerramento do programa solicitado; ignorado sem interface.");
  }
}

// Takes the mutex itself, so it must not be called while that is held; the headless forms run
// after the unlock.
void log(LogLevel level, const std::string& text) {
  LogSink sink;
  {
    std::lock_guard lock(hooks().mutex);
    sink = hooks().sink;
  }
  if (sink) {
    sink(level, text);
  } else {
    writeLogToStandardError(level, text);
  }
}

void writeLogToStandardError(LogLevel level, const std::string& text) {
  // The text is an argument, not the format, so a '%' in it prints as it stands.
  std::fprintf(stderr, "[%s] %s\n", levelName(level), text.c_str());
}

Button showMessage(const MessageRequest& request) {
  MessageHandler handler;
  {
    std::lock_guard lock(hooks().mutex);
    handler = hooks().message;
  }
  if (handler) return handler(request);
  return headlessMessage(request);
}

Button headlessMessage(const MessageRequest& request) {
  // Any icon other than Error and Warning, a question's included, is logged as Info.
  const LogLevel level = request.icon == Icon::Error     ? LogLevel::Error
                         : request.icon == Icon::Warning ? LogLevel::Warning
                                                         : LogLevel::Info;
  std::string line = request.title.empty() ? request.text : request.title + ": " + request.text;
  // A box with one button tells something; with more it asks.
  const unsigned buttons = request.buttons;
  // n & (n - 1) clears the lowest set bit, so something is left only when two or more buttons are
  // set: 12 & 11 = 8, but 4 & 3 = 0. No button at all also gives 0.
  if ((buttons & (buttons - 1)) != 0) line += kSemJanela + std::string(buttonCaption(request.defaultButton)) + ")";
  log(level, line);
  // The request's defaultButton thus decides what a program without a window does, which matters
  // for questions that confirm a change.
  return request.defaultButton;
}

std::optional<std::string> inputQuery(const InputRequest& request) {
  InputHandler handler;
  {
    std::lock_guard lock(hooks().mutex);
    handler = hooks().input;
  }
  if (handler) return handler(request);
  return headlessInput(request);
}

std::optional<std::string> headlessInput(const InputRequest& request) {
  // Cancel is named because the empty optional means that no answer was given, which differs from
  // an empty text.
  log(LogLevel::Info, request.title + ": " + request.prompt + kSemJanela + buttonCaption(Cancel) + ")");
  return std::nullopt;
}

}  // namespace plat::ui
