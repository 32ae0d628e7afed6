// The server's public face: binds the address, accepts connections on a
// thread of its own and deals them out to the event loops, counts them per
// address, releases free memory after large bodies, and stops in order.

#include "platform/http/HttpServer.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/http/Connection.h"
#include "platform/http/EventLoop.h"
#include "platform/http/ServerCore.h"

namespace plat::http {

namespace {

// Shortest time between two releases of free memory after large bodies.
constexpr std::chrono::seconds kReleaseEvery{1};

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

// Binds and listens; -1 when the address cannot be bound. port 0 picks a
// free one.
int listenOn(const std::string& address, int port, int& bound) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // A restart must not wait for TIME_WAIT; no SO_REUSEPORT, which would
    // let a second server bind the same port and silently share the
    // clients.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (a->ai_family == AF_INET6) {
      int no = 0;
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    }
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  if (fd < 0) return -1;
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  numericAddress(local, length, bound);
  return fd;
}

}  // namespace

struct Server::Impl {
  Handler handler;
  std::mutex mutex;  // start and stop
  std::unique_ptr<ServerCore> core;
  std::thread acceptor;
  std::thread releaser;
  std::mutex releaseMutex;
  std::condition_variable releaseCv;
  bool releaserEnd = false;
  std::atomic<int> port{0};
  int listenFd = -1;
  std::size_t nextLoop = 0;

  void accept();
  void release();
};

void Server::Impl::accept() {
  ServerCore& core = *this->core;
  for (;;) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (core.stopping) return;
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EPROTO) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors or memory for a moment: the backlog waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      plat::ui::log(plat::ui::LogLevel::Error, "O servidor HTTP parou de aceitar conexões.");
      return;
    }
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    int remotePort = 0;
    c->address = numericAddress(address, length, remotePort);
    if (!core.admit(c->address)) continue;  // closed by c's destructor
    c->counted = &core;
    // Facts of the connection read once, not for every request it carries.
    length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      c->localAddress = numericAddress(address, length, c->localPort);
    }
    c->remotePortText = std::to_string(remotePort);
    c->localPortText = std::to_string(c->localPort);
    core.loops[nextLoop++ % core.loops.size()]->adopt(std::move(c));
  }
}

void Server::Impl::release() {
  ServerCore& core = *this->core;
  auto last = Clock::now() - kReleaseEvery;
  std::unique_lock lock(releaseMutex);
  while (!releaserEnd) {
    releaseCv.wait_for(lock, std::chrono::milliseconds(50));
    const auto now = Clock::now();
    if (core.releaseWanted && now - last >= kReleaseEvery) {
      core.releaseWanted = false;
      last = now;
      if (core.settings.releaseMemory) core.settings.releaseMemory();
    }
  }
}

Server::Server(Handler handler) : impl_(std::make_unique<Impl>()) { impl_->handler = std::move(handler); }

Server::~Server() { stop(); }

void Server::start(const ServerSettings& settings) {
  std::lock_guard lock(impl_->mutex);
  Impl* impl = impl_.get();
  if (impl->core) throw plat::Exception("O servidor HTTP já está em execução.");

  auto core = std::make_unique<ServerCore>();
  core->handler = impl->handler;
  core->settings = settings;
  ServerSettings& s = core->settings;
  if (s.threads == 0) s.threads = 1;
  if (s.keepAliveMaxRequests == 0) s.keepAliveMaxRequests = 1;
  if (s.maxConnectionsPerAddress == 0) s.maxConnectionsPerAddress = 1;
  if (s.maxConnections == 0) {
    // Room is kept for the database's connections, the log, the tasks'
    // files and processes: a connection past the descriptors left would
    // fail whatever else the program opens next.
    rlimit files{};
    const std::size_t limit =
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY ? files.rlim_cur : 1024;
    const std::size_t reserve = std::max<std::size_t>(256, limit / 4);
    s.maxConnections = limit > reserve + 64 ? limit - reserve : 64;
  }

  int port = 0;
  const int fd = listenOn(s.address, s.port, port);
  if (fd < 0) {
    throw plat::Exception(plat::strprintf("Não foi possível abrir o servidor HTTP no endereço %s, porta %d.",
                                          s.address.c_str(), s.port));
  }
  impl->listenFd = fd;

  // One loop per processor (at most sixteen): each owns its connections, so
  // no two threads ever wait on one set, and quick calls are answered on the
  // loops' own threads side by side.
  const std::size_t loops = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
  for (std::size_t i = 0; i < loops; ++i) core->loops.push_back(std::make_unique<EventLoop>(*core));
  core->startWorkers();
  for (auto& loop : core->loops) loop->start();
  impl->core = std::move(core);
  impl->releaserEnd = false;
  impl->releaser = std::thread([impl] { impl->release(); });
  impl->acceptor = std::thread([impl] { impl->accept(); });
  impl->port = port;
}

void Server::stop() {
  std::lock_guard lock(impl_->mutex);
  Impl* impl = impl_.get();
  if (!impl->core) return;
  ServerCore& core = *impl->core;
  core.stopping = true;
  // No new connections, then no more waiting ones, then the requests already
  // on their way finish.
  ::shutdown(impl->listenFd, SHUT_RDWR);
  if (impl->acceptor.joinable()) impl->acceptor.join();
  ::close(impl->listenFd);
  impl->listenFd = -1;
  for (auto& loop : core.loops) loop->stop();
  core.stopWorkers();
  for (auto& loop : core.loops) loop->join();
  {
    std::lock_guard releaseLock(impl->releaseMutex);
    impl->releaserEnd = true;
  }
  impl->releaseCv.notify_all();
  if (impl->releaser.joinable()) impl->releaser.join();
  core.loops.clear();
  impl->core.reset();
  impl->port = 0;
}

bool Server::running() const { return impl_->port != 0; }

int Server::port() const { return impl_->port; }

}  // namespace plat::http
