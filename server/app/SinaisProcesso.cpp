/*
 * Turns termination signals into data read from a descriptor; the mask must be set before signalfd
 * is useful, as an unblocked signal would still take its default action.
 */
#include "server/app/SinaisProcesso.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <initializer_list>

int bloquearSinaisTermino() {
  sigset_t sinais;
  sigemptyset(&sinais);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&sinais, s);
  if (pthread_sigmask(SIG_BLOCK, &sinais, nullptr) != 0) return -1;
  return ::signalfd(-1, &sinais, SFD_NONBLOCK | SFD_CLOEXEC);
}

int lerSinalTermino(int fd) {
  signalfd_siginfo info{};
  const ssize_t n = ::read(fd, &info, sizeof info);
  // A failed read, including an empty non-blocking descriptor, gives 0.
  return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}
