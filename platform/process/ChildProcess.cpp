#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/process/Pidfd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// Slice of a wait when the kernel gives no pidfd to wait on.
constexpr std::chrono::milliseconds kPollSlice{10};

// Detached children, each reaped as soon as it ends by one thread of the
// library that waits on their pidfds (a child without one is looked at every
// kReaperSlice), so none stays a zombie until the next spawn. Only waitpid
// of each one's own pid: another part of the program may wait for its own
// children. The reaper and its list live as long as the process (the thread
// is never joined, so they are never destroyed under it).
constexpr int kReaperSliceMs = 100;

struct Detached {
  struct Child {
    pid_t pid;
    int pidfd;  // -1: none; closed only by the reaper thread
    bool reaped;
  };
  std::mutex mutex;
  std::vector<Child> children;
  int wake = -1;  // eventfd: the list changed
  bool reaperStarted = false;
};

Detached& detached() {
  static Detached* d = new Detached;
  return *d;
}

// Under d.mutex: waits without blocking for each child not yet reaped.
void reapEnded(Detached& d) {
  for (Detached::Child& c : d.children) {
    if (c.reaped) continue;
    const pid_t r = ::waitpid(c.pid, nullptr, WNOHANG);
    c.reaped = r == c.pid || (r < 0 && errno == ECHILD);
  }
}

// Under d.mutex: forgets the reaped children, closing their pidfds.
void dropReaped(Detached& d) {
  std::erase_if(d.children, [](const Detached::Child& c) {
    if (c.reaped && c.pidfd >= 0) ::close(c.pidfd);
    return c.reaped;
  });
}

void wakeReaper(const Detached& d) {
  if (d.wake < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(d.wake, &one, sizeof one);
}

void reaperLoop() {
  // Signals are for the threads that handle them.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  Detached& d = detached();
  std::vector<pollfd> fds;
  for (;;) {
    bool withoutPidfd = false;
    fds.clear();
    {
      std::lock_guard lock(d.mutex);
      reapEnded(d);
      dropReaped(d);
      fds.push_back({d.wake, POLLIN, 0});
      for (const Detached::Child& c : d.children) {
        if (c.pidfd >= 0)
          fds.push_back({c.pidfd, POLLIN, 0});
        else
          withoutPidfd = true;
      }
    }
    const int n = ::poll(fds.data(), fds.size(), withoutPidfd ? kReaperSliceMs : -1);
    if (n > 0 && (fds[0].revents & POLLIN)) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t r = ::read(d.wake, &count, sizeof count);
    }
  }
}

// Owns the spawn attributes and file actions for the length of one spawn.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void closeFd(int& fd) noexcept {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

[[noreturn]] void failSpawn(const std::string& program, int code) {
  throw SpawnError("Não foi possível iniciar o programa '" + program + "' (erro do sistema " + std::to_string(code) +
                       ": " + std::strerror(code) + ").",
                   code);
}

void check(int rc, const std::string& program) {
  if (rc != 0) failSpawn(program, rc);
}

int millisUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

Clock::time_point deadlineAfter(std::chrono::milliseconds limit) {
  const auto now = Clock::now();
  if (limit.count() < 0) return now;
  if (limit > std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
    return Clock::time_point::max();
  }
  return now + limit;
}

}  // namespace

ChildProcess ChildProcess::spawn(const SpawnOptions& options) {
  reapDetached();
  if (options.argv.empty() || options.argv[0].empty()) {
    throw SpawnError("Nenhum programa informado para iniciar.", EINVAL);
  }
  const std::string& program = options.argv[0];
  SpawnSetup setup;

  int pipeFds[2] = {-1, -1};
  struct PipeGuard {
    int* fds;
    ~PipeGuard() {
      closeFd(fds[0]);
      closeFd(fds[1]);
    }
  } pipeGuard{pipeFds};

  check(posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0), program);
  switch (options.output) {
    case ChildOutput::Inherit: break;
    case ChildOutput::Discard:
      check(posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0), program);
      check(posix_spawn_file_actions_adddup2(&setup.actions, 1, 2), program);
      break;
    case ChildOutput::AppendToFile:
      if (options.outputFile.empty())
        throw SpawnError("Nenhum arquivo informado para a saída de " + program + ".", EINVAL);
      check(posix_spawn_file_actions_addopen(&setup.actions, 1, options.outputFile.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644),
            program);
      check(posix_spawn_file_actions_adddup2(&setup.actions, 1, 2), program);
      break;
    case ChildOutput::Capture:
      if (::pipe2(pipeFds, O_CLOEXEC) != 0) failSpawn(program, errno);
      // Only our end: the child's end must stay blocking, and the flag would
      // travel with it through dup2.
      ::fcntl(pipeFds[0], F_SETFL, ::fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
      check(posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 1), program);
      check(posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[1], 2), program);
      break;
  }
  if (!options.workingDirectory.empty()) {
    check(posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDirectory.c_str()), program);
  }
  // After the redirections: whatever else is open in the server (sockets a
  // library accepted without close-on-exec, the pipe's own ends) stays here.
  check(posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3), program);

  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  // A session leader already leads its own group (and may not change it).
  flags |= options.newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  check(posix_spawnattr_setsigmask(&setup.attr, &none), program);
  check(posix_spawnattr_setsigdefault(&setup.attr, &defaults), program);
  check(posix_spawnattr_setpgroup(&setup.attr, 0), program);
  check(posix_spawnattr_setflags(&setup.attr, flags), program);

  std::vector<char*> argv;
  argv.reserve(options.argv.size() + 1);
  for (const auto& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (options.environment) {
    envp.reserve(options.environment->size() + 1);
    for (const auto& entry : *options.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }

  pid_t pid = -1;
  check(posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(),
                     options.environment ? envp.data() : environ),
        program);

  ChildProcess child;
  child.pid_ = pid;
  child.pidfd_ = detail::pidfdOpen(pid);  // -1: waits fall back to short slices
  if (options.output == ChildOutput::Capture) {
    child.outFd_ = pipeFds[0];
    pipeFds[0] = -1;
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    outFd_ = std::exchange(other.outFd_, -1);
    reaped_ = other.reaped_;
    detached_ = other.detached_;
    exitCode_ = other.exitCode_;
    signal_ = other.signal_;
    output_ = std::move(other.output_);
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() noexcept {
  if (pid_ > 0 && !reaped_ && !detached_) {
    signalGroup(SIGKILL);
    reap(true);
  }
  closeFd(pidfd_);
  closeFd(outFd_);
  pid_ = -1;
}

void ChildProcess::readOutput(bool untilDry) {
  char buffer[65536];
  while (outFd_ >= 0) {
    const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
      if (!untilDry) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    closeFd(outFd_);  // end of output, or an error that won't go away
  }
}

bool ChildProcess::hasExited() {
  if (reaped_) return true;
  siginfo_t info{};
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      return info.si_pid == pid_;
    }
    if (errno == EINTR) continue;
    return true;  // ECHILD: someone reaped it already
  }
}

