#include "platform/http/HttpServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"

// The library's reason phrases ("200 OK"), exported by its shared library;
// its header declares them only in the single-file form.
namespace httplib::detail {
const char* status_message(int status);
}

namespace plat::http {
namespace {

using Clock = std::chrono::steady_clock;

// Every path, including ones whose decoded form holds a line break, which "."
// would not match.
constexpr const char* kAnyPath = "[\\s\\S]*";

// A request line and headers larger than this are not a client of ours.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// Requests one connection may have served in a row by one worker when the
// client sends them without waiting (pipelining); then it queues behind the
// others.
constexpr std::size_t kServedInARow = 32;

// After refusing a body, what of it is still read (and dropped) so that the
// client, still writing it, gets to read the answer instead of a reset.
constexpr std::size_t kDrainBytes = 4u * 1024u * 1024u;
constexpr std::chrono::seconds kDrainPause{1};
constexpr std::chrono::seconds kDrainTime{5};

// Bodies up to this size arrive whole in the waiting set before a worker
// takes their request: a client sending its body slowly (or not at all) then
// costs a descriptor and this memory, never a worker. Larger bodies, which
// only logged-in calls may send, are read by the worker serving them.
constexpr std::size_t kParkedBodyBytes = 1024 * 1024;
// What the bodies waited for may hold in all; past it a body is read by the
// worker serving it, as a large one is. Thousands of connections each holding
// a body being trickled would otherwise hold the memory of all of them.
constexpr std::size_t kParkedBodiesBytes = 256u * 1024u * 1024u;
// The slowest average a parked body may arrive at, beyond the read timeout
// it is given anyway: a body trickled a byte at a time ends in time.
constexpr std::size_t kSlowestBodyBytesPerSecond = 1024;

// Shortest time between two releases of free memory after large bodies.
constexpr std::chrono::seconds kReleaseEvery{1};

// Waits for the descriptor to be ready, up to the timeout; false on timeout or
// error.
bool waitFor(int fd, short events, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    pollfd p{fd, events, 0};
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (ms < 0) ms = 0;
    int n = ::poll(&p, 1, ms);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

std::string numericAddress(const sockaddr_storage& address, socklen_t length, int& port) {
  char host[NI_MAXHOST] = {};
  char service[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    port = 0;
    return {};
  }
  port = std::atoi(service);
  return host;
}

// The library's order of header names: without case, ASCII.
bool headerNameBefore(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    return x < y;
  });
}

// The first value of a header, names compared without case; null when none.
const std::string* firstHeader(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (sameHeaderName(n, name)) return &v;
  }
  return nullptr;
}

// Reads a head the way the library would, when it is a plain one: GET, HEAD
// or OPTIONS over HTTP/1.1, every line ending in CR LF, no body, no header
// the library acts on itself (ranges, compression, an expectation) and no
// value it would percent-decode or refuse. Anything else (false) is left to
// the library, which then reads the same bytes.
bool readPlainHead(std::string_view head, Request& request) {
  // The library's line limit; requests of ours are far below it.
  constexpr std::size_t kLongestLine = 2048;
  std::size_t lineFeeds = 0, pairs = 0, returns = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '\n') {
      ++lineFeeds;
      if (i > 0 && head[i - 1] == '\r') ++pairs;
    } else if (head[i] == '\r') {
      ++returns;
    }
  }
  if (lineFeeds != pairs || returns != pairs) return false;
  std::size_t at = head.find("\r\n");
  const std::string_view line = head.substr(0, at);
  if (line.size() >= kLongestLine) return false;
  const auto sp1 = line.find(' ');
  const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) return false;
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  if (method != "GET" && method != "HEAD" && method != "OPTIONS") return false;
  if (line.substr(sp2 + 1) != "HTTP/1.1" || target.empty()) return false;
  if (std::count(target.begin(), target.end(), '?') > 1) return false;
  request.method = std::string(method);
  request.target = std::string(target);
  for (;;) {
    const std::size_t start = at + 2;
    at = head.find("\r\n", start);
    if (at == std::string_view::npos) return false;
    std::string_view h = head.substr(start, at - start);
    if (h.empty()) return true;
    if (h.size() >= kLongestLine) return false;
    while (!h.empty() && (h.back() == ' ' || h.back() == '\t')) h.remove_suffix(1);
    const auto colon = h.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = h.substr(0, colon);
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) return false;
    std::string_view value = h.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (value.empty() || value.find('%') != std::string_view::npos) return false;
    for (const char* own : {"range", "accept-encoding", "expect", "content-length", "transfer-encoding", "remote_addr",
                            "remote_port", "local_addr", "local_port"}) {
      if (sameHeaderName(name, own)) return false;
    }
    request.headers.emplace_back(std::string(name), std::string(value));
  }
}

// What the server itself reads of a request's head, before the library reads
// it again: how the body is framed and whether the client ends the
// connection. Where the two could disagree (a length the library would read
// otherwise, a coding it would read until the end, a method whose body it
// reads without any limit) the request is refused here instead.
struct HeadFacts {
  std::string_view method;
  // 0, or the status the request is refused with before anything else is
  // read: 400 for framing that is not plain, 501 for a transfer coding or a
  // method the server does not serve.
  int refusal = 0;
  bool hasLength = false;  // a Content-Length, or chunks
  bool chunked = false;
  unsigned long long length = 0;
  // The client's own last request: "close" among the Connection options (in
  // any case, over any number of headers), or HTTP/1.0 without "keep-alive".
  bool clientEnds = false;
};

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// The methods the server routes; any other would have its body read by the
// library without our limits, or be answered by the library alone.
bool served(std::string_view method) {
  for (const char* m : {"GET", "HEAD", "OPTIONS", "POST", "PUT", "PATCH", "DELETE"}) {
    if (method == m) return true;
  }
  return false;
}

