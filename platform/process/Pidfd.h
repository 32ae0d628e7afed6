#pragma once
// pidfd calls by system call number: Debian 12's <sys/pidfd.h> lacks the C
// linkage block, so its declarations don't link from C++. Internal to this
// library.

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat::detail {

// A descriptor that names the process itself, not its id (close-on-exec).
inline int pidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

inline int pidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

}  // namespace plat::detail
