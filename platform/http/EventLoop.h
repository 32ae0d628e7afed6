#pragma once
// One event loop: a thread with its own epoll set and its share of the
// server's connections. It reads every request of its connections (through
// the one parser), hands whole requests to the workers, writes what a
// worker's answer left pending when the socket has room again, drops what is
// left of refused bodies, and closes connections whose time ran out. A socket
// joins the set once, edge-triggered, and is never re-armed. Internal to
// platform/http.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/http/Connection.h"

namespace plat::http {

struct ServerCore;

class EventLoop {
 public:
  explicit EventLoop(ServerCore& core);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  void start();
  // Closes the connections that wait, lets those being served finish their
  // answer, and ends the loop; join() waits for its first thread, which may
  // go on as a worker until the workers end.
  void stop();
  void join();

  // Runs the loop on the calling thread until it ends (true) or is given to
  // another thread while this one runs a long handler (false).
  bool lead();
  // The watchdog: true when the loop's thread has been in a handler since
  // before `before`; the loop is then taken from it, to be led by another,
  // and the rest of its round's requests are added to `rest`, for workers.
  bool stuckSince(Clock::time_point before, std::vector<Connection*>& rest);
  // The thread in a handler: whether its loop was given to another thread.
  bool givenAway() const;

  // Any thread: a new connection joins this loop.
  void adopt(std::unique_ptr<Connection> c);
  // A worker: the connection's answer is written as far as the socket took
  // it; the loop goes on with it.
  void served(Connection* c);
  // A worker: a connection it handed straight back to reading holds bytes
  // that arrived while it was served (the loop was not told of them).
  void poke(int fd, std::uint64_t id);
  // A worker: one connection less is served (it went straight back to
  // reading).
  void leftServing() { --serving_; }
  Clock::time_point keepAliveDeadline(const Connection& c) const;
  // The accept thread: close one waiting connection of `address` unless
  // another loop has (`done`).
  void evict(const std::string& address, std::shared_ptr<std::atomic<bool>> done);

 private:
  void wake();
  void takeInbox();
  void sweep(Clock::time_point now);
  void close(Connection* c);

  // The connection's phases.
  void readable(Connection* c);
  // Takes what is buffered; true when the connection left the reading phase.
  bool take(Connection* c);
  bool headArrived(Connection* c);
  void dispatch(Connection* c, bool bodyRefused, bool lengthRequired);
  void refuse(Connection* c, int status, long long bodyLeft);
  void write(Connection* c);
  void answered(Connection* c);
  void startDrain(Connection* c);
  void drain(Connection* c);
  void waitForRequest(Connection* c);

  ServerCore& core_;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  std::unique_ptr<char[]> readRoom_;  // what one read takes, by the thread leading
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::atomic<std::size_t> serving_{0};
  std::uint64_t lastId_ = 0;
  Clock::time_point lastSweep_;

  struct Eviction {
    std::string address;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex inboxMutex_;
  std::vector<std::unique_ptr<Connection>> arrived_;
  std::vector<Connection*> served_;
  std::vector<Eviction> evictions_;
  std::vector<std::pair<int, std::uint64_t>> pokes_;
  bool ending_ = false;  // under inboxMutex_
  std::condition_variable endedCv_;
  bool ended_ = false;  // under inboxMutex_
  // Who leads: the loop's thread, in the loop or in a handler; or taken
  // from it by the watchdog.
  // The term (which thread's) times four, and the state of that term.
  static constexpr std::uint64_t kLeading = 0, kInHandler = 1, kStolen = 2;
  std::atomic<std::uint64_t> lead_{kLeading};
  std::atomic<Clock::rep> handlerSince_{0};
  std::mutex readyMutex_;
  std::vector<Connection*> ready_;  // whole requests of this round
};

}  // namespace plat::http
