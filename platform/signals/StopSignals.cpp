/*
 * Blocks the stop signals, then queues them in a signalfd that next() reads one number at a time.
 */
#include "platform/signals/StopSignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>

namespace plat {

StopSignals::StopSignals() {
  sigset_t sinais;
  sigemptyset(&sinais);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&sinais, s);
  // Blocking comes first: an unblocked signal would take its default action instead of waiting in
  // the descriptor.
  if (pthread_sigmask(SIG_BLOCK, &sinais, nullptr) != 0) return;
  fd_ = ::signalfd(-1, &sinais, SFD_NONBLOCK | SFD_CLOEXEC);
}

StopSignals::~StopSignals() {
  if (fd_ >= 0) ::close(fd_);
}

int StopSignals::next() {
  if (fd_ < 0) return 0;
  signalfd_siginfo info{};
  const ssize_t n = ::read(fd_, &info, sizeof info);
  return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

}  // namespace plat
