// VornMonitor [ATUALIZAR]: the server's watchdog, or its update step.
// Started by the server; ends on TERM, INT, HUP or QUIT at its next wait.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tools/monitor/TfrmReinicioPrincipal.h"

int main(int argc, char** argv) {
  sigset_t sinais;
  sigemptyset(&sinais);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&sinais, s);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  const int fdSinais = signalfd(-1, &sinais, SFD_CLOEXEC);

  try {
    TfrmReinicioPrincipal monitor;
    std::atomic<bool> fim{false};
    std::thread vigia([&] {
      pollfd p{fdSinais, POLLIN, 0};
      while (!fim && fdSinais >= 0) {
        if (::poll(&p, 1, 200) > 0) {
          signalfd_siginfo info;
          if (::read(fdSinais, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) monitor.parar();
        }
      }
    });
    try {
      monitor.Timer1Timer(std::vector<std::string>(argv + 1, argv + argc));
    } catch (...) {
      fim = true;
      vigia.join();
      throw;
    }
    fim = true;
    vigia.join();
  } catch (const std::exception& e) {
    std::cerr << "VornMonitor: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
