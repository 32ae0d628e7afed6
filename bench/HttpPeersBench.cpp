// The REST server beside a bare reference server, in one run, on loopback:
// keep-alive clients (1, 8, 32, 128 connections) calling handShake through
// the HTTP server and the dispatcher, and the same clients fetching a 50-byte
// answer from the reference (one epoll loop per core answering canned bytes,
// what a static file server does at best). Counters: calls per second, the
// 50th and 99th percentile of the calls (µs), errors (refused or broken
// connections, wrong answers) and the process's resident memory.
//
// BM_SessionlessHandShakes makes a million handShake calls without a session
// through the dispatcher and reports how much the resident memory grew, and
// whether a logged-in session outlived them.
//
// Run by hand on a release build (CI only builds it):
//   build/release/bench/http_peers_bench
// VORN_BENCH_SECONDS sets each run's length (default 5).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/RestPath.h"
#include "platform/datasnap/Session.h"
#include "platform/http/HttpServer.h"

namespace {

using namespace plat::datasnap;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr const char* kHandShake = "/datasnap/rest/TLogMetodos/handShake";

// Reads the figure for the whole process, so the client threads and both in-process servers count
// in it as well. A line with 2048 kB gives 2.0; without a VmRSS line the result is 0.
double residentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // "VmRSS:    1234 kB"
    if (line.rfind("VmRSS:", 0) == 0) {
      std::string_view kb(line);
      // Drops the six characters of "VmRSS:", then the unit, so that the number alone reaches the
      // conversion.
      kb.remove_prefix(6);
      if (const auto unit = kb.find("kB"); unit != std::string_view::npos) kb = kb.substr(0, unit);
      return plat::strToIntDef(plat::trim(kb), 0) / 1024.0;
    }
  }
  return 0;
}

// An unset variable gives 5 seconds; a value of 0 or below is raised to 1, since a run of no
// length would measure nothing.
std::chrono::duration<double> runLength() {
  const char* s = std::getenv("VORN_BENCH_SECONDS");
  // Whole seconds: the figures need runs of several seconds anyway.
  return std::chrono::duration<double>(s ? std::max(1, plat::strToIntDef(s, 5)) : 5);
}

// Returns a connected, blocking socket that the caller must close, or -1, in which case nothing is
// left open.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Without TCP_NODELAY a small request could be held back until earlier data is acknowledged, and
  // that delay would show up in the latencies.
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One keep-alive client: request, whole answer, again. Returns false when the
// connection broke or the answer was not a 200 (the caller reconnects).
bool call(int fd, const std::string& request, std::string& buffer, bool& closeAfter) {
  // A partial send counts as a broken connection. MSG_NOSIGNAL makes a closed peer an error return
  // here; otherwise SIGPIPE would end the whole benchmark.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
  buffer.clear();
  // Stays npos until the blank line after the headers has arrived; from then on total is the size
  // of head and body together.
  std::size_t headEnd = std::string::npos;
  std::size_t total = 0;
  char chunk[8192];
  for (;;) {
    if (headEnd == std::string::npos) {
      headEnd = buffer.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        headEnd += 4;
        auto at = buffer.find("Content-Length: ");
        // A match beyond the head belongs to the body. An answer without this exact header, a
        // chunked one for instance, counts as failed because its end can't be told.
        if (at == std::string::npos || at > headEnd) return false;
        // 16 is the length of "Content-Length: ". A head of 120 bytes announcing 50 makes total
        // 170.
        total = headEnd + std::strtoul(buffer.c_str() + at + 16, nullptr, 10);
        // When the header is absent find returns npos, which is never below headEnd, so the flag
        // becomes false.
        closeAfter = buffer.find("Connection: close") < headEnd;
      }
    }
    if (headEnd != std::string::npos && buffer.size() >= total) return buffer.compare(0, 12, "HTTP/1.1 200") == 0;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // Zero means the peer closed before the answer was complete, which is a failure just like an
    // error.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

struct LoadResult {
  double callsPerSecond = 0;
  double p50 = 0;
  double p99 = 0;
  long errors = 0;
};

// Runs one thread per connection, each sending its next request when the previous answer is in, so
// the rate depends on the latency. Failed calls add to errors but not to the rate or the
// percentiles.
LoadResult load(int port, const std::string& request, int connections) {
  const auto length = runLength();
  std::atomic<bool> go{false};
  // Each thread appends to its own vector, so no lock is needed; they are merged after the joins.
  std::vector<std::vector<float>> latencies(static_cast<std::size_t>(connections));
  std::atomic<long> errors{0};
  std::vector<std::thread> threads;
  Clock::time_point start;
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&, i] {
      auto& mine = latencies[static_cast<std::size_t>(i)];
      // Room for 262144 samples up front, so that reallocations don't disturb the timing until a
      // thread exceeds that.
      mine.reserve(1 << 18);
      std::string buffer;
      // The first connection is made before the start signal, outside the measured time. If it
      // fails, the loop tries again.
      int fd = connectTo(port);
      while (!go) std::this_thread::yield();
      // start may be read only after go is seen true: the main thread writes it before setting go,
      // and that order makes the plain variable visible here.
      const auto end = start + std::chrono::duration_cast<Clock::duration>(length);
      // The deadline is checked between calls, so a call begun in time is finished and counted.
      for (auto now = Clock::now(); now < end;) {
        if (fd < 0) {
          fd = connectTo(port);
          if (fd < 0) {
            ++errors;
            // The clock must be read again here, or a port that keeps refusing would leave now
            // below end forever.
            now = Clock::now();
            continue;
          }
        }
        bool closeAfter = false;
        const bool ok = call(fd, request, buffer, closeAfter);
        const auto after = Clock::now();
        if (ok) {
          mine.push_back(std::chrono::duration<float, std::micro>(after - now).count());
        } else {
          ++errors;
        }
        // After a failure, bytes of the old answer may still be on their way, so the socket can't
        // be reused for another request.
        if (!ok || closeAfter) {
          ::close(fd);
          fd = -1;
        }
        // The next latency starts where this one ended, so the time of a close and reconnect is
        // charged to the following call.
        now = after;
      }
      if (fd >= 0) ::close(fd);
    });
  }
  start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  // Measured after the joins, so calls that ran past the deadline are divided by the time they
  // really took.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<float> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  LoadResult r;
  r.errors = errors;
  r.callsPerSecond = static_cast<double>(all.size()) / seconds;
  if (!all.empty()) {
    // Picks the value at rank q * (n - 1), rounded down: with 1000 samples, index 499 for 0.50 and
    // 989 for 0.99. nth_element reorders the vector, which is harmless as each call selects
    // afresh. An empty vector must not get here, since size() - 1 would wrap.
    auto at = [&](double q) {
      auto k = static_cast<std::size_t>(q * static_cast<double>(all.size() - 1));
      std::nth_element(all.begin(), all.begin() + static_cast<long>(k), all.end());
      return static_cast<double>(all[k]);
    };
    r.p50 = at(0.50);
    r.p99 = at(0.99);
  }
  return r;
}

