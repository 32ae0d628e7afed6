#pragma once
// The one way the system starts other programs.
//
// Programs of our own and Linux tools start with their argument vector as
// given. Windows programs (the desktop programs, helper programs, installers)
// start through the command prefix, a setting: empty runs them directly (a
// native build, or the stand-ins the tests use); "wine" runs them through that
// interpreter. Only the task whose job is to run the user's own command line
// goes through a shell.
//
// The prefix is process-wide: set it once in main from the settings (tests
// set it as they need). All functions are thread-safe.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace plat {

class ProgramLauncher {
 public:
  // The prefix text is split at blanks into words ("wine", or
  // "/opt/wine/bin/wine"); no quoting, no shell.
  static void setWindowsCommandPrefix(std::string_view prefix);
  static std::vector<std::string> windowsCommandPrefix();

  // A program of our own or a Linux tool: options.argv as given.
  static ChildProcess start(const SpawnOptions& options);

  // A Windows program: the prefix's words, the program's path, its arguments.
  // options.argv is ignored. Arguments that are paths the program reads must
  // already be in the form it understands (plat::PathMapper for Windows form).
  static ChildProcess startWindowsProgram(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments, SpawnOptions options = {});

  // The words of a Windows command line as a Windows program's runtime splits
  // them: blanks separate words outside double quotes; quotes group and are
  // dropped; 2n backslashes before a quote give n backslashes and the quote
  // groups, 2n+1 give n backslashes and a literal quote; other backslashes
  // are plain characters ("C:\A\" stays as it is).
  static std::vector<std::string> splitWindowsCommandLine(std::string_view commandLine);

  // The user's own command line, run by /bin/sh -c. For the task that exists
  // to run it; nothing else may build a shell command.
  static ChildProcess runUserCommand(std::string_view commandLine, SpawnOptions options = {});

  // Processes of our user that run the program of that name, Windows programs
  // under the prefix included (see ProcessList.h).
  static std::vector<pid_t> findProcesses(std::string_view name);
  // KILL to each of them; how many were killed.
  static int killProcesses(std::string_view name);
};

}  // namespace plat
