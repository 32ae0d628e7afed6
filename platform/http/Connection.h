#pragma once
// One accepted connection as its event loop holds it. Internal to
// platform/http.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/http/AnswerWriter.h"
#include "platform/http/HttpMessage.h"
#include "platform/http/RequestParser.h"

namespace plat::http {

class EventLoop;
struct ServerCore;
using Clock = std::chrono::steady_clock;

struct Connection {
  enum class Phase {
    Reading,   // a request arrives (head or body); owned by the loop
    Serving,   // its request is with a worker: the loop leaves it alone
    Writing,   // the answer waits for room in the socket
    Draining,  // after a refused body: what the client still sends is dropped
  };

  EventLoop* loop = nullptr;
  int fd = -1;
  std::string address;
  std::string localAddress;
  int localPort = 0;
  std::string remotePortText, localPortText;  // the ports as the handlers read them
  // Set by the loop, and by a worker that hands a kept-alive connection
  // straight back to reading; what the worker set before is seen by the
  // loop once it sees the phase.
  std::atomic<Phase> phase{Phase::Reading};
  std::uint64_t id = 0;  // tells a connection from a later one on its descriptor

  std::string buffer;        // bytes read and not yet taken by a request
  std::size_t consumed = 0;  // of buffer
  RequestParser parser;
  std::size_t served = 0;  // requests so far
  Clock::time_point deadline;
  Clock::time_point bodyDeadline;
  bool headSeen = false;       // the head of the request being read is whole
  bool handlersLimit = false;  // the body's limit is the handler's (bodyLimit)

  // The request being served and how its answer ends.
  Request request;
  Outbox out;
  bool closeAfter = false;  // the answer is the connection's last
  bool drainAfter = false;  // then the rest of a refused body is dropped
  long long bodyLeft = 0;   // of that body; -1 unknown
  bool largeBody = false;

  // A refused body being dropped.
  std::size_t drained = 0;
  std::string drainTail;
  Clock::time_point drainEnd;

  // Where the connection is counted in, until countOut (run once).
  ServerCore* counted = nullptr;

  ~Connection();
  void countOut();
  std::string_view pending() const { return std::string_view(buffer).substr(consumed); }
  void compact();
  // The answer is out: its room and the request's are emptied for the next
  // one. True when the request's body was large enough for the server to
  // release free memory after it.
  bool answerSent();
};

}  // namespace plat::http
