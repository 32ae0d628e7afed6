// The one unit that adapts Boost.Beast's push parser: Beast reads the syntax
// (request line, field names and values, chunks, trailers, line endings);
// what it accepts but this server does not (several lengths, codings other
// than chunked, folded lines, a missing or odd Host) is refused here.

#include "platform/http/RequestParser.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <new>

namespace plat::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

namespace {

std::string_view view(beast::string_view v) { return {v.data(), v.size()}; }

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// The methods the server routes; any other is refused before its body.
bool served(std::string_view method) {
  for (const char* m : {"GET", "HEAD", "OPTIONS", "POST", "PUT", "PATCH", "DELETE"}) {
    if (method == m) return true;
  }
  return false;
}

// A Host value: a name, an address (IPv6 in brackets) and a port; no blanks,
// no controls, nothing a name or address cannot hold.
bool plausibleHost(std::string_view host) {
  return std::all_of(host.begin(), host.end(), [](unsigned char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           std::string_view("-._~!$&'()*+,;=:[]%").find(static_cast<char>(ch)) != std::string_view::npos;
  });
}

// Chunk sizes past this are no body of ours: a size line, not a limit.
constexpr std::uint64_t kLargestChunk = 0xFFFFFFFFu;

}  // namespace

struct RequestParser::Engine final : bhttp::basic_parser<true> {
  explicit Engine(RequestParser& owner) : p(owner) {
    header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
    // Limits are counted here, not by Beast: a chunk size that no body may
    // have is malformed (400), a body over the request's limit is refused.
    body_limit(std::numeric_limits<std::uint64_t>::max());
  }

  RequestParser& p;
  int refusal = 0;     // 400 found in the head (stops at once)
  int notServed = 0;   // 501 found in the head: answered unless a 400 is found
  int lengths = 0, codings = 0, hosts = 0;
  bool close = false, keepAlive = false, http10 = false, trailer = false;
  std::uint64_t taken = 0;  // body bytes (chunk data) so far
  std::uint64_t limit = 0;

  void refuse(int status, beast::error_code& ec) {
    if (refusal == 0) refusal = status;
    ec = bhttp::error::bad_value;
  }

  void on_request_impl(bhttp::verb, beast::string_view method, beast::string_view target, int version,
                       beast::error_code& ec) override {
    if (target.size() > kMaxTargetBytes) return refuse(414, ec);
    if (version != 10 && version != 11) return refuse(505, ec);
    http10 = version == 10;
    p.request_.method.assign(method.data(), method.size());
    p.request_.target.assign(target.data(), target.size());
    if (!served(p.request_.method)) notServed = 501;
  }

  void on_response_impl(int, beast::string_view, int, beast::error_code& ec) override {
    ec = bhttp::error::bad_method;
  }

  void on_field_impl(bhttp::field, beast::string_view nameText, beast::string_view valueText,
                     beast::error_code& ec) override {
    if (trailer) return;  // fields after the last chunk carry nothing we read
    const std::string_view name = view(nameText);
    const std::string_view value = trimmed(view(valueText));
    if (sameHeaderName(name, "content-length")) {
      // Only digits, and once: two readers could read "2, 2" or two
      // headers two ways.
      if (++lengths > 1 || value.empty() ||
          !std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        return refuse(400, ec);
      }
      const auto parsed = std::from_chars(value.data(), value.data() + value.size(), p.length_);
      if (parsed.ec != std::errc()) return refuse(400, ec);
    } else if (sameHeaderName(name, "transfer-encoding")) {
      // Chunks are the one coding the server reads.
      if (++codings > 1 || !sameHeaderName(value, "chunked")) notServed = 501;
    } else if (sameHeaderName(name, "host")) {
      if (++hosts > 1 || !plausibleHost(value)) return refuse(400, ec);
    } else if (sameHeaderName(name, "connection")) {
      for (std::string_view rest = value; !rest.empty();) {
        const auto comma = rest.find(',');
        const std::string_view option = trimmed(rest.substr(0, comma));
        if (sameHeaderName(option, "close")) close = true;
        if (sameHeaderName(option, "keep-alive")) keepAlive = true;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    } else if (sameHeaderName(name, "expect")) {
      p.expectsContinue_ = sameHeaderName(value, "100-continue");
    }
    p.request_.headers.emplace_back(std::string(name), std::string(value));
  }

  void on_header_impl(beast::error_code& ec) override {
    // A request of HTTP/1.1 names its host, once.
    if (!http10 && hosts == 0) return refuse(400, ec);
    if (lengths > 0 && codings > 0) return refuse(400, ec);
    if (notServed) {
      refusal = notServed;
      ec = bhttp::error::bad_method;
      return;
    }
    p.clientEnds_ = close || (http10 && !keepAlive);
    p.chunked_ = codings > 0;
    p.hasLength_ = lengths > 0 || codings > 0;
  }

  void on_body_init_impl(const boost::optional<std::uint64_t>&, beast::error_code&) override {}

  std::size_t take(beast::string_view body, beast::error_code& ec) {
    if (taken + body.size() > limit) {
      p.overLimit_ = true;
      refuse(413, ec);
      return 0;
    }
    taken += body.size();
    if (!p.skipBody_) p.request_.body.append(body.data(), body.size());
    return body.size();
  }

  std::size_t on_body_impl(beast::string_view body, beast::error_code& ec) override { return take(body, ec); }

  void on_chunk_header_impl(std::uint64_t size, beast::string_view, beast::error_code& ec) override {
    if (size == 0) trailer = true;
    if (size > kLargestChunk) return refuse(400, ec);
    if (taken + size > limit) {
      p.overLimit_ = true;
      refuse(413, ec);
    }
  }

  std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, beast::error_code& ec) override {
    return take(body, ec);
  }

