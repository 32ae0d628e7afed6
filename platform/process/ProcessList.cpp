/*
 * Answers questions about running processes from /proc and sends them signals. A search by name
 * lists the numeric /proc entries, keeps those with our effective uid, and compares the executable
 * link, then, given a launcher prefix, the command line. Signalling repeats that test once a pidfd
 * holds the process. Nothing is cached between calls, so a result is a snapshot: a returned id may
 * have ended, or name another process, by the time the caller uses it. A process that vanishes
 * midway shows up as an empty, nullopt or Gone result, not as an exception.
 */
#include "platform/process/ProcessList.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include "platform/process/Pidfd.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Strings.h"

namespace plat {

namespace {

std::string procPath(pid_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

// A small /proc file whole; empty when it cannot be read.
std::string readProcFile(const std::string& path) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  // Files in /proc are generated on reading and mostly report size 0, so the text is gathered
  // until read returns 0. An error midway ends the loop as well and keeps what was read so far.
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

std::optional<uid_t> effectiveUid(pid_t pid) {
  const std::string status = readProcFile(procPath(pid, "status"));
  // The leading newline ties the match to the start of a line; the 5 added below skips it together
  // with "Uid:".
  const auto at = status.find("\nUid:");
  if (at == std::string::npos) return std::nullopt;
  // "Uid:\treal\teffective\tsaved\tfilesystem"
  const char* p = status.c_str() + at + 5;
  char* end = nullptr;
  // The real uid is parsed only to move past it: "Uid:\t1000\t0\t0\t0" yields 0, the second
  // number.
  std::strtoul(p, &end, 10);
  if (end == p) return std::nullopt;
  p = end;
  const unsigned long effective = std::strtoul(p, &end, 10);
  if (end == p) return std::nullopt;
  return static_cast<uid_t>(effective);
}

// An empty optional equals no uid, so a process whose status could not be read counts as not ours.
bool ours(pid_t pid) { return effectiveUid(pid) == ::geteuid(); }

// The last component, with '/' and '\' both taken as separators.
std::string_view baseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool endsWithExe(std::string_view name) { return name.size() >= 4 && sameText(name.substr(name.size() - 4), ".exe"); }

std::string_view withoutExe(std::string_view name) {
  return endsWithExe(name) ? name.substr(0, name.size() - 4) : name;
}

// Directory and .exe suffix are dropped on both sides: "C:\tools\app.exe" and "/opt/app" both come
// down to "app".
bool sameProgram(std::string_view path, std::string_view wanted) {
  return sameText(withoutExe(baseName(path)), withoutExe(baseName(wanted)));
}

std::string executable(pid_t pid) {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink(procPath(pid, "exe").c_str(), buffer, sizeof buffer);
  if (n <= 0) return {};
  std::string exe(buffer, static_cast<size_t>(n));
  // The file was replaced or removed after the program started (an update).
  static constexpr std::string_view deleted = " (deleted)";
  if (exe.size() > deleted.size() && exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  return exe;
}

// The Windows program a process runs under the launcher's prefix, if any.
std::string windowsProgram(pid_t pid, const std::vector<std::string>& prefix) {
  const std::string cmdline = readProcFile(procPath(pid, "cmdline"));
  std::vector<std::string_view> args;
  // Each argument ends in a zero byte. Empty arguments are kept, so positions still line up with
  // the prefix; a last one without its zero runs to the end of the text.
  for (size_t start = 0; start < cmdline.size();) {
    size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    args.emplace_back(cmdline.data() + start, end - start);
    start = end + 1;
  }
  if (args.empty()) return {};
  // Needs a non-empty prefix, which runsProgram ensures. Only the first element is compared, the
  // others are skipped by count: with a prefix of 2 elements the program is args[2], and a command
  // line of just 2 arguments gives an empty result.
  if (sameProgram(args[0], prefix[0])) {
    return prefix.size() < args.size() ? std::string(args[prefix.size()]) : std::string();
  }
  // The command line may show the Windows program itself instead of the launcher; a backslash or
  // an .exe ending gives it away.
  if (args[0].find('\\') != std::string_view::npos || endsWithExe(args[0])) return std::string(args[0]);
  return {};
}

bool runsProgram(pid_t pid, std::string_view name, const std::vector<std::string>& prefix) {
  if (!ours(pid)) return false;
  const std::string exe = executable(pid);
  if (exe.empty()) return false;  // a kernel thread, or it just ended
  if (sameProgram(exe, name)) return true;
  if (prefix.empty()) return false;
  const std::string program = windowsProgram(pid, prefix);
  return !program.empty() && sameProgram(program, name);
}

std::vector<pid_t> allProcesses() {
  std::vector<pid_t> pids;
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return pids;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // The whole name must be a number: "1234" passes, while "self" stops the parse at its first
    // letter.
    if (*end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(dir);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// Signals through a pidfd after `check` has passed on the process the pidfd
// holds: an id reused between the check and the signal is never hit.
template <typename Check>
bool signalChecked(pid_t pid, int signal, Check&& check) {
  // kill would take 0 or a negative id as a process group, or as every process.
  if (pid <= 0) return false;
  const int pidfd = detail::pidfdOpen(pid);
  if (pidfd < 0) {
    // Only a missing system call leads to the plain id; after another error, such as ESRCH for a
    // process already gone, nothing is sent.
    if (errno != ENOSYS) return false;
    return check() && ::kill(pid, signal) == 0;
  }
  // The pidfd must be open before the check, which reads /proc by id. Should the id pass to a new
  // process in between, the check may accept that one, but the send still goes to the old process
  // and fails.
  const bool sent = check() && detail::pidfdSendSignal(pidfd, signal) == 0;
  ::close(pidfd);
  return sent;
}

}  // namespace

// Unlike the searches by name, this does not ask whether the process is ours.
std::string processExecutable(pid_t pid) { return pid > 0 ? executable(pid) : std::string(); }

namespace {

// The process's start in clock ticks since boot (field 22 of its stat).
std::optional<unsigned long long> startTicks(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string stat = readProcFile(procPath(pid, "stat"));
  // The name may itself contain ')', so the last one ends it.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // After the name: state is field 3, starttime field 22.
  std::string_view rest(stat);
  rest.remove_prefix(close + 1);
  unsigned long long ticks = 0;
  bool found = false;
  // Counting starts at 3 because the pid and the name are already cut off. A line with fewer than
  // 22 fields leaves found false.
  for (int field = 3; field <= 22; ++field) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const auto end = rest.find(' ');
    const std::string_view value = rest.substr(0, end);
    if (field == 22) {
      const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), ticks);
      found = ec == std::errc() && p == value.data() + value.size() && !value.empty();
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  if (!found) return std::nullopt;
  return ticks;
}

}  // namespace

// Start and uptime both count from boot, so setting the wall clock does not change the age. With
// 100 ticks a second, uptime "350.25" and start tick 30000 give 350250 - 300000 = 50250 ms.
std::optional<std::chrono::milliseconds> processAge(pid_t pid) {
  const auto ticks = startTicks(pid);
  if (!ticks) return std::nullopt;
  // "seconds.hundredths idle-seconds": the first number, to the hundredth.
  const std::string uptime = readProcFile("/proc/uptime");
  const char* end = uptime.data() + uptime.size();
  unsigned long long seconds = 0, hundredths = 0;
  const auto [p, ec] = std::from_chars(uptime.data(), end, seconds);
  if (ec != std::errc() || p == uptime.data()) return std::nullopt;
  if (p != end && *p == '.') {
    const auto [q, ec2] = std::from_chars(p + 1, end, hundredths);
    // Exactly two digits are required, since a lone "5" would mean 50 hundredths but be read as 5.
    if (ec2 != std::errc() || q - (p + 1) != 2) return std::nullopt;
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (hz <= 0) return std::nullopt;
  const auto now = static_cast<long long>(seconds * 1000 + hundredths * 10);
  // Multiplying before dividing keeps the fraction: 12345 ticks at 100 a second are 123450 ms, not
  // 123000.
  const auto start = static_cast<long long>(*ticks * 1000 / static_cast<unsigned long long>(hz));
  return std::chrono::milliseconds(std::max(0LL, now - start));
}

std::optional<std::time_t> processStartTime(pid_t pid) {
  const auto started = startTicks(pid);
  if (!started) return std::nullopt;
  const unsigned long long ticks = *started;
  const std::string machine = readProcFile("/proc/stat");
  const auto at = machine.find("\nbtime ");
  if (at == std::string::npos) return std::nullopt;
  long long boot = 0;
  // The 7 skips "\nbtime ", leaving the boot time in seconds since the epoch.
  const char* first = machine.data() + at + 7;
  const auto [p, ec] = std::from_chars(first, machine.data() + machine.size(), boot);
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (ec != std::errc() || p == first || hz <= 0) return std::nullopt;
  // Whole seconds only: 12345 ticks at 100 a second add 123.
  return static_cast<std::time_t>(boot + static_cast<long long>(ticks / static_cast<unsigned long long>(hz)));
}

ProcessState processState(pid_t pid) {
  if (pid <= 0) return ProcessState::Gone;
  const std::string stat = readProcFile(procPath(pid, "stat"));
  // "pid (name) S ...": the name may hold blanks and parentheses itself.
  const auto close = stat.rfind(')');
  // The state letter follows ") ", hence the 2. An unreadable file gives empty text and so ends
  // here as Gone.
  if (close == std::string::npos || close + 2 >= stat.size()) return ProcessState::Gone;
  switch (stat[close + 2]) {
    case 'T':
    case 't': return ProcessState::Stopped;
    case 'Z': return ProcessState::Zombie;
    case 'X':
    case 'x': return ProcessState::Gone;
    // Sleeping and disk-waiting processes count as Running too.
    default: return ProcessState::Running;
  }
}

std::vector<pid_t> findProcessesByName(std::string_view name, const std::vector<std::string>& launcherPrefix) {
  std::vector<pid_t> found;
  if (name.empty()) return found;
  for (pid_t pid : allProcesses()) {
    if (runsProgram(pid, name, launcherPrefix)) found.push_back(pid);
  }
  return found;
}

std::vector<pid_t> findUdpPortHolders(int port) {
  std::vector<pid_t> found;
  if (port < 1 || port > 65535) return found;
  // Lines: "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout
  // inode ...", the local address as hex "ADDRESS:PORT".
  std::vector<std::string> sockets;
  // Both tables are searched because an IPv6 socket can hold the port as well, for IPv4 traffic
  // too.
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    const std::string text = readProcFile(table);
    bool header = true;
    for (const auto& line : split(text, '\n')) {
      if (header) {
        header = false;
        continue;
      }
      std::vector<std::string> fields;
      // Columns are padded with blanks; dropping the empty pieces keeps the address at index 1 and
      // the inode at index 9.
      for (auto& f : split(line, ' '))
        if (!f.empty()) fields.push_back(std::move(f));
      if (fields.size() < 10) continue;
      const auto colon = fields[1].rfind(':');
      if (colon == std::string::npos) continue;
      unsigned value = 0;
      const char* first = fields[1].data() + colon + 1;
      const char* last = fields[1].data() + fields[1].size();
      // The port is hexadecimal: "00000000:14E9" is port 5353. The parse must reach the end of the
      // field.
      if (std::from_chars(first, last, value, 16).ptr != last || static_cast<int>(value) != port) continue;
      if (fields[9] != "0") sockets.push_back("socket:[" + fields[9] + "]");
    }
  }
  if (sockets.empty()) return found;
  for (pid_t pid : allProcesses()) {
    // A port held by another user's process is therefore not reported.
    if (!ours(pid)) continue;
    const std::string folder = procPath(pid, "fd");
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    bool holds = false;
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      // A socket link fits easily; a longer path is cut short and matches no entry.
      char target[64];
      const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
      if (n <= 0) continue;
      if (std::find(sockets.begin(), sockets.end(), std::string_view(target, static_cast<size_t>(n))) !=
          sockets.end()) {
        holds = true;
        // One match is enough, so a process with several sockets on the port is listed once.
        break;
      }
    }
    ::closedir(dir);
    if (holds) found.push_back(pid);
  }
  return found;
}

int signalProcessesByName(std::string_view name, int signal, const std::vector<std::string>& launcherPrefix) {
  int count = 0;
  for (pid_t pid : findProcessesByName(name, launcherPrefix)) {
    // The name is tested again on the held process, so one that ended or now runs another program
    // is neither signalled nor counted.
    if (signalChecked(pid, signal, [&] { return runsProgram(pid, name, launcherPrefix); })) ++count;
  }
  return count;
}

bool signalProcess(pid_t pid, int signal) {
  // The uid must match even when we run as root. True means the signal was sent, not that the
  // process acted on it.
  return signalChecked(pid, signal, [&] { return ours(pid); });
}

}  // namespace plat
