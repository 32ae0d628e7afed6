#pragma once
// What the event loops of one server share: its settings and handler, the
// count of connections per peer address, and the workers that run the
// handler. Internal to platform/http.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/http/HttpServer.h"

namespace plat::http {

struct Connection;
class EventLoop;

struct ServerCore {
  Handler handler;
  ServerSettings settings;
  std::atomic<bool> stopping{false};
  std::atomic<bool> releaseWanted{false};

  // Connections per peer address, and in all.
  std::mutex peersMutex;
  std::unordered_map<std::string, std::size_t> peers;
  std::atomic<std::size_t> connections{0};  // changed under peersMutex

  // Whether an event loop may look for events awake rather than sleep:
  // the server holds more than one connection.
  bool lookingPays() const { return connections.load(std::memory_order_relaxed) > 1; }

  std::vector<std::unique_ptr<EventLoop>> loops;

  // Counts a new connection from `address` in; false when it is to be
  // closed at once (its address holds its share, or the server is full and
  // no waiting connection of a heavier address gave way).
  bool admit(const std::string& address);
  // Counts a connection out (once, as soon as its last answer is decided).
  void leave(const std::string& address);

  // Workers: each takes a connection whose request has arrived whole, runs
  // the handler, writes what the socket takes of the answer without waiting
  // and hands the connection back to its event loop.
  void startWorkers();
  void stopWorkers();
  void submit(Connection* c);
  // Serves one request: the handler, the answer, what the socket takes.
  // onLoop: on the thread leading the connection's loop.
  void serve(Connection* c, bool onLoop);
  // A worker's life: requests, and loops to lead, until the workers end.
  void work();

 private:
  // Gives loops whose thread is held by a long handler to another thread.
  void watch();
  struct Job {
    Connection* c = nullptr;
    EventLoop* lead = nullptr;
  };
  std::mutex jobsMutex;
  std::condition_variable jobsCv;
  std::condition_variable watchCv;
  std::deque<Job> jobs;
  bool workersEnd = false;
  std::vector<std::thread> workers;
  std::thread watchdog;
};

}  // namespace plat::http
