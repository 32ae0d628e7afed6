#include "platform/http/EventLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/http/ServerCore.h"

namespace plat::http {

namespace {

// After refusing a body, what of it is still read (and dropped) so that the
// client, still writing it, gets to read the answer instead of a reset.
constexpr std::size_t kDrainBytes = 4u * 1024u * 1024u;
constexpr std::chrono::seconds kDrainPause{1};
constexpr std::chrono::seconds kDrainTime{5};
// The slowest average a body may arrive at, beyond the read timeout it is
// given anyway: a body trickled a byte at a time ends in time.
constexpr std::size_t kSlowestBodyBytesPerSecond = 1024;
// Time limits are counted in seconds: looking for the connections past
// theirs a few times a second is enough.
constexpr auto kSweepEvery = std::chrono::milliseconds(100);
// What one read takes at most.
constexpr std::size_t kReadBytes = 64 * 1024;
// How long a round's requests are served on the loop's own thread before the
// rest of them go to workers.
constexpr auto kInlineTime = std::chrono::microseconds(300);
// How long a loop that just had events looks for more before it sleeps.
constexpr auto kLookBeforeSleeping = std::chrono::microseconds(50);

bool bodyMethod(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE"; }

bool lastChunkIn(const std::string& tail) {
  return tail.size() >= 5 && tail.compare(tail.size() - 5, 5, "0\r\n\r\n") == 0;
}

}  // namespace

Connection::~Connection() {
  // Out before the client can see the close and connect again.
  countOut();
  if (fd >= 0) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

void Connection::countOut() {
  if (ServerCore* core = std::exchange(counted, nullptr)) core->leave(address);
}

void Connection::compact() {
  if (consumed == buffer.size()) {
    buffer.clear();
    consumed = 0;
  } else if (consumed > 16 * 1024) {
    buffer.erase(0, consumed);
    consumed = 0;
  }
}

bool Connection::answerSent() {
  out.clear();
  clearRequest(request);
  return std::exchange(largeBody, false);
}

EventLoop::EventLoop(ServerCore& core) : core_(core) {}

EventLoop::~EventLoop() {
  join();
  if (epollFd_ >= 0) ::close(epollFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void EventLoop::start() {
  readRoom_ = std::make_unique_for_overwrite<char[]>(kReadBytes);
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.ptr = nullptr;
  ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake);
  lastSweep_ = Clock::now();
  thread_ = std::thread([this] {
    // Once its loop is given to another thread, the thread serves as a
    // worker.
    if (!lead()) core_.work();
  });
}

void EventLoop::stop() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(inboxMutex_);
  ending_ = true;
  lock.unlock();
  wake();
  lock.lock();
  endedCv_.wait(lock, [this] { return ended_; });
}

void EventLoop::join() {
  if (thread_.joinable()) thread_.join();
}

void EventLoop::wake() {
  uint64_t one = 1;
  [[maybe_unused]] auto w = ::write(wakeFd_, &one, sizeof one);
}

void EventLoop::adopt(std::unique_ptr<Connection> c) {
  c->loop = this;
  {
    std::lock_guard lock(inboxMutex_);
    arrived_.push_back(std::move(c));
  }
  wake();
}

void EventLoop::served(Connection* c) {
  {
    std::lock_guard lock(inboxMutex_);
    served_.push_back(c);
  }
  wake();
}

void EventLoop::poke(int fd, std::uint64_t id) {
  {
    std::lock_guard lock(inboxMutex_);
    pokes_.emplace_back(fd, id);
  }
  wake();
}

void EventLoop::evict(const std::string& address, std::shared_ptr<std::atomic<bool>> done) {
  {
    std::lock_guard lock(inboxMutex_);
    evictions_.push_back({address, std::move(done)});
  }
  wake();
}

void EventLoop::close(Connection* c) {
  if (c->phase == Connection::Phase::Serving) return;  // never under a worker
  ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, c->fd, nullptr);
  connections_.erase(c->fd);  // the destructor counts it out and closes
}

namespace {
// The term of the loop this thread leads (a thread leads one at a time).
thread_local std::uint64_t leadTerm = 0;
}  // namespace

bool EventLoop::givenAway() const { return (lead_.load() >> 2) != leadTerm; }

bool EventLoop::lead() {
  // A new term: whoever led before (and is still in a handler) finds the
  // loop given away.
  leadTerm = lead_.load() >> 2;
  lead_ = (leadTerm << 2) | kLeading;
  epoll_event events[64];
  bool ending = false;
  Clock::time_point lastEvent{};
  for (;;) {
    // Right after events the loop looks again at once, for a short while,
    // instead of sleeping: the next request of a kept-alive client usually
    // follows within tens of microseconds, and a thread put to sleep and
    // woken for each one spends more on that than on the request (most of
    // all on a virtual machine, where waking an idle processor goes through
    // the host). Not for a single connection, whose client and loop
    // otherwise take turns on one processor. An idle loop sleeps.
    const bool look = Clock::now() - lastEvent < kLookBeforeSleeping && core_.lookingPays();
    const int n = ::epoll_wait(epollFd_, events, 64, look ? 0 : static_cast<int>(kSweepEvery.count()));
    if (n > 0) lastEvent = Clock::now();
    for (int i = 0; i < n; ++i) {
      auto* c = static_cast<Connection*>(events[i].data.ptr);
      if (!c) {
        uint64_t count;
        [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof count);
        continue;
      }
      switch (c->phase.load()) {
        case Connection::Phase::Reading:
          if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) readable(c);
          break;
        case Connection::Phase::Writing:
          if (events[i].events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) {
            c->deadline = Clock::now() + core_.settings.writeTimeout;  // room was made: progress
            write(c);
          }
          break;
        case Connection::Phase::Draining:
          if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) drain(c);
          break;
        case Connection::Phase::Serving:
          break;  // told again once the worker hands it back
      }
    }
    takeInbox();
    // The requests of this round are served on this thread, one after
    // another, while they are quick (kInlineTime in all); the rest go to
    // workers. A call answered at once so costs no hand-over between
    // threads, and calls that wait (on the database) still wait side by
    // side. Should a handler take long, the watchdog gives the loop to
    // another thread meanwhile (and the rest of the round to workers), and
    // this thread goes on as a worker.
    const auto roundStart = Clock::now();
    for (;;) {
      Connection* mine = nullptr;
      std::vector<Connection*> others;
      {
        std::lock_guard lock(readyMutex_);
        if (ready_.empty()) break;
        if (Clock::now() - roundStart > kInlineTime) {
          others.swap(ready_);
        } else {
          mine = ready_.front();
          ready_.erase(ready_.begin());
        }
      }
      for (Connection* c : others) core_.submit(c);
      if (!mine) break;
      handlerSince_ = Clock::now().time_since_epoch().count();
      lead_ = (leadTerm << 2) | kInHandler;
      core_.serve(mine, true);
      std::uint64_t expected = (leadTerm << 2) | kInHandler;
      if (!lead_.compare_exchange_strong(expected, (leadTerm << 2) | kLeading)) return false;
    }
    {
      std::lock_guard lock(inboxMutex_);
      ending = ending_;
    }
    const auto now = Clock::now();
    if (ending) {
      // Only the connections being served stay, until their answers are
      // out (as far as the socket takes them at once).
      std::vector<Connection*> waiting;
      for (auto& [fd, c] : connections_) {
        if (c->phase != Connection::Phase::Serving) waiting.push_back(c.get());
      }
      for (Connection* c : waiting) close(c);
      if (serving_ == 0) break;
    } else if (now - lastSweep_ >= kSweepEvery) {
      lastSweep_ = now;
      sweep(now);
    }
  }
  connections_.clear();
  {
    std::lock_guard lock(inboxMutex_);
    ended_ = true;
  }
  endedCv_.notify_all();
  return true;
}

