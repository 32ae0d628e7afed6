/*
 * Builds the argument vector for each kind of start (as given, behind the command prefix, or
 * through a shell) and hands it to ChildProcess::spawn. The prefix lives in one mutex-guarded
 * object for the whole process. Starts of Windows programs, searches and kills by name take a copy
 * of it per call, so a changed setting affects later calls only. Splitting a Windows command line
 * uses no shared state.
 */
#include "platform/process/ProgramLauncher.h"

#include <signal.h>

#include <mutex>

namespace plat {

namespace {

struct Settings {
  std::mutex mutex;
  std::vector<std::string> prefix;
};

Settings& settings() {
  // Built on first use, which C++ makes thread-safe, so callers need no set-up step.
  static Settings s;
  return s;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  // Every byte up to the space separates words, tabs and newlines included. The cast keeps UTF-8
  // bytes above 127 from turning negative and counting as blanks.
  while (i < text.size()) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    const size_t start = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ') ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

}  // namespace

void ProgramLauncher::setWindowsCommandPrefix(std::string_view prefix) {
  auto parts = words(prefix);
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  s.prefix = std::move(parts);
}

std::vector<std::string> ProgramLauncher::windowsCommandPrefix() {
  auto& s = settings();
  std::lock_guard lock(s.mutex);
  return s.prefix;
}

ChildProcess ProgramLauncher::start(const SpawnOptions& options) { return ChildProcess::spawn(options); }

ChildProcess ProgramLauncher::startWindowsProgram(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments, SpawnOptions options) {
  options.argv = windowsCommandPrefix();
  options.argv.push_back(program.string());
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  return ChildProcess::spawn(options);
}

std::vector<std::string> ProgramLauncher::splitWindowsCommandLine(std::string_view commandLine) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < n) {
    while (i < n && blank(commandLine[i])) ++i;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || !blank(commandLine[i]))) {
      const char c = commandLine[i];
      if (c == '\\') {
        std::size_t slashes = 0;
        while (i < n && commandLine[i] == '\\') {
          ++slashes;
          ++i;
        }
        if (i < n && commandLine[i] == '"') {
          // An odd run also consumes the quote as a plain character; an even run leaves it to the
          // next round, which toggles `quoted`. So \\" gives one backslash and a toggle, and \"
          // gives just a quote.
          word.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            word += '"';
            ++i;
          }
        } else {
          word.append(slashes, '\\');
        }
      } else if (c == '"') {
        // Inside quotes, a doubled quote is a literal one.
        if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          word += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word += c;
        ++i;
      }
    }
    // Pushed even when empty, since "" is an argument of its own. A quote left open takes the rest
    // of the text into this word.
    out.push_back(std::move(word));
  }
  return out;
}

ChildProcess ProgramLauncher::runUserCommand(std::string_view commandLine, SpawnOptions options) {
  options.argv = {"/bin/sh", "-c", std::string(commandLine)};
  return ChildProcess::spawn(options);
}

std::vector<pid_t> ProgramLauncher::findProcesses(std::string_view name) {
  return findProcessesByName(name, windowsCommandPrefix());
}

int ProgramLauncher::killProcesses(std::string_view name) {
  return signalProcessesByName(name, SIGKILL, windowsCommandPrefix());
}

}  // namespace plat