// head: the request line and headers, up to and with the blank line.
HeadFacts readHeadFacts(std::string_view head) {
  HeadFacts f;
  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  f.method = requestLine.substr(0, requestLine.find(' '));
  const bool http10 = requestLine.size() >= 8 && requestLine.substr(requestLine.size() - 8) == "HTTP/1.0";
  bool close = false, keepAlive = false;
  int lengths = 0, codings = 0;
  bool chunkedCoding = false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    // A lone CR or LF: the library skips a line so ended, which would hide a
    // header from one reading and not the other.
    if (head[i] == '\n' && (i == 0 || head[i - 1] != '\r')) f.refusal = 400;
    if (head[i] == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n')) f.refusal = 400;
  }
  for (std::size_t at = lineEnd; at != std::string_view::npos && at + 2 < head.size();) {
    const std::size_t next = head.find("\r\n", at + 2);
    const std::string_view line = head.substr(at + 2, next - at - 2);
    at = next;
    if (line.empty()) break;
    const auto colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    // A folded line (obsolete), a line without a name, or a name with blanks
    // in it reads differently to different parsers.
    if (colon == std::string_view::npos || name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
      f.refusal = 400;
      continue;
    }
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (sameHeaderName(name, "content-length")) {
      ++lengths;
      const auto parsed = std::from_chars(value.data(), value.data() + value.size(), f.length);
      const bool digits =
          !value.empty() && std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
      if (!digits || parsed.ec != std::errc() || parsed.ptr != value.data() + value.size()) f.refusal = 400;
    } else if (sameHeaderName(name, "transfer-encoding")) {
      ++codings;
      chunkedCoding = sameHeaderName(value, "chunked");
    } else if (sameHeaderName(name, "connection")) {
      for (std::string_view rest = value; !rest.empty();) {
        const auto comma = rest.find(',');
        const std::string_view option = trimmed(rest.substr(0, comma));
        if (sameHeaderName(option, "close")) close = true;
        if (sameHeaderName(option, "keep-alive")) keepAlive = true;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    }
  }
  f.clientEnds = close || (http10 && !keepAlive);
  f.hasLength = lengths > 0 || codings > 0;
  f.chunked = codings > 0;
  // Two lengths, or a length beside chunks: which one frames the body is a
  // matter of reading, so neither does.
  if (lengths > 1 || (lengths > 0 && codings > 0)) f.refusal = 400;
  // Chunks are the one coding the server reads; anything else would be read
  // until the client closes.
  if (f.refusal == 0 && codings > 0 && (codings > 1 || !chunkedCoding)) f.refusal = 501;
  if (f.refusal == 0 && !served(f.method)) f.refusal = 501;
  return f;
}

}  // namespace

// One accepted connection: its socket (non-blocking) and the bytes read from
// it that no request has consumed yet. Owned by the waiting set while it waits
// for a head, by one worker while it is read or served; closed when destroyed.
struct Connection {
  int fd = -1;
  std::string address;
  int remotePort = 0;
  std::string localAddress;
  int localPort = 0;
  std::string buffer;
  std::size_t consumed = 0;  // of buffer
  std::size_t served = 0;    // requests so far
  Clock::time_point deadline;
  bool mustClose = false;       // a body was left unread
  bool lengthRequired = false;  // a body of unknown length: answered 411
  // What is left of a refused body (-1: unknown, chunked); read and dropped
  // before the connection closes.
  long long bodyLeft = 0;
  bool largeBody = false;     // the request being served had a large body
  bool answerCloses = false;  // the answer being written says "close"
  // The body of the waiting head, while it arrives in the waiting set (see
  // Server::Impl::needsMoreBody). Offsets are into pending().
  bool framed = false;               // the head's framing has been read
  std::size_t requestEnd = 0;        // where the whole request ends; 0: not known (yet)
  bool chunks = false;               // the body is being scanned as chunks
  std::size_t chunkAt = 0;           // the next byte not scanned
  unsigned long long chunkLeft = 0;  // of the chunk being scanned, its CR LF included
  unsigned long long chunkData = 0;  // data bytes so far
  std::size_t chunkLimit = 0;
  bool chunkTrailer = false;
  Clock::time_point bodyDeadline;
  // The share of the server's budget for bodies waited for that this body
  // holds, given back once it is served or the connection closes.
  std::atomic<std::size_t>* parkedBudget = nullptr;
  std::size_t parkedShare = 0;
  // A refused body being read and dropped in the waiting set.
  bool draining = false;
  std::size_t drained = 0;
  std::string drainTail;  // its last bytes, for the last chunk
  Clock::time_point drainEnd;

  void bodyServed() {
    if (parkedBudget) *parkedBudget -= parkedShare;
    parkedShare = 0;
    framed = chunks = chunkTrailer = false;
    requestEnd = chunkAt = 0;
    chunkLeft = chunkData = 0;
  }
  // Leaves the per-address count; run once, as soon as the connection is
  // known to close (its last answer may reach the client before the socket
  // is closed, and the client then connects again at once).
  std::function<void(const std::string&)> onClose;

