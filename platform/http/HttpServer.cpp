#include "platform/http/HttpServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"

namespace plat::http {
namespace {

using Clock = std::chrono::steady_clock;

// Every path, including ones whose decoded form holds a line break, which "."
// would not match.
constexpr const char* kAnyPath = "[\\s\\S]*";

// A request line and headers larger than this are not a client of ours.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// How long a worker waits for a client's next request before handing the
// connection to the watcher, and how many requests of one connection it
// serves in a row before it does so anyway.
constexpr int kLingerMillis = 2;
constexpr std::size_t kServedInARow = 32;

int millisUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1000));
}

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

}  // namespace

// One accepted connection: its socket (non-blocking) and the bytes read from
// it that no request has consumed yet. Owned by the watcher while it waits for
// a head, by one worker while a request is served; closed when destroyed.
struct Connection {
  int fd = -1;
  std::string address;
  int remotePort = 0;
  std::string buffer;
  std::size_t consumed = 0;  // of buffer
  std::size_t served = 0;    // requests so far
  Clock::time_point deadline;
  bool mustClose = false;  // a body was left unread
  std::function<void(const std::string&)> onClose;

  ~Connection() {
    // The place is given back first: once the peer sees the end it may
    // connect again at once, and must find its place free.
    if (onClose) onClose(address);
    if (fd >= 0) {
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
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

// The library reads a request through this: first the bytes the watcher
// already holds, then the socket, each wait bounded by the read timeout.
class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(Connection& connection, const ServerSettings& settings)
      : c_(connection), settings_(settings) {}

  bool is_readable() const override {
    if (!c_.pending().empty()) return true;
    // A "100 Continue" gathered for sending must leave before we wait for
    // the body it asks for.
    return flush() && waitFor(c_.fd, POLLIN, settings_.readTimeout);
  }
  bool is_writable() const override { return waitFor(c_.fd, POLLOUT, settings_.writeTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (c_.pending().empty()) {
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
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    port = 0;
    if (::getsockname(c_.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      ip = numericAddress(address, length, port);
    }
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
// with the watcher), so the library's own thread pool is never used.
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

  // Connections per peer address.
  std::mutex peersMutex;
  std::unordered_map<std::string, std::size_t> peers;

  // The watcher: connections waiting for a whole head.
  int epollFd = -1;
  int wakeFd = -1;
  std::mutex waitingMutex;
  std::map<int, std::unique_ptr<Connection>> waiting;
  bool watching = false;
  std::thread watcher;

  // The workers: connections whose head has arrived.
  std::mutex readyMutex;
  std::condition_variable readyCv;
  std::deque<std::unique_ptr<Connection>> ready;
  bool working = false;
  std::vector<std::thread> workers;

  // Which connection the current worker thread serves (for the content
  // readers, which see only the library's request).
  static thread_local Connection* current;

  // Accept thread: count the peer, then wait for its head.
  void accepted(int fd);
  // Any thread: a connection waits for its next head (or is served at once
  // when the head is already buffered).
  void wait(std::unique_ptr<Connection> c, bool keptAlive);
  void watch();
  void work();
  void serveOne(std::unique_ptr<Connection> c);
  // Waits a moment for the connection's next head; true when it is whole.
  bool lingerForNextHead(Connection& c);
  void dispatch(std::unique_ptr<Connection> c);

  void serve(const httplib::Request& in, std::string body, bool refused, httplib::Response& out) {
    Request request;
    request.method = in.method;
    request.target = in.target;
    request.headers.assign(in.headers.begin(), in.headers.end());
    request.body = std::move(body);
    request.bodyRefused = refused;
    request.remoteAddress = in.remote_addr;
    request.localPort = in.local_port;

    Response response;
    try {
      handler(request, response);
    } catch (const std::exception& e) {
      response = Response{};
      response.status = 500;
      response.setHeader("Content-Type", "text/plain; charset=utf-8");
      response.body = e.what();
    }

    out.status = response.status;
    std::string contentType;
    for (auto& [name, value] : response.headers) {
      if (sameHeaderName(name, "content-type")) {
        contentType = value;
      } else {
        out.set_header(name.c_str(), value);
      }
    }
    if (refused) out.set_header("Connection", "close");
    if (contentType.empty()) {
      out.body = std::move(response.body);
    } else {
      out.set_content(response.body, contentType.c_str());
    }
  }
};

thread_local Connection* Server::Impl::current = nullptr;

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
  {
    std::lock_guard lock(peersMutex);
    auto& count = peers[c->address];
    if (count >= settings.maxConnectionsPerAddress) return;  // closed by c's destructor
    ++count;
  }
  c->onClose = [this](const std::string& peer) {
    std::lock_guard lock(peersMutex);
    auto it = peers.find(peer);
    if (it != peers.end() && --it->second == 0) peers.erase(it);
  };
  wait(std::move(c), false);
}

void Server::Impl::wait(std::unique_ptr<Connection> c, bool keptAlive) {
  c->compact();
  if (c->headEnd() != 0) {
    dispatch(std::move(c));
    return;
  }
  // A kept-alive connection may stay idle for the keep-alive time; once a
  // byte of the next request arrives (or at once for a new connection), the
  // head has the head time to arrive whole.
  c->deadline = Clock::now() + (keptAlive && c->pending().empty() ? settings.keepAliveTimeout : settings.headerTimeout);
  const int fd = c->fd;
  std::lock_guard lock(waitingMutex);
  if (!watching) return;  // stopping: closed here
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.fd = fd;
  if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) != 0) return;
  waiting.emplace(fd, std::move(c));
}

void Server::Impl::watch() {
  std::vector<epoll_event> events(256);
  for (;;) {
    int timeout = 1000;
    {
      std::lock_guard lock(waitingMutex);
      if (!watching) break;
      for (auto& [fd, c] : waiting) timeout = std::min(timeout, millisUntil(c->deadline));
    }
    int n = ::epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), timeout);
    std::vector<std::unique_ptr<Connection>> heads, closing;
    {
      std::lock_guard lock(waitingMutex);
      if (!watching) break;
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wakeFd) {
          uint64_t value;
          [[maybe_unused]] auto r = ::read(wakeFd, &value, sizeof value);
          continue;
        }
        auto it = waiting.find(fd);
        if (it == waiting.end()) continue;
        Connection& c = *it->second;
        const bool hadBytes = !c.pending().empty();
        bool gone = false;
        for (;;) {
          char chunk[16 * 1024];
          ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
          if (got > 0) {
            c.buffer.append(chunk, static_cast<std::size_t>(got));
            // The body stays in the socket for the worker to read (or
            // refuse) against its limit.
            if (c.headEnd() != 0) break;
            if (c.pending().size() > kMaxHeadBytes) {
              gone = true;
              break;
            }
            continue;
          }
          if (got < 0 && errno == EINTR) continue;
          if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
          gone = true;  // end of stream or error
          break;
        }
        // A head that arrived whole is served even when the client has
        // already shut its side (the answer can still be written).
        if (c.headEnd() != 0) {
          ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
          heads.push_back(std::move(it->second));
          waiting.erase(it);
        } else if (gone) {
          ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
          closing.push_back(std::move(it->second));
          waiting.erase(it);
        } else if (!hadBytes && !c.pending().empty()) {
          c.deadline = Clock::now() + settings.headerTimeout;
        }
      }
      const auto now = Clock::now();
      for (auto it = waiting.begin(); it != waiting.end();) {
        // A request that came in after the wait above returned is not idle:
        // a connection is closed only when nothing new is waiting in it (the
        // server's own delays never end a client's connection).
        Connection& c = *it->second;
        if (c.deadline <= now && c.pending().empty()) {
          char first[1];
          if (::recv(it->first, first, 1, MSG_PEEK) > 0) {
            c.deadline = now + settings.headerTimeout;
            ++it;
            continue;
          }
        }
        if (it->second->deadline <= now) {
          ::epoll_ctl(epollFd, EPOLL_CTL_DEL, it->first, nullptr);
          closing.push_back(std::move(it->second));
          it = waiting.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : heads) dispatch(std::move(c));
    // `closing` closes its connections here, outside the lock.
  }
  std::map<int, std::unique_ptr<Connection>> left;
  {
    std::lock_guard lock(waitingMutex);
    left.swap(waiting);
  }
}

void Server::Impl::dispatch(std::unique_ptr<Connection> c) {
  {
    std::lock_guard lock(readyMutex);
    if (!working) return;  // stopped: closed here
    ready.push_back(std::move(c));
  }
  readyCv.notify_one();
}

void Server::Impl::work() {
  for (;;) {
    std::unique_ptr<Connection> c;
    {
      std::unique_lock lock(readyMutex);
      readyCv.wait(lock, [this] { return !ready.empty() || !working; });
      if (ready.empty()) return;  // stopping, and nothing left to serve
      c = std::move(ready.front());
      ready.pop_front();
    }
    serveOne(std::move(c));
  }
}

void Server::Impl::serveOne(std::unique_ptr<Connection> c) {
  // A body-carrying method must say how long its body is (or send it in
  // chunks); otherwise the library would read until the client closes, and
  // a worker would wait out the read timeout. A DELETE without a length has
  // no body, as clients send it.
  const std::size_t end = c->headEnd();
  std::string_view head = c->pending().substr(0, end);
  std::string_view method = head.substr(0, head.find(' '));
  bool hasLength = false;
  bool chunked = false;
  unsigned long long length = 0;
  for (std::size_t at = head.find("\r\n"); at != std::string_view::npos && at + 2 < head.size();) {
    std::size_t next = head.find("\r\n", at + 2);
    std::string_view line = head.substr(at + 2, next - at - 2);
    const auto colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (sameHeaderName(name, "content-length")) {
      hasLength = true;
      std::from_chars(value.data(), value.data() + value.size(), length);
    } else if (sameHeaderName(name, "transfer-encoding")) {
      hasLength = chunked = true;
    }
    at = next;
  }
  const bool bodyRead = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
  if (!hasLength && (method == "POST" || method == "PUT" || method == "PATCH")) {
    static constexpr std::string_view kLengthRequired =
        "HTTP/1.1 411 Length Required\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n";
    ConnectionStream refusal(*c, settings);
    refusal.write(kLengthRequired.data(), kLengthRequired.size());
    refusal.flush();
    return;
  }
  if (!hasLength && method == "DELETE") {
    c->buffer.insert(c->consumed + end - 2, "Content-Length: 0\r\n");
  }

  ++c->served;
  const bool lastOne = c->served >= settings.keepAliveMaxRequests || stopping;
  bool clientClosed = false;
  bool ok;
  {
    ConnectionStream stream(*c, settings);
    current = c.get();
    ok = server->serveRequest(stream, lastOne, clientClosed);
    current = nullptr;
    if (!stream.flush()) ok = false;
  }
  if (!ok || clientClosed || lastOne || c->mustClose || stopping) return;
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
  // A client that calls again at once (most do, between the steps of one
  // operation) finds the worker still there: for a moment the worker looks
  // for the next head itself, sparing two hand-overs between threads. A
  // client that pauses goes back to the watcher, and a busy one does too
  // now and then, so it never keeps a worker from the others for long.
  if (c->served % kServedInARow != 0 && lingerForNextHead(*c)) {
    serveOne(std::move(c));
    return;
  }
  wait(std::move(c), true);
}

bool Server::Impl::lingerForNextHead(Connection& c) {
  c.compact();
  if (c.headEnd() == 0) {
    pollfd p{c.fd, POLLIN, 0};
    if (::poll(&p, 1, kLingerMillis) <= 0) return false;
    char chunk[16 * 1024];
    for (ssize_t got; c.headEnd() == 0 && c.pending().size() <= kMaxHeadBytes &&
                      (got = ::recv(c.fd, chunk, sizeof chunk, 0)) > 0;) {
      c.buffer.append(chunk, static_cast<std::size_t>(got));
    }
  }
  return c.headEnd() != 0 && !stopping;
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
    if (!declared.empty() && (parsed.ec != std::errc() || length > impl->settings.maxBodyBytes)) {
      out.status = parsed.ec != std::errc() ? 400 : 413;
      out.set_header("Connection", "close");
      if (Impl::current) Impl::current->mustClose = true;
      return;
    }
    bool refused = !declared.empty() && length > limit;
    std::string body;
    if (!refused) {
      bool read = reader([&](const char* data, std::size_t size) {
        // Chunked bodies declare no length: the limit is checked as they come.
        if (body.size() + size > limit) {
          refused = true;
          return false;
        }
        body.append(data, size);
        return true;
      });
      if (!read && !refused) {
        if (out.status == -1) out.status = 400;  // the library set 413 when its own limit was passed
        if (Impl::current) Impl::current->mustClose = true;
        return;
      }
    }
    if (refused && !impl->settings.bodyLimit) {
      out.status = 413;
      out.set_header("Connection", "close");
      if (Impl::current) Impl::current->mustClose = true;
      return;
    }
    if (refused) {
      body.clear();
      if (Impl::current) Impl::current->mustClose = true;
    }
    impl->serve(in, std::move(body), refused, out);
  };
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
  impl->working = true;
  impl->watcher = std::thread([impl] { impl->watch(); });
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
    std::lock_guard waitingLock(impl->waitingMutex);
    impl->watching = false;
  }
  uint64_t one = 1;
  [[maybe_unused]] auto w = ::write(impl->wakeFd, &one, sizeof one);
  if (impl->watcher.joinable()) impl->watcher.join();
  {
    std::lock_guard readyLock(impl->readyMutex);
    impl->working = false;
  }
  impl->readyCv.notify_all();
  for (auto& t : impl->workers) t.join();
  impl->workers.clear();
  ::close(impl->epollFd);
  ::close(impl->wakeFd);
  impl->epollFd = impl->wakeFd = -1;
  impl->server.reset();
  impl->port = 0;
}

bool Server::running() const { return impl_->port != 0; }

int Server::port() const { return impl_->port; }

}  // namespace plat::http
