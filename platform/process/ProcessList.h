#pragma once
// The processes of the machine as /proc shows them: the state of one process,
// and the processes that run a program of a given name.
//
// "A process of that name" means: it runs under our effective user id, and
// the base name of its executable (/proc/<pid>/exe) equals the name without
// regard to case, a trailing ".exe" ignored on both sides ("VornMonitor.exe"
// finds VornMonitor). A Windows program runs under the launcher's command
// prefix (an interpreter such as wine), so its executable is the
// interpreter's; when a prefix is given, the program named on the process's
// command line counts too: the argument after the prefix's words, or the
// first argument when it names a Windows program (contains '\' or ends in
// ".exe"), as an interpreter that rewrites its command line leaves it.
//
// All functions are thread-safe and never throw for a process that vanishes
// while it is looked at.

#include <sys/types.h>

#include <ctime>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class ProcessState {
  Running,  // running or sleeping: it answers
  Stopped,  // stopped by a signal or a tracer (state T or t)
  Zombie,   // ended, not yet reaped by its parent
  Gone,     // no such process
};

ProcessState processState(pid_t pid);

// The full path of the program a process runs (" (deleted)" dropped when the
// file was replaced since it started); empty when unknown or gone.
std::string processExecutable(pid_t pid);

// When the process started, to the second (from the boot time and the
// process's start in clock ticks since boot); none when it is gone or /proc
// cannot say.
std::optional<std::time_t> processStartTime(pid_t pid);

// How long the process has run, on the machine's boot clock (from its start
// in clock ticks since boot and the system's uptime), which no change of the
// wall clock moves; none when it is gone or /proc cannot say.
std::optional<std::chrono::milliseconds> processAge(pid_t pid);

// The ids of the processes of that name, in ascending order.
std::vector<pid_t> findProcessesByName(std::string_view name, const std::vector<std::string>& launcherPrefix = {});

// Sends `signal` to every process of that name (checked again just before
// each signal, so a reused id is never hit). Returns how many were signalled.
int signalProcessesByName(std::string_view name, int signal, const std::vector<std::string>& launcherPrefix = {});

// The processes of our user that hold a UDP socket bound to local `port`
// (IPv4 or IPv6, any address), as /proc/net/udp, /proc/net/udp6 and the
// processes' descriptors show them, in ascending order. Sockets of other
// users' processes are not seen.
std::vector<pid_t> findUdpPortHolders(int port);

// Sends `signal` to one process when it runs under our effective user id;
// false when there is no such process of ours. pid <= 0 is never a group or
// "every process": it is refused.
bool signalProcess(pid_t pid, int signal);

}  // namespace plat