bool EventLoop::stuckSince(Clock::time_point before, std::vector<Connection*>& rest) {
  std::uint64_t expected = lead_.load();
  if ((expected & 3) != kInHandler || handlerSince_.load() > before.time_since_epoch().count()) return false;
  // The next term begins here; the thread in the handler no longer leads.
  if (!lead_.compare_exchange_strong(expected, (((expected >> 2) + 1) << 2) | kStolen)) return false;
  std::lock_guard lock(readyMutex_);
  rest.insert(rest.end(), ready_.begin(), ready_.end());
  ready_.clear();
  return true;
}

void EventLoop::takeInbox() {
  std::vector<std::unique_ptr<Connection>> arrived;
  std::vector<Connection*> served;
  std::vector<Eviction> evictions;
  std::vector<std::pair<int, std::uint64_t>> pokes;
  {
    std::lock_guard lock(inboxMutex_);
    arrived.swap(arrived_);
    served.swap(served_);
    evictions.swap(evictions_);
    pokes.swap(pokes_);
  }
  for (auto [fd, id] : pokes) {
    const auto it = connections_.find(fd);
    if (it != connections_.end() && it->second->id == id && it->second->phase == Connection::Phase::Reading) {
      readable(it->second.get());
    }
  }
  for (auto& e : evictions) {
    for (auto& [fd, c] : connections_) {
      if (c->address != e.address || c->phase == Connection::Phase::Serving) continue;
      if (c->phase == Connection::Phase::Reading && c->headSeen) continue;  // a request on its way
      bool expected = false;
      if (e.done->compare_exchange_strong(expected, true)) close(c.get());
      break;
    }
  }
  for (Connection* c : served) {
    --serving_;
    c->phase = Connection::Phase::Writing;
    c->deadline = Clock::now() + core_.settings.writeTimeout;
    write(c);
  }
  for (auto& owned : arrived) {
    Connection* c = owned.get();
    const int fd = c->fd;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.ptr = c;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) continue;  // closed here
    connections_.emplace(fd, std::move(owned));
    c->id = ++lastId_;
    c->phase = Connection::Phase::Reading;
    c->deadline = Clock::now() + core_.settings.headerTimeout;
    readable(c);
  }
}