  ~Connection() {
    // Out before the client can see the close and connect again.
    countOut();
    bodyServed();
    if (fd >= 0) {
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  }

  void countOut() {
    if (!onClose) return;
    auto out = std::move(onClose);
    onClose = nullptr;
    out(address);
  }

  std::string_view pending() const { return std::string_view(buffer).substr(consumed); }
  // The end of the head waiting in the buffer (past its blank line); 0 when
  // it has not arrived whole.
  std::size_t headEnd() const {
    auto at = pending().find("\r\n\r\n");
    return at == std::string_view::npos ? 0 : at + 4;
  }
  void compact() {
    if (consumed == buffer.size()) {
      buffer.clear();
      consumed = 0;
    } else if (consumed > 16 * 1024) {
      buffer.erase(0, consumed);
      consumed = 0;
    }
  }
};

namespace {

// What the client still sends of a body the server refused is read and
// dropped before the connection closes: closing a socket with unread bytes
// resets it, and a client still writing its body would see the reset instead
// of the answer waiting for it. Bounded: so many bytes, a pause of the client,
// and a total time. A chunked body ends at its last chunk, or when the client
// closes. Reads what has arrived, without waiting; true when more is to be
// waited for.
bool dropBody(Connection& c) {
  auto lastChunk = [&c] {
    return c.drainTail.size() >= 5 && c.drainTail.compare(c.drainTail.size() - 5, 5, "0\r\n\r\n") == 0;
  };
  char chunk[64 * 1024];
  while (c.drained < kDrainBytes) {
    const std::size_t want =
        c.bodyLeft > 0 ? std::min<std::size_t>(sizeof chunk, static_cast<std::size_t>(c.bodyLeft)) : sizeof chunk;
    const ssize_t n = ::recv(c.fd, chunk, want, 0);
    if (n > 0) {
      c.drained += static_cast<std::size_t>(n);
      if (c.bodyLeft > 0 && (c.bodyLeft -= n) == 0) return false;
      if (c.bodyLeft < 0) {
        c.drainTail.append(chunk + (n > 5 ? n - 5 : 0), static_cast<std::size_t>(std::min<ssize_t>(n, 5)));
        if (c.drainTail.size() > 5) c.drainTail.erase(0, c.drainTail.size() - 5);
        if (lastChunk()) return false;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    return true;
  }
  return false;
}

// The library reads a request through this: first the bytes already read
// from the socket, then the socket, each wait bounded by the read timeout.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(Connection& connection, const ServerSettings& settings) : c_(connection), settings_(settings) {}

  bool is_readable() const override {
    if (!c_.pending().empty()) return true;
    // A "100 Continue" gathered for sending must leave before we wait for
    // the body it asks for.
    return flush() && waitFor(c_.fd, POLLIN, settings_.readTimeout);
  }
  // Writes wait for room themselves, only when the socket refuses more.
  bool is_writable() const override { return true; }

  ssize_t read(char* ptr, size_t size) override {
    // The library reads heads a byte at a time: the bytes already read are
    // given without more ado.
    if (c_.consumed < c_.buffer.size()) {
      const std::size_t n = std::min(size, c_.buffer.size() - c_.consumed);
      std::memcpy(ptr, c_.buffer.data() + c_.consumed, n);
      c_.consumed += n;
      return static_cast<ssize_t>(n);
    }
    if (!flush()) return -1;
    c_.compact();
    // Small reads (the library reads heads a byte at a time) go through the
    // buffer; large ones straight into the caller's memory.
    const bool direct = size >= 4096;
    for (;;) {
      ssize_t n;
      if (direct) {
        n = ::recv(c_.fd, ptr, size, 0);
      } else {
        char chunk[16 * 1024];
        n = ::recv(c_.fd, chunk, sizeof chunk, 0);
        if (n > 0) c_.buffer.append(chunk, static_cast<std::size_t>(n));
      }
      if (n == 0) return 0;
      if (n > 0) {
        if (direct) return n;
        break;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (!waitFor(c_.fd, POLLIN, settings_.readTimeout)) return -1;
    }
    auto available = c_.pending();
    std::size_t n = std::min(size, available.size());
    std::memcpy(ptr, available.data(), n);
    c_.consumed += n;
    return static_cast<ssize_t>(n);
  }

  // The library writes an answer's head and body apart. Gathered here and
  // sent together, a small answer leaves in one segment, so the client wakes
  // once for it instead of once for the head and again for the body.
  ssize_t write(const char* ptr, size_t size) override {
    if (out_.size() + size <= kGather) {
      out_.append(ptr, size);
      return static_cast<ssize_t>(size);
    }
    if (!flush()) return -1;
    return sendSome(ptr, size);
  }

  // Sends what was gathered; false when the connection failed.
  bool flush() const {
    std::size_t sent = 0;
    while (sent < out_.size()) {
      const ssize_t n = sendSome(out_.data() + sent, out_.size() - sent);
      if (n < 0) {
        out_.clear();
        return false;
      }
      sent += static_cast<std::size_t>(n);
    }
    out_.clear();
    return true;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = c_.address;
    port = c_.remotePort;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = c_.localAddress;
    port = c_.localPort;
  }
  socket_t socket() const override { return c_.fd; }

 private:
  static constexpr std::size_t kGather = 16 * 1024;

  ssize_t sendSome(const char* ptr, size_t size) const {
    for (;;) {
      ssize_t n = ::send(c_.fd, ptr, size, MSG_NOSIGNAL);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (!waitFor(c_.fd, POLLOUT, settings_.writeTimeout)) return -1;
    }
  }

  Connection& c_;
  const ServerSettings& settings_;
  mutable std::string out_;
};

// The library's accept loop hands each socket to the task queue; ours runs
// the hand-over at once on the accept thread (it only registers the socket
// with the waiting set), so the library's own thread pool is never used.
class Inline : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// The library's server with our own connection handling: the library parses
// requests and writes answers; which connection is read when, and for how
// long, is decided by the server around it.
class LibraryServer : public httplib::Server {
 public:
  explicit LibraryServer(std::function<void(int)> accepted) : accepted_(std::move(accepted)) {}
  bool serveRequest(httplib::Stream& stream, bool lastOne, bool& clientClosed) {
    return process_request(stream, lastOne, clientClosed, nullptr);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    accepted_(sock);
    return true;
  }
  std::function<void(int)> accepted_;
};

}  // namespace

struct Server::Impl {
  Handler handler;
  ServerSettings settings;
  std::mutex mutex;  // start and stop
  std::unique_ptr<LibraryServer> server;
  std::thread listener;
  std::atomic<int> port{0};
  std::atomic<bool> stopping{false};
  int listenFd = -1;

  // Connections per peer address, and in all.
  std::mutex peersMutex;
  std::unordered_map<std::string, std::size_t> peers;
  std::size_t connections = 0;
  std::size_t maxConnections = 0;  // settled at start
  // Bytes the bodies being waited for may still take (kParkedBodiesBytes).
  std::atomic<std::size_t> parkedBytes{0};

  // Connections waiting for a whole head. Each socket is added to the epoll
  // set once and armed for one report at a time, so handing a connection
  // back costs one call. Every worker waits on the set itself and reads the
  // connection it is given: a request passes through no other thread (a
  // single reading thread would be the one stage every request queues for,
  // and on a busy machine it gets one thread's share of the processors).
  int epollFd = -1;
  int wakeFd = -1;  // readable once stopping: wakes every waiting worker
  // In shards by descriptor: every request takes its connection out and puts
  // it back, on whichever worker serves it.
  struct Waiting {
    std::mutex mutex;
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
  };
  static constexpr std::size_t kShards = 16;
  std::array<Waiting, kShards> waiting;
  Waiting& shardOf(int fd) { return waiting[static_cast<std::size_t>(fd) % kShards]; }
  // Read under a shard's lock before a connection joins it; once false, no
  // connection joins.
  std::atomic<bool> watching{false};
  // Set when a request with a large body has been answered: the memory its
  // body and what was parsed from it took is free, but the allocator keeps
  // it until asked to give it back. The sweeper asks.
  std::atomic<bool> releaseWanted{false};
  Clock::time_point lastRelease;  // the sweeper's own
  // Closes the waiting connections whose time ran out.
  std::mutex sweepMutex;
  std::condition_variable sweepCv;
  std::thread sweeper;

  // Connections whose next head is already buffered (a pipelining client
  // past its requests in a row): served before the workers wait again.
  std::mutex readyMutex;
  std::deque<std::unique_ptr<Connection>> ready;
  std::atomic<std::size_t> readyCount{0};
  std::vector<std::thread> workers;
  // Idle workers: at most `watchers` wait on the epoll set, the others on
  // watchCv until the set has none.
  std::mutex watchMutex;
  std::condition_variable watchCv;
  std::size_t watchers = 2;
  std::size_t inEpoll = 0;
  std::size_t followers = 0;

  // Which connection the current worker thread serves (for the content
  // readers, which see only the library's request).
  static thread_local Connection* current;

  // Accept thread: count the peer, then wait for its head.
  void accepted(int fd);
  // At the total limit: whether a connection from `address` may come in;
  // it may when a waiting connection of an address holding more gave way.
  bool makeRoom(const std::string& address);
  // Any thread: a connection waits for its next head (or is served at once
  // when the head is already buffered).
  void wait(std::unique_ptr<Connection> c, bool keptAlive);
  // Arms the socket for one report to a worker; its shard's lock held.
  bool arm(Connection& c);
  // The connection joins the waiting set (or is closed when stopping).
  void park(std::unique_ptr<Connection> c);
  void sweep();
  void work();
  // A worker was told the socket is readable: reads what arrived, serves the
  // request when its head is whole, else the connection waits again.
  void readable(int fd);
  // The head in the buffer is whole: true while its body (up to
  // kParkedBodyBytes, within the request's limit) has not arrived whole, so
  // the connection waits for it without a worker. False when the request is
  // to be served now: whole, without a body, refused from its head, or with
  // a body too large to wait for. Sends the "100 Continue" a waiting client
  // asks for.
  bool needsMoreBody(Connection& c);
  // After an answer that refused a body: drops what of it has arrived; true
  // when more is to be waited for (the connection then waits in the set,
  // draining, until the body ends, the client pauses or the time is up).
  bool startDrain(Connection& c);
  void serveOne(std::unique_ptr<Connection> c);
  void dispatch(std::unique_ptr<Connection> c);
  std::unique_ptr<Connection> takeReady();

  // The connection closes after this answer without reading the rest of the
  // body; left: what remains of it (-1 unknown, 0 nothing to wait for).
  static void closeAfterAnswer(long long left, httplib::Response& out) {
    // The library says "close" itself when the connection was already to
    // close after this answer; once is enough.
    if (!current || !current->answerCloses) out.set_header("Connection", "close");
    if (!current) return;
    current->mustClose = true;
    current->bodyLeft = left;
    current->countOut();
  }

  // The handler's answer, or the server's own when it failed.
  Response respond(const Request& request) {
    Response response;
    try {
      handler(request, response);
    } catch (const std::exception& e) {
      response = Response{};
      response.status = 500;
      response.setHeader("Content-Type", "text/plain; charset=utf-8");
      response.body = e.what();
    }
    if (request.lengthRequired && response.status != 411) {
      // The handler did not word it: the server's own, empty answer.
      response = Response{};
      response.status = 411;
    }
    return response;
  }

  // Serves a plain request (readPlainHead) without the library, writing the
  // answer byte for byte as the library writes it; false when the connection
  // failed. The library's parsing and writing were most of the server's own
  // work per call.
  bool serveDirect(Connection& c, Request& request, std::size_t headEnd, bool closing);
  // Answers a request whose head the server will not serve (HeadFacts) with
  // an empty answer of that status, and closes the connection.
  void refuseHead(std::unique_ptr<Connection> c, int status);

  void serve(const httplib::Request& in, std::string body, bool refused, httplib::Response& out) {
    Request request;
    request.method = in.method;
    request.target = in.target;
    request.headers.assign(in.headers.begin(), in.headers.end());
    request.body = std::move(body);
    request.bodyRefused = refused;
    request.lengthRequired = current && current->lengthRequired;
    request.remoteAddress = in.remote_addr;
    request.localPort = in.local_port;

    Response response = respond(request);

    out.status = response.status;
    std::string contentType;
    for (auto& [name, value] : response.headers) {
      if (sameHeaderName(name, "content-type")) {
        contentType = value;
      } else if (!sameHeaderName(name, "connection")) {
        out.set_header(name.c_str(), value);
      }
    }
    // The body moves into the library's answer: no copy of it is made.
    out.body = std::move(response.body);
    if (!contentType.empty()) out.set_header("Content-Type", contentType);
  }
};

thread_local Connection* Server::Impl::current = nullptr;

bool Server::Impl::serveDirect(Connection& c, Request& request, std::size_t headEnd, bool closing) {
  c.consumed += headEnd;
  // What the library adds to every request's headers, in its order.
  request.headers.emplace_back("REMOTE_ADDR", c.address);
  request.headers.emplace_back("REMOTE_PORT", std::to_string(c.remotePort));
  request.headers.emplace_back("LOCAL_ADDR", c.localAddress);
  request.headers.emplace_back("LOCAL_PORT", std::to_string(c.localPort));
  std::stable_sort(request.headers.begin(), request.headers.end(),
                   [](const auto& a, const auto& b) { return headerNameBefore(a.first, b.first); });
  request.remoteAddress = c.address;
  request.localPort = c.localPort;

  Response response;
  try {
    response = respond(request);
  } catch (...) {
    // As the library's exception handler answers.
    response = Response{};
    response.status = 500;
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = "Erro interno do servidor.";
  }

  // The library's answer: its headers in order of name (those with a line
  // break dropped), the ones it adds itself, then the body.
  Headers out;
  auto add = [&out](std::string name, std::string value) {
    if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) return;
    out.emplace_back(std::move(name), std::move(value));
  };
  std::string contentType;
  for (auto& [name, value] : response.headers) {
    if (sameHeaderName(name, "content-type")) {
      contentType = value;
    } else if (!sameHeaderName(name, "connection")) {
      add(name, value);
    }
  }
  if (!contentType.empty()) add("Content-Type", contentType);
  if (!response.body.empty()) add("Content-Length", std::to_string(response.body.size()));
  if (closing) {
    add("Connection", "close");
  } else {
    add("Keep-Alive", "timeout=" + std::to_string(settings.keepAliveTimeout.count()) +
                          ", max=" + std::to_string(settings.keepAliveMaxRequests));
  }
  if (!response.body.empty() && !firstHeader(out, "Content-Type")) add("Content-Type", "text/plain");
  if (response.body.empty() && !firstHeader(out, "Content-Length")) add("Content-Length", "0");
  if (request.method == "HEAD" && !firstHeader(out, "Accept-Ranges")) add("Accept-Ranges", "bytes");
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return headerNameBefore(a.first, b.first); });

