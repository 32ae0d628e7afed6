/*
 * Waits on loopback sockets in a way another thread can end. accept() and LineReader::next() poll
 * their own socket together with the read end of one pipe, and stop() writes a byte to that pipe.
 * A LineReader holds a copy of that descriptor, so the listener must outlive it.
 */
#include "platform/http/testing/LoopbackSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace plat::http::test {

LoopbackListener::LoopbackListener() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  // The port in the address is 0, so the system picks a free one at bind, and getsockname writes
  // it back into a.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed here.
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("no loopback port to listen on");
  }
  port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() {
  for (int fd : {fd_, stop_[0], stop_[1]}) ::close(fd);
}

int LoopbackListener::accept() {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return -1;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
  }
}

// The byte is never read: the pipe stays readable for every waiter.
void LoopbackListener::stop() { (void)!::write(stop_[1], "x", 1); }

void sendAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the test process.
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool LineReader::next(std::string& line) {
  for (;;) {
    // One recv may bring several lines or part of one: after "A\r\nB" this call gives "A" and "B"
    // waits for its ending.
    const auto end = buffer_.find("\r\n");
    if (end != std::string::npos) {
      line = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      return true;
    }
    pollfd p[2] = {{fd_, POLLIN, 0}, {stopped_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return false;
    char block[4096];
    const ssize_t n = ::recv(fd_, block, sizeof block, 0);
    if (n <= 0) return false;
    buffer_.append(block, static_cast<std::size_t>(n));
  }
}

}  // namespace plat::http::test