void EventLoop::sweep(Clock::time_point now) {
  if (core_.stopping) return;
  std::vector<Connection*> late;
  for (auto& [fd, c] : connections_) {
    if (c->phase != Connection::Phase::Serving && c->deadline <= now) late.push_back(c.get());
  }
  for (Connection* c : late) close(c);
}

void EventLoop::readable(Connection* c) {
  const bool hadBytes = !c->pending().empty();
  bool arrived = false;
  for (;;) {
    if (take(c)) return;
    // Whatever is buffered is not a whole request yet: read on. Into the
    // loop's own room, then only what came into the connection's buffer: a
    // buffer grown by a whole read's worth would be zeroed for every
    // request.
    const ssize_t n = ::recv(c->fd, readRoom_.get(), kReadBytes, 0);
    if (n > 0) {
      c->buffer.append(readRoom_.get(), static_cast<std::size_t>(n));
      arrived = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    close(c);  // end of stream or error
    return;
  }
  c->compact();
  const auto now = Clock::now();
  if (c->headSeen) {
    // Its body arrives: the read timeout is the longest silence, the body's
    // own time the longest in all.
    if (arrived) c->deadline = std::min(now + core_.settings.readTimeout, c->bodyDeadline);
  } else if (!hadBytes && !c->pending().empty()) {
    // The first byte of a head: the head has the head time to end.
    c->deadline = now + core_.settings.headerTimeout;
  }
}

bool EventLoop::take(Connection* c) {
  for (;;) {
    const std::size_t n = c->parser.feed(c->pending());
    c->consumed += n;
    switch (c->parser.state()) {
      case RequestParser::State::More:
        return false;
      case RequestParser::State::Head:
        c->headSeen = true;
        if (headArrived(c)) return true;
        continue;
      case RequestParser::State::Done:
        dispatch(c, false, false);
        return true;
      case RequestParser::State::Failed:
        if (c->parser.bodyOverLimit() && c->handlersLimit) {
          // Over the handler's limit: the handler words the refusal.
          c->drainAfter = true;
          c->bodyLeft = -1;
          dispatch(c, true, false);
        } else {
          refuse(c, c->parser.failure(), -1);
        }
        return true;
    }
  }
}

bool EventLoop::headArrived(Connection* c) {
  RequestParser& p = c->parser;
  const Request& head = p.request();
  const auto& s = core_.settings;
  const bool withBody = bodyMethod(head.method);
  if (!p.hasLength()) {
    p.setBodyLimit(0, true);
    // A POST, PUT or PATCH without a length: what follows cannot be told
    // from its body. Served without one; the handler words the 411 and the
    // connection closes. A DELETE without a length has no body.
    if (withBody && head.method != "DELETE") {
      c->drainAfter = true;
      c->bodyLeft = -1;
      dispatch(c, false, true);
      return true;
    }
    return false;
  }
  // Bodies of methods that carry none (a GET with a body) are read and
  // skipped when short; a long one is left unread and the connection closes.
  if (!withBody) {
    if (p.chunked() || p.length() > kMaxHeadBytes) {
      c->drainAfter = true;
      c->bodyLeft = p.chunked() ? -1 : static_cast<long long>(p.length());
      dispatch(c, false, false);
      return true;
    }
    p.setBodyLimit(kMaxHeadBytes, true);
    return false;
  }
  if (!p.chunked() && p.length() > s.maxBodyBytes) {
    refuse(c, 413, static_cast<long long>(p.length()));
    return true;
  }
  std::uint64_t limit = s.maxBodyBytes;
  if (s.bodyLimit) {
    // The head itself, not a copy of its headers: the request is the
    // connection's until it is dispatched.
    Request& asked = p.request();
    asked.remoteAddress = c->address;
    asked.localPort = c->localPort;
    limit = std::min<std::uint64_t>(limit, s.bodyLimit(asked));
  }
  if (!p.chunked() && p.length() > limit) {
    // Refused from its head: the handler words it, without the body, and
    // no "100 Continue" invites the body.
    c->drainAfter = true;
    c->bodyLeft = static_cast<long long>(p.length());
    dispatch(c, true, false);
    return true;
  }
  p.setBodyLimit(limit, false);
  c->handlersLimit = limit < s.maxBodyBytes;
  const std::uint64_t expected = p.chunked() ? limit : p.length();
  c->bodyDeadline =
      Clock::now() + s.readTimeout + std::chrono::seconds(expected / kSlowestBodyBytesPerSecond);
  c->deadline = std::min(Clock::now() + s.readTimeout, c->bodyDeadline);
  if (p.expectsContinue() && c->pending().empty()) {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    [[maybe_unused]] auto sent = ::send(c->fd, kContinue.data(), kContinue.size(), MSG_NOSIGNAL);
  }
  return false;
}

void EventLoop::dispatch(Connection* c, bool bodyRefused, bool lengthRequired) {
  const auto& s = core_.settings;
  RequestParser& p = c->parser;
  // Swapped, not moved: the parser takes the emptied room of the request
  // before for the next one.
  std::swap(c->request, p.request());
  Request& r = c->request;
  if (bodyRefused) r.body.clear();
  r.bodyRefused = bodyRefused;
  r.lengthRequired = lengthRequired;
  // What the handlers have always found among the headers, in their order.
  r.headers.emplace_back("REMOTE_ADDR", c->address);
  r.headers.emplace_back("REMOTE_PORT", c->remotePortText);
  r.headers.emplace_back("LOCAL_ADDR", c->localAddress);
  r.headers.emplace_back("LOCAL_PORT", c->localPortText);
  sortHeaders(r.headers);
  r.remoteAddress = c->address;
  r.localPort = c->localPort;
  c->largeBody = s.releaseAfterBodyBytes > 0 && r.body.size() >= s.releaseAfterBodyBytes;
  ++c->served;
  // The answer says the connection closes, and it does, whenever either
  // side ends it.
  c->closeAfter = c->drainAfter || c->served >= s.keepAliveMaxRequests || core_.stopping || p.clientEnds();
  // Counted out before the answer leaves: the client may connect again the
  // moment it has read it.
  if (c->closeAfter) c->countOut();
  c->headSeen = false;
  c->phase = Connection::Phase::Serving;
  ++serving_;
  std::lock_guard lock(readyMutex_);
  ready_.push_back(c);
}

void EventLoop::refuse(Connection* c, int status, long long bodyLeft) {
  c->countOut();
  c->out.refusal(status);
  c->closeAfter = c->drainAfter = true;
  c->bodyLeft = bodyLeft;
  c->headSeen = false;
  c->phase = Connection::Phase::Writing;
  c->deadline = Clock::now() + core_.settings.writeTimeout;
  write(c);
}

void EventLoop::write(Connection* c) {
  switch (c->out.send(c->fd)) {
    case Outbox::Result::Done:
      answered(c);
      return;
    case Outbox::Result::Blocked:
      return;  // told when there is room (the socket is in the set for it)
    case Outbox::Result::Failed:
      close(c);
      return;
  }
}

void EventLoop::answered(Connection* c) {
  if (c->answerSent()) core_.releaseWanted = true;
  if (c->closeAfter) {
    if (c->drainAfter) {
      startDrain(c);
    } else {
      close(c);
    }
    return;
  }
  c->parser.reset();
  waitForRequest(c);
}

Clock::time_point EventLoop::keepAliveDeadline(const Connection& c) const {
  return Clock::now() + (c.pending().empty() ? core_.settings.keepAliveTimeout : core_.settings.headerTimeout);
}

void EventLoop::waitForRequest(Connection* c) {
  c->phase = Connection::Phase::Reading;
  c->deadline = keepAliveDeadline(*c);
  readable(c);
}

// What the client still sends of a body the server refused is read and
// dropped before the connection closes: closing a socket with unread bytes
// resets it, and a client still writing its body would see the reset instead
// of the answer waiting for it. Bounded: so many bytes, a pause of the client,
// and a total time. A chunked body ends at its last chunk.
void EventLoop::startDrain(Connection* c) {
  long long left = c->bodyLeft;
  const std::string_view rest = c->pending();
  c->drainTail.assign(rest.substr(rest.size() - std::min<std::size_t>(rest.size(), 5)));
  const auto buffered = static_cast<long long>(rest.size());
  c->buffer.clear();
  c->consumed = 0;
  if (left > 0) left = std::max(0LL, left - buffered);
  c->bodyLeft = left;
  c->drained = 0;
  if (left == 0 || (left < 0 && lastChunkIn(c->drainTail))) {
    close(c);
    return;
  }
  ::shutdown(c->fd, SHUT_WR);  // the answer is whole: the client may stop waiting
  c->phase = Connection::Phase::Draining;
  c->drainEnd = Clock::now() + kDrainTime;
  c->deadline = std::min(Clock::now() + kDrainPause, c->drainEnd);
  drain(c);
}

void EventLoop::drain(Connection* c) {
  char chunk[64 * 1024];
  while (c->drained < kDrainBytes) {
    const std::size_t want = c->bodyLeft > 0
                                 ? std::min<std::size_t>(sizeof chunk, static_cast<std::size_t>(c->bodyLeft))
                                 : sizeof chunk;
    const ssize_t n = ::recv(c->fd, chunk, want, 0);
    if (n > 0) {
      c->drained += static_cast<std::size_t>(n);
      if (c->bodyLeft > 0 && (c->bodyLeft -= n) == 0) return close(c);
      if (c->bodyLeft < 0) {
        c->drainTail.append(chunk + (n > 5 ? n - 5 : 0), static_cast<std::size_t>(std::min<ssize_t>(n, 5)));
        if (c->drainTail.size() > 5) c->drainTail.erase(0, c->drainTail.size() - 5);
        if (lastChunkIn(c->drainTail)) return close(c);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return close(c);
    c->deadline = std::min(Clock::now() + kDrainPause, c->drainEnd);
    return;
  }
  close(c);
}

}  // namespace plat::http