  std::string text =
      "HTTP/1.1 " + std::to_string(response.status) + " " + httplib::detail::status_message(response.status) + "\r\n";
  for (const auto& [name, value] : out) {
    // Written as C strings: a NUL ends them.
    text.append(name.c_str()).append(": ").append(value.c_str()).append("\r\n");
  }
  text += "\r\n";
  ConnectionStream stream(c, settings);
  auto whole = [&stream](const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = stream.write(bytes.data() + sent, bytes.size() - sent);
      if (n < 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  };
  return whole(text) && (request.method == "HEAD" || whole(response.body)) && stream.flush();
}

void Server::Impl::accepted(int fd) {
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  auto c = std::make_unique<Connection>();
  c->fd = fd;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    c->address = numericAddress(address, length, c->remotePort);
  }
  bool full;
  {
    std::lock_guard lock(peersMutex);
    const auto it = peers.find(c->address);
    if (it != peers.end() && it->second >= settings.maxConnectionsPerAddress) return;  // closed by c's destructor
    full = connections >= maxConnections;
  }
  if (full && !makeRoom(c->address)) return;
  {
    std::lock_guard lock(peersMutex);
    ++peers[c->address];
    ++connections;
  }
  c->onClose = [this](const std::string& peer) {
    std::lock_guard lock(peersMutex);
    --connections;
    auto it = peers.find(peer);
    if (it != peers.end() && --it->second == 0) peers.erase(it);
  };
  // Facts of the connection read once, not for every request it carries.
  length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    c->localAddress = numericAddress(address, length, c->localPort);
  }
  wait(std::move(c), false);
}