bool ChildProcess::reap(bool block) {
  if (reaped_) return true;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) break;
    if (r == 0) return false;
    if (errno == EINTR) continue;
    reaped_ = true;  // ECHILD: reaped elsewhere, status unknown
    return true;
  }
  reaped_ = true;
  if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
  return true;
}

// Waits until the child has exited (without reaping it, so its id still names
// its group), reading output meanwhile.
bool ChildProcess::waitUntilExited(std::chrono::milliseconds limit) {
  const auto deadline = deadlineAfter(limit);
  for (;;) {
    if (hasExited()) {
      readOutput(true);
      return true;
    }
    int timeout = millisUntil(deadline);
    if (timeout == 0) {
      // A look between the caller's own pauses still empties the pipe, so a
      // chatty child polled that way never stalls on a full one.
      if (outFd_ >= 0) readOutput(true);
      return false;
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (pidfd_ >= 0)
      fds[count++] = {pidfd_, POLLIN, 0};
    else
      timeout = std::min(timeout, static_cast<int>(kPollSlice.count()));
    const bool reading = outFd_ >= 0;
    if (reading) fds[count++] = {outFd_, POLLIN, 0};
    const int ready = ::poll(fds, count, timeout);
    if (ready > 0 && reading && fds[count - 1].revents != 0) readOutput(false);
  }
}

bool ChildProcess::wait(std::chrono::milliseconds limit) {
  if (reaped_ || pid_ <= 0) return true;
  if (!waitUntilExited(limit)) return false;
  return reap(true);
}

void ChildProcess::waitForever() { wait(std::chrono::milliseconds::max()); }

ProcessState ChildProcess::state() const {
  if (reaped_ || pid_ <= 0) return ProcessState::Gone;
  return processState(pid_);
}

// To the child itself too, in case it left its group: until it is reaped its
// id cannot name another process.
void ChildProcess::signalGroup(int signal) noexcept {
  ::kill(-pid_, signal);
  ::kill(pid_, signal);
}

void ChildProcess::killGroupAndReap() {
  signalGroup(SIGKILL);
  waitUntilExited(std::chrono::milliseconds::max());
  reap(true);
}

void ChildProcess::terminate(std::chrono::milliseconds limit) {
  if (reaped_ || pid_ <= 0) return;
  signalGroup(SIGTERM);
  signalGroup(SIGCONT);
  waitUntilExited(limit);
  // The child's zombie still holds its id, so the group is still ours to
  // signal: members that outlived it get KILL too.
  killGroupAndReap();
}

void ChildProcess::kill() {
  if (reaped_ || pid_ <= 0) return;
  killGroupAndReap();
}

void ChildProcess::detach() {
  if (pid_ <= 0) return;
  if (!reaped_) {
    auto& d = detached();
    std::lock_guard lock(d.mutex);
    if (!d.reaperStarted) {
      d.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      try {
        std::thread(reaperLoop).detach();
        d.reaperStarted = true;
      } catch (const std::system_error&) {
        // No thread: the next spawn or reapDetached reaps it, as before.
      }
    }
    d.children.push_back({pid_, std::exchange(pidfd_, -1), false});
    wakeReaper(d);
  }
  // Only the reaper may wait for it from now on: a second waiter could reap
  // a later child that got the same id.
  detached_ = true;
  release();
}

void reapDetached() {
  auto& d = detached();
  std::lock_guard lock(d.mutex);
  reapEnded(d);
  if (d.reaperStarted) {
    wakeReaper(d);  // it closes the descriptors of those reaped here
  } else {
    dropReaped(d);
  }
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) env.emplace_back(*p);
  return env;
}

void setEnvironmentValue(std::vector<std::string>& environment, std::string_view name, std::string_view value) {
  std::string entry(name);
  entry += '=';
  const size_t prefix = entry.size();
  entry += value;
  std::erase_if(environment, [&](const std::string& e) { return e.compare(0, prefix, entry, 0, prefix) == 0; });
  environment.push_back(std::move(entry));
}

}  // namespace plat
