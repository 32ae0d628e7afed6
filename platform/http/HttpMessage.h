#pragma once
// The request and answer as the rest of the system sees them. They carry only
// what our handlers use, so nothing outside platform/http depends on the HTTP
// library we happen to run on.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Header names are ASCII; HTTP compares them without case.
bool sameHeaderName(std::string_view a, std::string_view b);

struct Request {
  std::string method;  // "GET", "POST", … as sent
  // The request target exactly as received: not percent-decoded, query
  // included. Handlers split it themselves, because decoding first would turn
  // an encoded "/" inside an argument into a separator.
  std::string target;
  Headers headers;
  std::string body;
  // The peer's numeric address as the socket reports it; on a dual-stack
  // listener an IPv4 peer appears as "::ffff:a.b.c.d".
  std::string remoteAddress;
  int localPort = 0;
  // Set when the body was over the limit the server's settings gave this
  // request: the body was not read (it is empty here), and the connection
  // closes after the answer.
  bool bodyRefused = false;
  // Set for a POST, PUT or PATCH that gave neither a length nor chunks: its
  // body cannot be told from what follows, so the server answers 411 and
  // closes. The handler may word the answer (its body counts only when it
  // answers 411 itself).
  bool lengthRequired = false;

  // First value of a header, names compared without case; empty when absent.
  std::string header(std::string_view name) const;
  // Every value of a header, in the order received.
  std::vector<std::string> headerValues(std::string_view name) const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;

  // Replaces every header of that name (compared without case).
  void setHeader(std::string_view name, std::string value);
  std::string header(std::string_view name) const;
};

}  // namespace plat::http