bool Server::Impl::makeRoom(const std::string& address) {
  // Many addresses holding their share each would otherwise keep every
  // newcomer out: the one holding the most gives up a connection that is
  // only waiting (nothing of it is being served), unless the newcomer's own
  // address would then hold as many.
  std::string heaviest;
  {
    std::lock_guard lock(peersMutex);
    std::size_t most = 0;
    for (const auto& [peer, count] : peers) {
      if (count > most) {
        most = count;
        heaviest = peer;
      }
    }
    const auto own = peers.find(address);
    const std::size_t ownCount = own == peers.end() ? 0 : own->second;
    if (heaviest.empty() || heaviest == address || ownCount + 1 >= most) return false;
  }
  std::unique_ptr<Connection> evicted;
  for (Waiting& w : waiting) {
    std::lock_guard lock(w.mutex);
    for (auto it = w.connections.begin(); it != w.connections.end(); ++it) {
      if (it->second->address != heaviest) continue;
      evicted = std::move(it->second);
      w.connections.erase(it);
      break;
    }
    if (evicted) break;
  }
  // Closed (and counted out) here, outside the shard's lock.
  return evicted != nullptr;
}

bool Server::Impl::arm(Connection& c) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  event.data.fd = c.fd;
  if (::epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &event) == 0) return true;
  return errno == ENOENT && ::epoll_ctl(epollFd, EPOLL_CTL_ADD, c.fd, &event) == 0;
}

void Server::Impl::wait(std::unique_ptr<Connection> c, bool keptAlive) {
  c->compact();
  if (c->headEnd() != 0) {
    if (!needsMoreBody(*c)) {
      dispatch(std::move(c));
      return;
    }
    c->deadline = std::min(Clock::now() + settings.readTimeout, c->bodyDeadline);
    park(std::move(c));
    return;
  }
  // A kept-alive connection may stay idle for the keep-alive time; once a
  // byte of the next request arrives (or at once for a new connection), the
  // head has the head time to arrive whole.
  c->deadline = Clock::now() + (keptAlive && c->pending().empty() ? settings.keepAliveTimeout : settings.headerTimeout);
  park(std::move(c));
}

void Server::Impl::park(std::unique_ptr<Connection> c) {
  const int fd = c->fd;
  Waiting& w = shardOf(fd);
  std::lock_guard lock(w.mutex);
  if (!watching) return;  // stopping: closed here
  // In the map before it is armed: a worker may be told of it at once.
  auto [it, added] = w.connections.emplace(fd, std::move(c));
  if (!added || !arm(*it->second)) {
    if (added) w.connections.erase(it);  // closed here
  }
}

namespace {

// The head as the handler's body limit sees it, read by the server itself
// (the library has not read it yet).
Request headOf(const Connection& c, std::size_t end) {
  Request head;
  const std::string_view text = c.pending().substr(0, end);
  const std::string_view line = text.substr(0, text.find("\r\n"));
  const auto sp1 = line.find(' ');
  const auto sp2 = line.find(' ', sp1 + 1);
  head.method = std::string(line.substr(0, sp1));
  if (sp1 != std::string_view::npos) head.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos && at + 2 < text.size();) {
    const std::size_t next = text.find("\r\n", at + 2);
    const std::string_view h = text.substr(at + 2, next - at - 2);
    at = next;
    const auto colon = h.find(':');
    if (h.empty() || colon == std::string_view::npos) continue;
    head.headers.emplace_back(std::string(h.substr(0, colon)), std::string(trimmed(h.substr(colon + 1))));
  }
  head.remoteAddress = c.address;
  head.localPort = c.localPort;
  return head;
}

// A client that waits to be told to send its body is told now, and the
// expectation leaves the head (the library would otherwise say it again once
// the body is here). Answers the head's new end.
std::size_t continueNow(Connection& c, std::size_t end) {
  const std::string_view text = c.pending().substr(0, end);
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos && at + 2 < text.size();) {
    const std::size_t next = text.find("\r\n", at + 2);
    const std::string_view h = text.substr(at + 2, next - at - 2);
    const auto colon = h.find(':');
    if (colon != std::string_view::npos && sameHeaderName(h.substr(0, colon), "expect") &&
        trimmed(h.substr(colon + 1)) == "100-continue") {
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      [[maybe_unused]] auto sent = ::send(c.fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
      c.buffer.erase(c.consumed + at + 2, next - at);
      return end - (next - at);
    }
    at = next;
  }
  return end;
}

// Scans the chunks that have arrived since the last scan; true while the
// body has not ended. At its end the request's end is known; a broken chunk
// or a body over its limit stops the scan, and the request is then served
// at once (the library refuses it).
bool scanChunks(Connection& c) {
  constexpr std::size_t kLongestLine = 4096;
  const std::string_view p = c.pending();
  while (c.chunkAt < p.size()) {
    if (c.chunkLeft > 0) {
      const auto take = std::min<unsigned long long>(c.chunkLeft, p.size() - c.chunkAt);
      c.chunkAt += static_cast<std::size_t>(take);
      c.chunkLeft -= take;
      continue;
    }
    const auto eol = p.find("\r\n", c.chunkAt);
    if (eol == std::string_view::npos) {
      if (p.size() - c.chunkAt <= kLongestLine) return true;
      c.chunks = false;
      return false;
    }
    const std::string_view line = p.substr(c.chunkAt, eol - c.chunkAt);
    c.chunkAt = eol + 2;
    // Sizes, extensions and trailers count against the limit as data does.
    c.chunkData += line.size() + 2;
    if (c.chunkData > c.chunkLimit) {
      c.chunks = false;
      return false;
    }
    if (c.chunkTrailer) {
      if (!line.empty()) continue;
      c.requestEnd = c.chunkAt;
      c.chunks = false;
      return false;
    }
    const std::string_view sizeText = trimmed(line.substr(0, line.find(';')));
    unsigned long long size = 0;
    const auto parsed = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
    if (sizeText.empty() || parsed.ec != std::errc() || parsed.ptr != sizeText.data() + sizeText.size() ||
        size > c.chunkLimit) {
      c.chunks = false;
      return false;
    }
    if (size == 0) {
      c.chunkTrailer = true;
      continue;
    }
    c.chunkData += size;
    c.chunkLeft = size + 2;
  }
  return true;
}

}  // namespace

