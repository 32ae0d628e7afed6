#include "platform/signals/StopSignalWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/base/Exception.h"
#include "platform/signals/StopSignals.h"

namespace plat {

StopSignalWatcher::StopSignalWatcher(StopSignals& source, std::function<void(int)> onSignal)
    : source_(source), onSignal_(std::move(onSignal)) {
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_ < 0)
    throw Exception(std::string("Não foi possível criar o aviso de encerramento: ") + std::strerror(errno));
  thread_ = std::thread([this] { run(); });
}

StopSignalWatcher::~StopSignalWatcher() {
  const uint64_t um = 1;
  // Only EINTR can keep the write from landing, and the signals that could
  // interrupt it are blocked.
  while (::write(wake_, &um, sizeof um) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(wake_);
}

void StopSignalWatcher::run() {
  // Waits without a time limit: the destructor's wake-up ends it.
  pollfd fds[2] = {{source_.fd(), POLLIN, 0}, {wake_, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)) != 0) return;
    if (fds[0].revents != 0) {
      while (const int sinal = source_.next()) onSignal_(sinal);
    }
  }
}

}  // namespace plat
