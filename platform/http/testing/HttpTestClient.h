#pragma once
// A real HTTP client for the tests and benchmarks of the server (libcurl).
// One client keeps one connection alive between its requests; use one client
// per thread.

#include <memory>
#include <string>

#include "platform/http/HttpMessage.h"

namespace plat::http::test {

struct Reply {
  long status = 0;
  Headers headers;
  std::string body;
  std::string header(std::string_view name) const;
};

class Client {
 public:
  explicit Client(int port, std::string host = "127.0.0.1");
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the target as written (no normalisation); a body is sent for any
  // method when it is not empty, and for POST and PUT always. Throws
  // std::runtime_error when no answer comes.
  Reply request(const std::string& method, const std::string& target, const std::string& body = {},
                const Headers& headers = {});
  Reply get(const std::string& target, const Headers& headers = {}) { return request("GET", target, {}, headers); }

  // Connections this client has opened so far (1 while keep-alive holds).
  long connectionsOpened() const { return connections_; }

 private:
  void* curl_;
  std::string base_;
  long connections_ = 0;
};

}  // namespace plat::http::test
