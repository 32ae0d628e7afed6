#pragma once
// The plain-socket pieces the loopback test servers share: a listener on a
// free port of 127.0.0.1 that one call stops for good, whole sends, and the
// CR LF lines of a connection.

#include <string>
#include <string_view>

namespace plat::http::test {

class LoopbackListener {
 public:
  // Listens at once (close-on-exec). Throws std::runtime_error when no port
  // can be bound.
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // Waits for the next connection and answers its socket (close-on-exec;
  // the caller closes it), or -1 once stop() was called.
  int accept();
  // Wakes accept() and every LineReader of this listener, now and later.
  // Any thread.
  void stop();
  // A descriptor that turns readable once stop() was called, for a wait of
  // one's own.
  int stopped() const { return stop_[0]; }

 private:
  int fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
};

// Sends all of `text`; a peer that went away ends it quietly.
void sendAll(int fd, std::string_view text);

// The CR LF ended lines of one connection.
class LineReader {
 public:
  LineReader(int fd, const LoopbackListener& listener) : fd_(fd), stopped_(listener.stopped()) {}
  // The next line without its CR LF; false when the peer closed or the
  // listener was stopped.
  bool next(std::string& line);

 private:
  int fd_;
  int stopped_;
  std::string buffer_;
};

}  // namespace plat::http::test