bool Server::Impl::needsMoreBody(Connection& c) {
  if (!c.framed) {
    c.framed = true;
    std::size_t end = c.headEnd();
    const HeadFacts facts = readHeadFacts(c.pending().substr(0, end));
    if (facts.refusal != 0 || !facts.hasLength) return false;
    const bool bodyRead =
        facts.method == "POST" || facts.method == "PUT" || facts.method == "PATCH" || facts.method == "DELETE";
    std::size_t limit = std::min(settings.maxBodyBytes, kParkedBodyBytes);
    if (!bodyRead) {
      // A body the library does not read: skipped after the answer when it is
      // short, otherwise the connection closes after the answer.
      if (facts.chunked || facts.length > kMaxHeadBytes) return false;
    } else if (settings.bodyLimit) {
      limit = std::min(limit, settings.bodyLimit(headOf(c, end)));
    }
    if (!facts.chunked && (facts.length == 0 || facts.length > limit)) return false;
    const unsigned long long expected = facts.chunked ? limit : facts.length;
    // Within the budget of all bodies waited for, or left to the worker.
    std::size_t held = parkedBytes.load();
    do {
      if (held + expected > kParkedBodiesBytes) return false;
    } while (!parkedBytes.compare_exchange_weak(held, held + static_cast<std::size_t>(expected)));
    c.parkedBudget = &parkedBytes;
    c.parkedShare = static_cast<std::size_t>(expected);
    if (c.pending().size() < end + (facts.chunked ? 5 : facts.length)) end = continueNow(c, end);
    c.bodyDeadline = Clock::now() + settings.readTimeout + std::chrono::seconds(expected / kSlowestBodyBytesPerSecond);
    if (facts.chunked) {
      c.chunks = true;
      c.chunkAt = end;
      c.chunkLimit = limit;
      c.chunkLeft = c.chunkData = 0;
      c.chunkTrailer = false;
    } else {
      c.requestEnd = end + facts.length;
    }
  }
  if (c.requestEnd != 0) return c.pending().size() < c.requestEnd;
  return c.chunks && scanChunks(c);
}

void Server::Impl::readable(int fd) {
  std::unique_ptr<Connection> c;
  {
    Waiting& w = shardOf(fd);
    std::lock_guard lock(w.mutex);
    auto it = w.connections.find(fd);
    // Gone meanwhile (its time ran out, or the server stops): the report was
    // for a socket no longer waiting.
    if (it == w.connections.end()) return;
    c = std::move(it->second);
    w.connections.erase(it);
  }
  if (c->draining) {
    if (dropBody(*c)) {
      c->deadline = std::min(Clock::now() + kDrainPause, c->drainEnd);
      park(std::move(c));
    }
    return;  // closed here once the body is dropped
  }
  const bool hadBytes = !c->pending().empty();
  bool gone = false;
  bool arrived = false;
  for (;;) {
    char chunk[16 * 1024];
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got > 0) {
      c->buffer.append(chunk, static_cast<std::size_t>(got));
      arrived = true;
      if (c->headEnd() != 0) {
        // A body still arriving is read here as the head was; one that
        // is whole (or is not to be waited for) goes to be served.
        if (!needsMoreBody(*c)) break;
      } else if (c->pending().size() > kMaxHeadBytes) {
        gone = true;
        break;
      }
      // A short read took all there was: asking again would only be told so.
      if (static_cast<std::size_t>(got) < sizeof chunk) break;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    gone = true;  // end of stream or error
    break;
  }
  // A request that arrived whole is served even when the client has already
  // shut its side (the answer can still be written).
  if (c->headEnd() != 0 && !needsMoreBody(*c)) {
    serveOne(std::move(c));
    return;
  }
  if (gone) return;  // closed here
  if (c->headEnd() != 0) {
    // Its body arrives: the read timeout is the longest silence, the body's
    // own time the longest in all.
    if (arrived) c->deadline = std::min(Clock::now() + settings.readTimeout, c->bodyDeadline);
  } else if (!hadBytes && !c->pending().empty()) {
    c->deadline = Clock::now() + settings.headerTimeout;
  }
  park(std::move(c));
}

