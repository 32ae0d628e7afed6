#include "platform/http/ServerCore.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/http/Connection.h"
#include "platform/http/EventLoop.h"

namespace plat::http {

namespace {

// The handler's answer, or the server's own when it failed.
Response respond(const Handler& handler, const Request& request) {
  Response response;
  try {
    handler(request, response);
  } catch (const std::exception& e) {
    response = Response{};
    response.status = 500;
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = e.what();
  } catch (...) {
    response = Response{};
    response.status = 500;
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.body = "Erro interno do servidor.";
  }
  if (request.lengthRequired && response.status != 411) {
    // The handler did not word it: the server's own, empty answer.
    response = Response{};
    response.status = 411;
  }
  return response;
}

}  // namespace

bool ServerCore::admit(const std::string& address) {
  std::string heaviest;
  {
    std::lock_guard lock(peersMutex);
    const auto own = peers.find(address);
    const std::size_t ownCount = own == peers.end() ? 0 : own->second;
    if (ownCount >= settings.maxConnectionsPerAddress) return false;
    if (connections >= settings.maxConnections) {
      // Many addresses holding their share each would otherwise keep every
      // newcomer out: the one holding the most gives up a connection that
      // is only waiting, unless the newcomer's own address would then hold
      // as many.
      std::size_t most = 0;
      for (const auto& [peer, count] : peers) {
        if (count > most) {
          most = count;
          heaviest = peer;
        }
      }
      if (heaviest.empty() || heaviest == address || ownCount + 1 >= most) return false;
    }
    ++peers[address];
    ++connections;
  }
  if (!heaviest.empty()) {
    // One of the loops holding a waiting connection of that address closes
    // it; until then the server holds one connection more than its limit.
    auto done = std::make_shared<std::atomic<bool>>(false);
    for (auto& loop : loops) loop->evict(heaviest, done);
  }
  return true;
}

void ServerCore::leave(const std::string& address) {
  std::lock_guard lock(peersMutex);
  --connections;
  auto it = peers.find(address);
  if (it != peers.end() && --it->second == 0) peers.erase(it);
}

namespace {

// A handler running longer than this on a loop's thread has its loop given
// to another thread: the loop's other connections wait at most about this.
constexpr auto kLongestInline = std::chrono::milliseconds(2);

}  // namespace

void ServerCore::startWorkers() {
  workersEnd = false;
  for (std::size_t i = 0; i < settings.threads; ++i) workers.emplace_back([this] { work(); });
  watchdog = std::thread([this] { watch(); });
}

void ServerCore::stopWorkers() {
  {
    std::lock_guard lock(jobsMutex);
    workersEnd = true;
  }
  jobsCv.notify_all();
  watchCv.notify_all();
  if (watchdog.joinable()) watchdog.join();
  for (auto& t : workers) t.join();
  workers.clear();
}

void ServerCore::submit(Connection* c) {
  {
    std::lock_guard lock(jobsMutex);
    jobs.push_back({c, nullptr});
  }
  jobsCv.notify_one();
}

void ServerCore::watch() {
  std::unique_lock lock(jobsMutex);
  while (!workersEnd) {
    watchCv.wait_for(lock, kLongestInline);
    if (workersEnd) break;
    const auto before = Clock::now() - kLongestInline;
    for (auto& loop : loops) {
      // Before the requests waiting: a loop is what every one of its
      // connections waits for.
      std::vector<Connection*> rest;
      if (!loop->stuckSince(before, rest)) continue;
      jobs.push_front({nullptr, loop.get()});
      for (Connection* c : rest) jobs.push_back({c, nullptr});
    }
    if (!jobs.empty() && jobs.front().lead) jobsCv.notify_all();
  }
}

void ServerCore::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(jobsMutex);
      jobsCv.wait(lock, [this] { return workersEnd || !jobs.empty(); });
      if (jobs.empty()) return;
      job = jobs.front();
      jobs.pop_front();
    }
    if (job.lead) {
      job.lead->lead();  // until it ends, or is given on again
    } else {
      serve(job.c, false);
    }
  }
}

void ServerCore::serve(Connection* c, bool onLoop) {
  Response response = respond(handler, c->request);
  AnswerForm form;
  form.closing = c->closeAfter;
  form.keepAliveTimeout = settings.keepAliveTimeout;
  form.keepAliveMax = settings.keepAliveMaxRequests;
  c->out.answer(c->request, response, form);
  // As much as the socket takes now; the rest waits in the loop, never
  // here.
  const bool whole = c->out.send(c->fd) == Outbox::Result::Done;
  if (whole && !c->closeAfter && c->pending().empty()) {
    // Answered and kept alive, nothing more buffered: the connection goes
    // back to reading from here, without waking its loop for it.
    if (c->answerSent()) releaseWanted = true;
    c->parser.reset();
    c->deadline = c->loop->keepAliveDeadline(*c);
    EventLoop* loop = c->loop;
    const int fd = c->fd;
    const std::uint64_t id = c->id;
    loop->leftServing();
    c->phase = Connection::Phase::Reading;  // from here on the loop's alone: c is not touched again
    // The next request, or the client's hang-up, may have arrived while
    // this one was served, when the loop let its report pass: not while
    // this thread still leads the loop (it took no report meanwhile), but
    // on a worker, or once the loop was given to another thread. Unless
    // nothing is there yet, the loop reads it (and closes what ended).
    if (!onLoop || loop->givenAway()) {
      char first;
      const ssize_t n = ::recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) loop->poke(fd, id);
    }
    return;
  }
  c->loop->served(c);
}

}  // namespace plat::http
