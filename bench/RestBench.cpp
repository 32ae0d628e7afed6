// Calls per second of a trivial remote method: through HTTP on loopback with
// keep-alive clients (one, and several at once), and through the dispatcher
// alone to show what HTTP costs.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/http/HttpServer.h"
#include "platform/http/testing/HttpTestClient.h"

namespace {

using namespace plat::datasnap;
using Json = nlohmann::ordered_json;

constexpr const char* kTarget = "/datasnap/rest/TLogMetodos/handShake";

// The server's handler captures this and reads dispatcher only when a request arrives, so the
// constructor must set dispatcher before it calls server.start. The server is declared last and so
// is destroyed first, while the objects its handler uses still exist.
struct Fixture {
  Registry registry;
  SessionManager sessions;
  std::unique_ptr<RestDispatcher> dispatcher;
  plat::http::Server server{[this](const plat::http::Request& request, plat::http::Response& response) {
    dispatcher->handle(request, response);
  }};

  Fixture() {
    registry.addClass("TLogMetodos").function("handShake", {}, [](Call&) {
      Json j = Json::object();
      j["resultado"] = "OK";
      return j;
    });
    DispatcherSettings settings;
    settings.methodsWithoutLogin = {"TLogMetodos.handShake"};
    dispatcher = std::make_unique<RestDispatcher>(registry, sessions, settings);
    plat::http::ServerSettings http;
    http.address = "127.0.0.1";
    server.start(http);
  }
};

// Built on the first call and kept until exit. Initialisation of a local static is thread-safe, so
// the runs with 8 and 32 threads share one server.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_HandShakeHttp(benchmark::State& state) {
  auto& f = fixture();
  // Each benchmark thread runs this function, so each has its own client and its own first reply
  // to take a session from.
  plat::http::test::Client client(f.server.port());
  auto first = client.get(kTarget);
  auto pragma = first.header("Pragma");
  // Keeps the header up to its first comma: "a=1,b=2" would give "a=1". With no comma, find
  // returns npos and the whole value stays.
  plat::http::Headers session{{"Pragma", pragma.substr(0, pragma.find(','))}};
  for (auto _ : state) {
    auto reply = client.get(kTarget, session);
    if (reply.status != 200) state.SkipWithError("unexpected status");
  }
  state.SetItemsProcessed(state.iterations());
}
// Rates use wall-clock time because a client thread mostly waits for the reply, and that waiting
// would not show in its CPU time.
BENCHMARK(BM_HandShakeHttp)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

void BM_HandShakeDispatcherOnly(benchmark::State& state) {
  auto& f = fixture();
  plat::http::Request request;
  request.method = "GET";
  request.target = kTarget;
  request.remoteAddress = "127.0.0.1";
  plat::http::Response first;
  f.dispatcher->handle(request, first);
  auto pragma = first.header("Pragma");
  request.headers.emplace_back("Pragma", pragma.substr(0, pragma.find(',')));
  for (auto _ : state) {
    plat::http::Response response;
    f.dispatcher->handle(request, response);
    benchmark::DoNotOptimize(response.body);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandShakeDispatcherOnly);

}  // namespace

BENCHMARK_MAIN();