void Server::Impl::sweep() {
  // Time limits are counted in seconds: looking for the connections past
  // theirs a few times a second is enough.
  constexpr auto kSweepEvery = std::chrono::milliseconds(50);
  std::unique_lock sweepLock(sweepMutex);
  while (watching) {
    sweepCv.wait_for(sweepLock, kSweepEvery);
    if (!watching) break;
    const auto now = Clock::now();
    if (releaseWanted && now - lastRelease >= kReleaseEvery) {
      releaseWanted = false;
      lastRelease = now;
      if (settings.releaseMemory) settings.releaseMemory();
    }
    for (Waiting& w : waiting) {
      // Closed outside the lock: closing counts the peer out under its own.
      std::vector<std::unique_ptr<Connection>> closing;
      std::lock_guard lock(w.mutex);
      for (auto it = w.connections.begin(); it != w.connections.end();) {
        // A request that came in after its connection last waited is not
        // idle: a connection is closed only when nothing new is waiting in
        // it (the server's own delays never end a client's connection).
        Connection& c = *it->second;
        if (c.deadline <= now && c.pending().empty() && !c.draining) {
          char first[1];
          if (::recv(it->first, first, 1, MSG_PEEK) > 0) {
            c.deadline = now + settings.headerTimeout;
            ++it;
            continue;
          }
        }
        if (c.deadline <= now) {
          closing.push_back(std::move(it->second));
          it = w.connections.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  sweepLock.unlock();
  for (Waiting& w : waiting) {
    std::unordered_map<int, std::unique_ptr<Connection>> left;
    std::lock_guard lock(w.mutex);
    left.swap(w.connections);
  }
}

void Server::Impl::dispatch(std::unique_ptr<Connection> c) {
  std::lock_guard lock(readyMutex);
  ready.push_back(std::move(c));
  ++readyCount;
}

std::unique_ptr<Connection> Server::Impl::takeReady() {
  if (readyCount == 0) return nullptr;
  std::lock_guard lock(readyMutex);
  if (ready.empty()) return nullptr;
  auto c = std::move(ready.front());
  ready.pop_front();
  --readyCount;
  return c;
}

void Server::Impl::work() {
  for (;;) {
    if (auto c = takeReady()) {
      serveOne(std::move(c));
      continue;
    }
    if (!watching) return;  // stopping, and nothing left to serve
    {
      // Only a few idle workers wait on the set; the others wait here until
      // none is left there. Every worker waiting on the set would make each
      // report and each re-arming queue for the set's one lock, which costs
      // a busy server more than the requests themselves.
      std::unique_lock lock(watchMutex);
      if (inEpoll >= watchers) {
        ++followers;
        watchCv.wait(lock, [this] { return inEpoll < watchers || !watching; });
        --followers;
        if (!watching) continue;
      }
      ++inEpoll;
    }
    // One report at a time: the others go to workers that are idle.
    epoll_event event{};
    const int n = ::epoll_wait(epollFd, &event, 1, 1000);
    {
      std::lock_guard lock(watchMutex);
      // The last one to leave the set calls an idle worker to it: while
      // any worker is idle, one watches.
      if (--inEpoll == 0 && followers > 0) watchCv.notify_one();
    }
    if (n <= 0 || event.data.fd == wakeFd) continue;
    readable(event.data.fd);
  }
}

bool Server::Impl::startDrain(Connection& c) {
  long long left = c.bodyLeft;
  c.drainTail.assign(c.pending().substr(c.pending().size() - std::min<std::size_t>(c.pending().size(), 5)));
  const auto buffered = static_cast<long long>(c.pending().size());
  c.consumed = c.buffer.size();
  c.compact();
  if (left > 0) left = std::max(0LL, left - buffered);
  c.bodyLeft = left;
  c.drained = 0;
  if (left == 0 ||
      (left < 0 && c.drainTail.size() >= 5 && c.drainTail.compare(c.drainTail.size() - 5, 5, "0\r\n\r\n") == 0)) {
    return false;
  }
  ::shutdown(c.fd, SHUT_WR);  // the answer is whole: the client may stop waiting
  if (!dropBody(c)) return false;
  // The rest is waited for in the set: a client that stops sending holds no
  // worker.
  c.draining = true;
  c.drainEnd = Clock::now() + kDrainTime;
  c.deadline = std::min(Clock::now() + kDrainPause, c.drainEnd);
  return true;
}

void Server::Impl::refuseHead(std::unique_ptr<Connection> c, int status) {
  c->countOut();
  const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + httplib::detail::status_message(status) +
                             "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  // Everything after the head is left unread, as a body of unknown length.
  c->consumed += c->headEnd();
  ConnectionStream stream(*c, settings);
  for (std::size_t sent = 0; sent < answer.size();) {
    const ssize_t n = stream.write(answer.data() + sent, answer.size() - sent);
    if (n < 0) return;
    sent += static_cast<std::size_t>(n);
  }
  if (!stream.flush()) return;
  // Whatever the client still sends is dropped, so that the answer is read
  // rather than reset.
  c->bodyLeft = -1;
  if (startDrain(*c)) park(std::move(c));
}

void Server::Impl::serveOne(std::unique_ptr<Connection> c) {
  for (;;) {
    // A body-carrying method must say how long its body is (or send it in
    // chunks); otherwise the library would read until the client closes, and
    // a worker would wait out the read timeout. A DELETE without a length has
    // no body, as clients send it.
    const std::size_t end = c->headEnd();
    std::string_view head = c->pending().substr(0, end);
    const HeadFacts facts = readHeadFacts(head);
    if (facts.refusal != 0) {
      refuseHead(std::move(c), facts.refusal);
      return;
    }
    const std::string_view method = facts.method;
    const bool hasLength = facts.hasLength;
    const bool chunked = facts.chunked;
    unsigned long long length = facts.length;
    const bool bodyRead = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
    if (!hasLength && bodyRead) {
      // Served with no body; for POST, PUT and PATCH the answer is the
      // handler's 411 and the connection closes, since whatever follows
      // cannot be told apart from a body.
      if (method != "DELETE") c->lengthRequired = c->mustClose = true;
      c->buffer.insert(c->consumed + end - 2, "Content-Length: 0\r\n");
    }

    ++c->served;
    // The answer says the connection closes, and it does, whenever either
    // side ends it: the count below and the answer read the client's wish
    // the same way.
    const bool lastOne = c->served >= settings.keepAliveMaxRequests || stopping || c->lengthRequired;
    const bool closing = lastOne || facts.clientEnds;
    c->answerCloses = closing;
    // Counted out before the answer leaves: the client may connect again the
    // moment it has read it.
    if (closing) c->countOut();
    bool clientClosed = false;
    bool ok;
    Request plain;
    if (!bodyRead && !hasLength && readPlainHead(head, plain)) {
      ok = serveDirect(*c, plain, end, closing);
    } else {
      ConnectionStream stream(*c, settings);
      current = c.get();
      ok = server->serveRequest(stream, closing, clientClosed);
      current = nullptr;
      if (!stream.flush()) ok = false;
    }
    // Only now are the body, the answer and the library's copies freed.
    if (c->largeBody) {
      c->largeBody = false;
      releaseWanted = true;
    }
    c->bodyServed();
    if (ok && c->mustClose) {
      if (startDrain(*c)) park(std::move(c));
      return;
    }
    if (!ok || clientClosed || closing || c->mustClose || stopping) return;
    // The library reads no body for other methods (a GET with a body): what
    // was sent is skipped, so the next request starts where it should.
    if (!bodyRead && (chunked || length > kMaxHeadBytes)) return;
    if (!bodyRead && length > 0) {
      ConnectionStream stream(*c, settings);
      char skip[4096];
      while (length > 0) {
        auto n = stream.read(skip, std::min<unsigned long long>(length, sizeof skip));
        if (n <= 0) return;
        length -= static_cast<unsigned long long>(n);
      }
    }
    // The next request is served here only when it has already arrived
    // (a pipelining client), and then only so many in a row; otherwise the
    // connection goes back to the waiting set, so one busy client never keeps a
    // worker from the others.
    c->compact();
    if (c->headEnd() != 0 && !needsMoreBody(*c) && c->served % kServedInARow != 0) continue;
    wait(std::move(c), true);
    return;
  }
}

Server::Server(Handler handler) : impl_(std::make_unique<Impl>()) { impl_->handler = std::move(handler); }

Server::~Server() { stop(); }

void Server::start(const ServerSettings& settings) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->server) throw plat::Exception("O servidor HTTP já está em execução.");

  Impl* impl = impl_.get();
  impl->settings = settings;
  if (impl->settings.threads == 0) impl->settings.threads = 1;
  if (impl->settings.keepAliveMaxRequests == 0) impl->settings.keepAliveMaxRequests = 1;
  if (impl->settings.maxConnectionsPerAddress == 0) impl->settings.maxConnectionsPerAddress = 1;
  impl->maxConnections = impl->settings.maxConnections;
  if (impl->maxConnections == 0) {
    // Room is kept for the database's connections, the log, the tasks'
    // files and processes: a connection past the descriptors left would
    // fail whatever else the program opens next.
    rlimit files{};
    const std::size_t limit =
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY ? files.rlim_cur : 1024;
    const std::size_t reserve = std::max<std::size_t>(256, limit / 4);
    impl->maxConnections = limit > reserve + 64 ? limit - reserve : 64;
  }
  auto server = std::make_unique<LibraryServer>([impl](int fd) { impl->accepted(fd); });

  // The library's own socket options add SO_REUSEPORT, which would let a
  // second server bind the same port and silently share the clients. Ours
  // keep only SO_REUSEADDR (a restart must not wait for TIME_WAIT) and mark
  // the socket close-on-exec.
  impl->listenFd = -1;
  server->set_socket_options([impl](int fd) {
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    impl->listenFd = fd;
  });
  server->new_task_queue = [] { return new Inline; };
  server->set_keep_alive_max_count(impl->settings.keepAliveMaxRequests);
  server->set_keep_alive_timeout(static_cast<time_t>(settings.keepAliveTimeout.count()));
  server->set_read_timeout(static_cast<time_t>(settings.readTimeout.count()), 0);
  server->set_write_timeout(static_cast<time_t>(settings.writeTimeout.count()), 0);
  server->set_payload_max_length(settings.maxBodyBytes);

  auto serve = [impl](const httplib::Request& in, httplib::Response& out) { impl->serve(in, in.body, false, out); };
  // Methods with a body read it through a content reader: the library's own
  // reading refuses form-encoded bodies above 8 KB whatever the payload
  // limit, and clients may label a JSON body as a form. The reader also lets
  // the handler's limit refuse a body before it is read.
  auto serveWithBody = [impl](const httplib::Request& in, httplib::Response& out,
                              const httplib::ContentReader& reader) {
    std::size_t limit = impl->settings.maxBodyBytes;
    if (impl->settings.bodyLimit) {
      Request head;
      head.method = in.method;
      head.target = in.target;
      head.headers.assign(in.headers.begin(), in.headers.end());
      head.remoteAddress = in.remote_addr;
      head.localPort = in.local_port;
      limit = std::min(limit, impl->settings.bodyLimit(head));
    }
    const auto declared = in.get_header_value("Content-Length");
    unsigned long long length = 0;
    auto parsed = std::from_chars(declared.data(), declared.data() + declared.size(), length);
    const bool known = !declared.empty() && parsed.ec == std::errc();
    if (!declared.empty() && (!known || length > impl->settings.maxBodyBytes)) {
      out.status = known ? 413 : 400;
      Impl::closeAfterAnswer(known ? static_cast<long long>(length) : -1, out);
      return;
    }
    bool refused = known && length > limit;
    std::string body;
    unsigned long long seen = 0;
    if (!refused) {
      bool read = reader([&](const char* data, std::size_t size) {
        seen += size;
        // Chunked bodies declare no length: the limit is checked as they come.
        if (body.size() + size > limit) {
          refused = true;
          return false;
        }
        body.append(data, size);
        return true;
      });
      if (!read && !refused) {
        // The library set 413 when its own limit was passed; otherwise the
        // client stopped sending or broke the connection.
        const bool overLimit = out.status != -1;
        if (!overLimit) out.status = 400;
        Impl::closeAfterAnswer(overLimit ? -1 : 0, out);
        return;
      }
    }
    if (Impl::current && impl->settings.releaseAfterBodyBytes > 0 &&
        body.size() >= impl->settings.releaseAfterBodyBytes) {
      Impl::current->largeBody = true;
    }
    if (refused) {
      body.clear();
      Impl::closeAfterAnswer(known ? static_cast<long long>(length - seen) : -1, out);
    }
    if (refused && !impl->settings.bodyLimit) {
      out.status = 413;
      return;
    }
    impl->serve(in, std::move(body), refused, out);
  };
  // Methods without a body are answered before the library matches paths
  // against its patterns (a regular expression per request).
  server->set_pre_routing_handler([impl](const httplib::Request& in, httplib::Response& out) {
    if (in.method != "GET" && in.method != "HEAD" && in.method != "OPTIONS") {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    impl->serve(in, in.body, false, out);
    return httplib::Server::HandlerResponse::Handled;
  });
  server->Get(kAnyPath, serve);
  server->Post(kAnyPath, serveWithBody);
  server->Put(kAnyPath, serveWithBody);
  server->Patch(kAnyPath, serveWithBody);
  server->Delete(kAnyPath, serveWithBody);
  server->Options(kAnyPath, serve);
  server->set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
    out.status = 500;
    out.set_content("Erro interno do servidor.", "text/plain; charset=utf-8");
  });

  int port = settings.port;
  bool bound;
  if (port == 0) {
    port = server->bind_to_any_port(settings.address);
    bound = port > 0;
  } else {
    bound = server->bind_to_port(settings.address, port);
  }
  if (!bound) {
    throw plat::Exception(plat::strprintf("Não foi possível abrir o servidor HTTP no endereço %s, porta %d.",
                                          settings.address.c_str(), settings.port));
  }
  // The library listens with a backlog of 5; when many clients connect at
  // once the rest would be dropped and retried a second later.
  if (impl->listenFd >= 0) ::listen(impl->listenFd, SOMAXCONN);

  impl->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  impl->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (impl->epollFd < 0 || impl->wakeFd < 0) {
    if (impl->epollFd >= 0) ::close(impl->epollFd);
    if (impl->wakeFd >= 0) ::close(impl->wakeFd);
    impl->epollFd = impl->wakeFd = -1;
    throw plat::Exception("Não foi possível iniciar o servidor HTTP.");
  }
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.fd = impl->wakeFd;
  ::epoll_ctl(impl->epollFd, EPOLL_CTL_ADD, impl->wakeFd, &wake);

  impl->stopping = false;
  impl->watching = true;
  impl->inEpoll = impl->followers = 0;
  // Half the processors, at least four (fewer leave reports waiting for a
  // worker to be called), at most every worker. Measured on eight.
  impl->watchers = std::min(impl->settings.threads, std::max<std::size_t>(4, std::thread::hardware_concurrency() / 2));
  impl->sweeper = std::thread([impl] { impl->sweep(); });
  for (std::size_t i = 0; i < impl->settings.threads; ++i) impl->workers.emplace_back([impl] { impl->work(); });

  LibraryServer* raw = server.get();
  impl_->server = std::move(server);
  impl->listener = std::thread([raw, impl] {
    raw->listen_after_bind();
    // The library gives up listening on an accept error it does not expect
    // (out of descriptors or memory); clients then find the port closed.
    if (!impl->stopping) plat::ui::log(plat::ui::LogLevel::Error, "O servidor HTTP parou de aceitar conexões.");
  });
  // stop() before the loop has started would be lost: wait until it runs.
  for (int i = 0; i < 5000 && !raw->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  impl_->port = port;
}

void Server::stop() {
  std::lock_guard lock(impl_->mutex);
  Impl* impl = impl_.get();
  if (!impl->server) return;
  impl->stopping = true;
  // No new connections, then no more waiting ones, then the requests already
  // on their way finish.
  impl->server->stop();
  if (impl->listener.joinable()) impl->listener.join();
  {
    std::lock_guard sweepLock(impl->sweepMutex);
    std::lock_guard watchLock(impl->watchMutex);
    impl->watching = false;
  }
  impl->sweepCv.notify_all();
  impl->watchCv.notify_all();
  // Left readable: every worker waiting on the set wakes and sees the stop.
  uint64_t one = 1;
  [[maybe_unused]] auto w = ::write(impl->wakeFd, &one, sizeof one);
  if (impl->sweeper.joinable()) impl->sweeper.join();
  for (auto& t : impl->workers) t.join();
  impl->workers.clear();
  impl->ready.clear();
  impl->readyCount = 0;
  ::close(impl->epollFd);
  ::close(impl->wakeFd);
  impl->epollFd = impl->wakeFd = -1;
  impl->server.reset();
  impl->port = 0;
}

bool Server::running() const { return impl_->port != 0; }

int Server::port() const { return impl_->port; }

}  // namespace plat::http
