#pragma once
// Every request the server reads goes through this one strict HTTP/1.1
// parser, fed with whatever has arrived. It stops once after the head, so the
// server can decide from the head what it does with the body (its limit, a
// refusal, a "100 Continue") before a byte of it is taken.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/http/HttpMessage.h"

namespace plat::http {

// Longest head (request line and headers), longest request line target.
inline constexpr std::size_t kMaxHeadBytes = 64 * 1024;
inline constexpr std::size_t kMaxTargetBytes = 8192;

// Empties a request for the next one of its connection, keeping the room
// its texts and header list took (a large body's room is given back).
void clearRequest(Request& r);

class RequestParser {
 public:
  enum class State {
    More,    // the head (or the body) has not arrived whole
    Head,    // the head is whole: decide the body (bodyLimit), then feed on
    Done,    // the whole request has been read
    Failed,  // refused: failure() is the status to answer with
  };

  RequestParser();
  ~RequestParser();
  RequestParser(const RequestParser&) = delete;
  RequestParser& operator=(const RequestParser&) = delete;

  // Starts a new request.
  void reset();
  // Takes bytes of the request from the start of `bytes`; answers how many
  // it took (the rest belongs to what follows, or must be given again with
  // more). Heads are taken only whole.
  std::size_t feed(std::string_view bytes);
  State state() const { return state_; }
  // 400 malformed, 414 target too long, 431 head too large, 501 a coding or
  // method not served, 413 a body over the limit (bodyOverLimit()).
  int failure() const { return failure_; }
  // The request read so far: method, target, headers once the head is
  // whole, body as it arrives (none when the body is skipped).
  Request& request() { return request_; }

  // Facts of the head.
  bool hasLength() const { return hasLength_; }  // a Content-Length or chunks
  bool chunked() const { return chunked_; }
  std::uint64_t length() const { return length_; }  // the Content-Length
  // "close" among the Connection options, or HTTP/1.0 without keep-alive.
  bool clientEnds() const { return clientEnds_; }
  bool expectsContinue() const { return expectsContinue_; }

  // After the head: the most body bytes taken (data of chunks); a body over
  // it fails with 413 and bodyOverLimit(). skip: the body is read but not
  // kept.
  void setBodyLimit(std::uint64_t limit, bool skip);
  bool bodyOverLimit() const { return overLimit_; }

  struct Engine;

 private:
  friend struct Engine;
  std::unique_ptr<Engine> engine_;
  State state_ = State::More;
  int failure_ = 0;
  Request request_;
  bool hasLength_ = false;
  bool chunked_ = false;
  std::uint64_t length_ = 0;
  bool clientEnds_ = false;
  bool expectsContinue_ = false;
  bool overLimit_ = false;
  bool skipBody_ = false;
  std::size_t headBytes_ = 0;  // of the head, taken so far
};

}  // namespace plat::http
