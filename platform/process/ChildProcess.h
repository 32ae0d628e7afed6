#pragma once
// Child processes started with an argument vector, never through a shell.
//
// Every child starts clean, whatever the server's own state:
// - standard input is /dev/null; output as SpawnOptions::output says;
// - no descriptor above 2 is inherited, also those opened without close-on-exec
//   by libraries (the HTTP server's accepted sockets among them);
// - an empty signal mask and default handling of PIPE, INT, TERM, HUP, QUIT and
//   CHLD (the server blocks and ignores some of them for itself);
// - its own process group, so a kill reaches everything it started in turn;
//   or, on request, a new session, for a program that must outlive the server;
// - the environment given as a vector (never by changing ours: other threads
//   may be reading it).
//
// A ChildProcess is used by one thread at a time. Its destructor kills the
// child's whole group and reaps it unless the child has ended or was detached,
// so no path leaves an unwatched program behind. Never set SIGCHLD to SIG_IGN
// in a program that uses this class: the kernel would then reap children
// itself and their exit codes would be lost.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/process/ProcessList.h"

namespace plat {

enum class ChildOutput {
  Inherit,       // the server's own standard output and error
  Discard,       // /dev/null
  Capture,       // one pipe for both, read while the child runs (ChildProcess::output)
  AppendToFile,  // both appended to SpawnOptions::outputFile (created 0644 when missing)
};

struct SpawnOptions {
  // argv[0] names the program: a path, or a bare name looked up in PATH. With
  // a working directory a relative path is taken from that directory.
  std::vector<std::string> argv;
  // The child's whole environment, "NAME=value" entries; unset gives it ours.
  std::optional<std::vector<std::string>> environment;
  // Empty: the server's current directory.
  std::filesystem::path workingDirectory;
  ChildOutput output = ChildOutput::Inherit;
  // The file of ChildOutput::AppendToFile; opened by the child, so a file it
  // cannot open fails the start (SpawnError).
  std::filesystem::path outputFile;
  // A new session (and with it a new group) instead of only a new group.
  bool newSession = false;
};

// The program could not be started; code() is the system's error number.
class SpawnError : public Exception {
 public:
  SpawnError(const std::string& message, int code) : Exception(message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

class ChildProcess {
 public:
  // Starts the program; throws SpawnError when it cannot be started (missing,
  // not executable, bad working directory).
  static ChildProcess spawn(const SpawnOptions& options);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Also the id of its process group.
  pid_t pid() const { return pid_; }

  // Waits up to `limit` (zero: just looks) for the child to end, reading
  // captured output meanwhile so a chatty child never blocks on a full pipe
  // (a look takes what is there). True once the child has ended; it is then
  // reaped. Output is read only inside wait and the kills: between waits a
  // chatty child may pause.
  bool wait(std::chrono::milliseconds limit);
  void waitForever();
  bool ended() const { return reaped_; }

  // After the end: the exit code of a child that exited, or the signal that
  // ended it. Both empty/0 when another party reaped the child first.
  std::optional<int> exitCode() const { return exitCode_; }
  int signal() const { return signal_; }

  // Everything the child wrote so far (Capture only), as raw bytes.
  const std::string& output() const { return output_; }

  // Running, stopped, zombie (ended, not yet reaped) or gone (reaped).
  ProcessState state() const;

  // Asks the whole group to end (TERM, with CONT so a stopped member can act
  // on it) and kills what is left with KILL when the child has not ended
  // within `limit`, or at once when it ended first. Returns once the child is
  // reaped. Nothing when it has already ended.
  void terminate(std::chrono::milliseconds limit);
  // KILL to the whole group at once, then reaps. Nothing when already ended.
  void kill();

  // Lets the child run on by itself: it is reaped as soon as it ends, by a
  // thread of this library that waits on it (waitpid of its pid only). The
  // handle is empty afterwards (pid() is -1).
  void detach();

 private:
  ChildProcess() = default;
  void release() noexcept;
  bool hasExited();       // ended, maybe not reaped yet
  bool reap(bool block);  // true once reaped
  void readOutput(bool untilDry);
  bool waitUntilExited(std::chrono::milliseconds limit);
  void killGroupAndReap();
  void signalGroup(int signal) noexcept;

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int outFd_ = -1;
  bool reaped_ = false;
  bool detached_ = false;
  std::optional<int> exitCode_;
  int signal_ = 0;
  std::string output_;
};

// Reaps detached children that have ended now, without waiting for the
// reaper thread. Called by every spawn.
void reapDetached();

// A copy of our environment, for building a child's.
std::vector<std::string> currentEnvironment();
// Sets NAME=value in an environment vector, replacing an earlier entry.
void setEnvironmentValue(std::vector<std::string>& environment, std::string_view name, std::string_view value);

}  // namespace plat