void report(benchmark::State& state, const LoadResult& r) {
  state.counters["calls_per_s"] = r.callsPerSecond;
  state.counters["p50_us"] = r.p50;
  state.counters["p99_us"] = r.p99;
  state.counters["errors"] = static_cast<double>(r.errors);
  state.counters["rss_MB"] = residentMegabytes();
}

// Member order matters: server is declared last and so destroyed first, while the dispatcher,
// sessions and registry its handler relies on still exist.
struct Project {
  Registry registry;
  SessionManager sessions;
  std::unique_ptr<RestDispatcher> dispatcher;
  plat::http::Server server{[this](const plat::http::Request& request, plat::http::Response& response) {
    dispatcher->handle(request, response);
  }};

  Project() {
    registry.addClass("TLogMetodos")
        .function("handShake", {},
                  [](Call&) {
                    Json j = Json::object();
                    j["resultado"] = "OK";
                    return j;
                  })
        .function("entrar", {}, [](Call& call) {
          call.session().setUser({1, "bench"});
          return Json(true);
        });
    DispatcherSettings settings;
    settings.methodsWithoutLogin = {"TLogMetodos.handShake", "TLogMetodos.entrar"};
    // Must be set before server.start, because the handler dereferences it on every request.
    dispatcher = std::make_unique<RestDispatcher>(registry, sessions, settings);
    plat::http::ServerSettings http;
    http.address = "127.0.0.1";
    server.start(http);
  }
};

// Built on first use and shared by the later runs, so each connection count meets a server that
// has already served the earlier ones.
Project& project() {
  static Project p;
  return p;
}

// What a static file server does at best: one epoll loop per core, each
// answering every request head with the same 50-byte file, keep-alive.
class Reference {
 public:
  Reference() {
    // Non-blocking, because each loop accepts until accept4 fails; a blocking socket would stall
    // the loop there with its clients unanswered.
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listen_, SOMAXCONN);
    // The port was left at 0, so the kernel chose a free one at bind; getsockname tells which.
    socklen_t length = sizeof address;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // 49 letters and the newline make the 50 bytes announced in Content-Length.
    const std::string file(49, 'x');
    answer_ = "HTTP/1.1 200 OK\r\nServer: ref\r\nContent-Type: text/plain\r\nContent-Length: 50\r\n"
              "Connection: keep-alive\r\n\r\n" +
              file + "\n";
    // hardware_concurrency may return 0 when unknown, hence at least one loop. The threads start
    // last, since they read listen_ and answer_ without a lock.
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
      loops_.emplace_back([this] { loop(); });
    }
  }
  int port() const { return port_; }

 private:
  // A connection stays with the loop that accepted it, in that thread's own epoll set and pending
  // map, so the loops share no changing state.
  void loop() {
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    // All loops watch the same listening socket; EPOLLEXCLUSIVE avoids waking every one of them
    // for each new connection.
    event.events = EPOLLIN | EPOLLEXCLUSIVE;
    event.data.fd = listen_;
    ::epoll_ctl(ep, EPOLL_CTL_ADD, listen_, &event);
    // Bytes received for each socket that don't yet form a complete request head.
    std::unordered_map<int, std::string> pending;
    epoll_event events[256];
    char chunk[16384];
    for (;;) {
      const int n = ::epoll_wait(ep, events, 256, -1);
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == listen_) {
          for (int c; (c = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            int yes = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.fd = c;
            ::epoll_ctl(ep, EPOLL_CTL_ADD, c, &e);
          }
          continue;
        }
        // One read per event is enough: epoll is level-triggered here and reports the socket again
        // while data remains.
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
          // The kernel reuses descriptor numbers, so leftover bytes would otherwise be put in
          // front of a later connection's request.
          pending.erase(fd);
          ::close(fd);
          continue;
        }
        auto& in = pending[fd];
        in.append(chunk, static_cast<std::size_t>(got));
        std::string out;
        // Answers each complete head and keeps the rest: two heads and a half yield two answers in
        // one send, with the half waiting for more data.
        for (std::size_t end; (end = in.find("\r\n\r\n")) != std::string::npos;) {
          in.erase(0, end + 4);
          out += answer_;
        }
        if (!out.empty()) [[maybe_unused]]
          auto w = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      }
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::string answer_;
  std::vector<std::jthread> loops_;  // run until the program ends
};

