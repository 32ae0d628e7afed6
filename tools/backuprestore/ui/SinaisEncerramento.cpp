/*
 * Turns the four termination signals into a descriptor the Qt event loop can watch, and closes a
 * window when one arrives.
 */
#include "tools/backuprestore/ui/SinaisEncerramento.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>

int bloquearSinaisEncerramento() {
  sigset_t sinais;
  sigemptyset(&sinais);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&sinais, s);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  return signalfd(-1, &sinais, SFD_CLOEXEC | SFD_NONBLOCK);
}

void fecharAoReceberSinal(int fd, QWidget* janela) {
  if (fd < 0) return;
  auto* aviso = new QSocketNotifier(fd, QSocketNotifier::Read, janela);
  QObject::connect(aviso, &QSocketNotifier::activated, janela, [fd, janela] {
    signalfd_siginfo info;
    // The descriptor is non-blocking: the loop drains what is pending, ends at EAGAIN, and several
    // signals cause one close.
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    janela->close();
  });
}