  void on_finish_impl(beast::error_code&) override {}
};

void clearRequest(Request& r) {
  r.method.clear();
  r.target.clear();
  if (r.headers.capacity() > 64) {
    Headers().swap(r.headers);
  } else {
    r.headers.clear();
  }
  if (r.body.capacity() > 64 * 1024) {
    std::string().swap(r.body);
  } else {
    r.body.clear();
  }
  r.remoteAddress.clear();
  r.localPort = 0;
  r.bodyRefused = r.lengthRequired = false;
}

RequestParser::RequestParser() : engine_(std::make_unique<Engine>(*this)) { reset(); }
RequestParser::~RequestParser() = default;

void RequestParser::reset() {
  // Beast's parser reads one message: a new one in the same place, not a
  // new allocation for every request of a connection.
  engine_->~Engine();
  ::new (engine_.get()) Engine(*this);
  state_ = State::More;
  failure_ = 0;
  clearRequest(request_);
  hasLength_ = chunked_ = clientEnds_ = expectsContinue_ = overLimit_ = skipBody_ = false;
  length_ = 0;
  headBytes_ = 0;
}

void RequestParser::setBodyLimit(std::uint64_t limit, bool skip) {
  engine_->limit = limit;
  skipBody_ = skip;
  engine_->eager(true);
}

std::size_t RequestParser::feed(std::string_view bytes) {
  if (state_ == State::Done || state_ == State::Failed) return 0;
  if (state_ == State::Head) state_ = State::More;
  const bool headBefore = engine_->is_header_done();
  if (headBefore && engine_->is_done()) {
    state_ = State::Done;
    return 0;
  }
  beast::error_code ec;
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    const std::size_t n = engine_->put(boost::asio::const_buffer(bytes.data() + taken, bytes.size() - taken), ec);
    taken += n;
    if (ec || n == 0 || engine_->is_done() || (!headBefore && engine_->is_header_done())) break;
  }
  if (ec && ec != bhttp::error::need_more) {
    state_ = State::Failed;
    if (engine_->refusal != 0) {
      failure_ = engine_->refusal;
    } else if (ec == bhttp::error::header_limit) {
      failure_ = 431;
    } else if (ec == bhttp::error::bad_transfer_encoding && engine_->lengths == 0) {
      failure_ = 501;  // a second coding
    } else {
      failure_ = 400;
    }
    return taken;
  }
  if (!headBefore) {
    // Beast takes the request line and each header as it completes, and
    // bounds only what one call is given: the head's limit is counted here.
    headBytes_ += taken;
    const std::size_t waiting = engine_->is_header_done() ? 0 : bytes.size() - taken;
    if (headBytes_ + waiting > kMaxHeadBytes) {
      state_ = State::Failed;
      failure_ = 431;
      return taken;
    }
  }
  if (!headBefore) {
    // Folded lines read differently to different readers: refused, as Beast
    // would join them. (Beast takes a header only once it has seen the byte
    // after its line, so a fold is never split between two calls.)
    const std::string_view head = bytes.substr(0, taken);
    if (head.find("\r\n ") != std::string_view::npos || head.find("\r\n\t") != std::string_view::npos) {
      state_ = State::Failed;
      failure_ = 400;
      return taken;
    }
  }
  if (!headBefore && engine_->is_header_done()) {
    state_ = State::Head;
    return taken;
  }
  if (engine_->is_done()) state_ = State::Done;
  return taken;
}

}  // namespace plat::http