// Destroying the object would join threads that never check a stop request, and the program would
// hang at exit.
Reference& reference() {
  static auto* r = new Reference;  // its loops never end: never destroyed
  return *r;
}

// Logs in through entrar and cuts the 32 characters after "dssession=" (10 characters long) out of
// the raw answer. The result is empty when the answer has no such text.
std::string sessionOf(int port) {
  const std::string request = std::string("GET /datasnap/rest/TLogMetodos/entrar HTTP/1.1\r\nHost: b\r\n\r\n");
  const int fd = connectTo(port);
  std::string buffer;
  bool closeAfter = false;
  call(fd, request, buffer, closeAfter);
  ::close(fd);
  auto at = buffer.find("dssession=");
  return at == std::string::npos ? std::string() : buffer.substr(at + 10, 32);
}

void BM_HandShakeProject(benchmark::State& state) {
  auto& p = project();
  // The login happens before the timed loop, and all connections of the run send the same session
  // id.
  const std::string request = std::string("GET ") + kHandShake +
                              " HTTP/1.1\r\nHost: b\r\nPragma: dssession=" + sessionOf(p.server.port()) + "\r\n\r\n";
  LoadResult r;
  for (auto _ : state) r = load(p.server.port(), request, static_cast<int>(state.range(0)));
  report(state, r);
}

void BM_FileReference(benchmark::State& state) {
  auto& ref = reference();
  const std::string request = "GET /arquivo.txt HTTP/1.1\r\nHost: b\r\n\r\n";
  LoadResult r;
  for (auto _ : state) r = load(ref.port(), request, static_cast<int>(state.range(0)));
  report(state, r);
}

// Interleaved, so both see the same machine at each connection count.
BENCHMARK(BM_HandShakeProject)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
// One iteration, because load already runs for a set time and the library would otherwise repeat
// it. Real time is used since the calling thread mostly waits in join.
BENCHMARK(BM_FileReference)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_HandShakeProject)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FileReference)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_HandShakeProject)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FileReference)->Arg(32)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_HandShakeProject)->Arg(128)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FileReference)->Arg(128)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// A million handShake calls from clients that keep no session.
void BM_SessionlessHandShakes(benchmark::State& state) {
  // A registry, session manager and dispatcher of its own, so sessions from the HTTP runs don't
  // affect the count.
  Registry registry;
  registry.addClass("TLogMetodos")
      .function("handShake", {}, [](Call&) { return Json("OK"); })
      .function("entrar", {}, [](Call& call) {
        call.session().setUser({1, "bench"});
        return Json(true);
      });
  SessionManager sessions;
  DispatcherSettings settings;
  settings.methodsWithoutLogin = {"TLogMetodos.handShake", "TLogMetodos.entrar"};
  RestDispatcher dispatcher(registry, sessions, settings);
  plat::http::Request login;
  login.method = "GET";
  login.target = "/datasnap/rest/TLogMetodos/entrar";
  plat::http::Response answer;
  dispatcher.handle(login, answer);
  // Kept to look the session up again after the calls.
  const auto id = sessionIdFromPragma({answer.header("Pragma")});
  plat::http::Request request;
  request.method = "GET";
  request.target = kHandShake;
  // Taken after the login, so what the dispatcher allocates for its first request isn't counted as
  // growth.
  const double before = residentMegabytes();
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) {
      plat::http::Response response;
      dispatcher.handle(request, response);
      benchmark::DoNotOptimize(response.body);
    }
  }
  state.counters["rss_growth_MB"] = residentMegabytes() - before;
  state.counters["sessions"] = static_cast<double>(sessions.size());
  // Looked up after all the calls: 0 means the logged-in session was lost on the way.
  state.counters["login_kept"] = sessions.find(id) ? 1 : 0;
}
// A single iteration fixes the number of calls at a million; more would make the growth figure
// incomparable between runs.
BENCHMARK(BM_SessionlessHandShakes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
