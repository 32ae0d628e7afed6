#pragma once
// The HTTP server of the REST interface: one handler receives every request
// (any method, any path) on a pool of worker threads.
//
// Event loops, each with its own epoll set and share of the connections, read
// every request with one strict HTTP/1.1 parser; the handler runs only once
// its request has arrived whole (on the loop's thread or a worker), and what
// the socket takes of the answer is sent without waiting: what the socket
// refuses waits in the loop. Slow
// senders, idle keep-alive clients and clients that do not read their answers
// therefore cost a descriptor each, never a worker. See README.md for the
// flow, the limits and the timeouts.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/http/HttpMessage.h"
#include "platform/http/MemoryRelease.h"

namespace plat::http {

struct ServerSettings {
  // Address to listen on: "0.0.0.0" every IPv4 address, "::" every address of
  // both families, "127.0.0.1" the machine itself.
  std::string address = "0.0.0.0";
  int port = 0;  // 0 picks a free port (see Server::port)
  // Workers: requests served at the same time beside those the event loops'
  // own threads serve (one each, a few processors' worth).
  std::size_t threads = 40;
  std::size_t keepAliveMaxRequests = 1000;
  // A kept-alive connection with no new request for this long is closed.
  std::chrono::seconds keepAliveTimeout{30};
  // From a connection's first byte (or the next request's first byte) to the
  // end of its head; a head not complete by then closes the connection.
  std::chrono::seconds headerTimeout{5};
  // Longest silence while a body is read, and while an answer is written.
  std::chrono::seconds readTimeout{5};
  std::chrono::seconds writeTimeout{30};
  // Above this a body is refused by the server itself (413).
  std::size_t maxBodyBytes = 32u * 1024u * 1024u;
  // Connections open at once from one peer address; more are closed at once.
  std::size_t maxConnectionsPerAddress = 128;
  // Connections open at once in all. At the limit a new connection takes the
  // place of a waiting one of the address holding the most (when that is
  // another address holding more), or is closed at once. 0: the process's
  // open-file limit less a reserve for everything else the program opens
  // (a quarter of it, at least 256).
  std::size_t maxConnections = 0;
  // Optional: the most body bytes one request may send, decided from its head
  // (body empty) before anything of the body is read; at most maxBodyBytes.
  // A request over it reaches the handler with bodyRefused set and an empty
  // body, so the handler answers in its own protocol; the connection is then
  // closed. Called on worker threads, several at once.
  std::function<std::size_t(const Request& head)> bodyLimit = nullptr;
  // After a request whose body had at least this many bytes has been
  // answered, releaseMemory runs on the server's own timer thread: at most
  // once a second, and always once after the last such request (within about
  // a second). 0: never.
  std::size_t releaseAfterBodyBytes = 1024 * 1024;
  std::function<void()> releaseMemory = releaseFreeMemory;
};

// Called on a worker thread, several at once; it must be thread-safe.
// An exception leaving it answers 500 with a plain text and the server keeps
// serving.
using Handler = std::function<void(const Request&, Response&)>;

class Server {
 public:
  explicit Server(Handler handler);
  // Stops the server when it is running. Whatever the handler uses must
  // outlive the server (or the server must be stopped first).
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the address and port and serves on threads of its own from then on.
  // Throws plat::Exception when the address cannot be bound (the port is in
  // use, the address is not ours) or the server is already running.
  void start(const ServerSettings& settings);

  // Stops accepting, lets the requests in progress (and those whose head has
  // already arrived) finish, closes the waiting connections and waits for
  // every thread. Safe to call when not running. Not to be called from the
  // handler.
  void stop();

  bool running() const;
  // The port bound by start (the free port picked when 0 was asked); 0 when
  // not running.
  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat::http
