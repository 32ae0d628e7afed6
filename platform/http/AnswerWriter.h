#pragma once
// Every answer the server sends is written here: its bytes (status line,
// headers in order of name, body, gzip when the request asks for it) and
// their sending, which never waits: what the socket refuses stays pending
// until the connection's event loop is told there is room.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/HttpMessage.h"

namespace plat::http {

// The order headers have always been seen in, by the office's client in
// answers and by the handlers in requests: by name without case, ASCII.
bool headerNameBefore(std::string_view a, std::string_view b);
// Headers put in that order, stably (those of one name keep theirs).
void sortHeaders(Headers& headers);

struct AnswerForm {
  bool closing = false;  // "Connection: close", else the keep-alive terms
  std::chrono::seconds keepAliveTimeout{30};
  std::size_t keepAliveMax = 1000;
};

// An answer on its way: the head, then the body (kept apart so a large body
// is never copied), and how much of both has left.
class Outbox {
 public:
  enum class Result { Done, Blocked, Failed };

  // The handler's answer to `request`. The body moves in.
  void answer(const Request& request, Response& response, const AnswerForm& form);
  // The server's own empty answer to a request it refuses, after which the
  // connection closes.
  void refusal(int status);

  // Sends what it can without waiting.
  Result send(int fd);
  bool empty() const { return sent_ >= head_.size() + body_.size(); }
  void clear();

 private:
  std::string head_;
  std::string body_;
  std::size_t sent_ = 0;
};

}  // namespace plat::http
