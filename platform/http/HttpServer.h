#pragma once
// The HTTP server of the REST interface: one handler receives every request
// (any method, any path) on a pool of connection threads.
//
// A keep-alive connection holds one pool thread for as long as it stays open,
// so the pool must be at least as large as the number of clients expected to
// keep connections at the same time; the defaults are sized for 32 clients.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/http/HttpMessage.h"

namespace plat::http {

struct ServerSettings {
  // Address to listen on: "0.0.0.0" every IPv4 address, "::" every address of
  // both families, "127.0.0.1" the machine itself.
  std::string address = "0.0.0.0";
  int port = 0;  // 0 picks a free port (see Server::port)
  std::size_t threads = 40;
  std::size_t keepAliveMaxRequests = 1000;
  std::chrono::seconds keepAliveTimeout{5};
  std::chrono::seconds readTimeout{30};
  std::chrono::seconds writeTimeout{30};
  std::size_t maxBodyBytes = 32u * 1024u * 1024u;
};

// Called on a connection thread, several at once; it must be thread-safe.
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

  // Stops accepting, lets the requests in progress finish and waits for every
  // connection thread. Idle keep-alive connections are closed within the
  // keep-alive timeout. Safe to call when not running. Not to be called from
  // the handler.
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
