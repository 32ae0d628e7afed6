#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/http/HttpServer.h"
#include "platform/http/testing/HttpTestClient.h"
#include "platform/http/tests/RawSocket.h"

namespace {

using plat::http::Request;
using plat::http::Response;
using plat::http::Server;
using plat::http::ServerSettings;
using plat::http::test::Client;
using plat::http::test::RawSocket;

ServerSettings loopback(const std::string& address = "127.0.0.1") {
  ServerSettings s;
  s.address = address;
  s.port = 0;
  // Longer than any slow moment of a loaded machine between two requests of
  // a client: tests count the connections their clients opened.
  s.keepAliveTimeout = std::chrono::seconds(300);
  return s;
}

// A body may pause for ten minutes: what these cases are refused for is what
// they send, never how slowly a loaded machine lets it arrive.
ServerSettings unhurried() {
  auto s = loopback();
  s.readTimeout = std::chrono::seconds(600);
  return s;
}

// A request from another address (127.0.0.2) is answered: whatever a client
// does to the server, the others are still served.
bool probeAnswered(int port, const char* from = "127.0.0.2") {
  RawSocket probe(port, 0, from);
  probe.send("GET /sonda HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  return probe.readAll().rfind("HTTP/1.1 200", 0) == 0;
}

// Everything of an answer whose body ends with `last`, without waiting for
// the connection to close.
std::string answerEndingIn(RawSocket& s, const std::string& last) {
  std::string answer;
  for (std::string more; answer.find(last) == std::string::npos && !(more = s.readSome()).empty();) answer += more;
  return answer;
}

// Waits (a minute at most) until the server has closed at least `wanted` of
// the sockets; answers how many it closed.
std::size_t waitForServerCloses(const std::vector<std::unique_ptr<RawSocket>>& sockets, std::size_t wanted) {
  std::vector<bool> closed(sockets.size(), false);
  std::size_t count = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (count < wanted && std::chrono::steady_clock::now() < deadline) {
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      if (closed[i]) continue;
      pollfd p{sockets[i]->fd(), POLLIN, 0};
      char byte;
      if (::poll(&p, 1, 0) == 1 && ::recv(sockets[i]->fd(), &byte, 1, MSG_DONTWAIT) <= 0) {
        closed[i] = true;
        ++count;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return count;
}

// Answers what it received, one item per line.
void echo(const Request& request, Response& response) {
  response.setHeader("Content-Type", "text/plain");
  response.setHeader("X-Peer", request.remoteAddress);
  response.body = request.method + "\n" + request.target + "\n" + request.header("x-test") + "\n" + request.body;
}

TEST(HttpServerNet, HandlerSeesTheRawTargetHeadersBodyAndPeer) {
  Server server(echo);
  server.start(loopback());
  ASSERT_GT(server.port(), 0);
  Client client(server.port());

  auto reply =
      client.request("POST", "/datasnap/rest/C/%22m%22/15%2F03%2F2024//x?a=%41", "{\"a\":1}", {{"X-Test", "valor"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "POST\n/datasnap/rest/C/%22m%22/15%2F03%2F2024//x?a=%41\nvalor\n{\"a\":1}");
  EXPECT_EQ(reply.header("x-peer"), "127.0.0.1");
  EXPECT_EQ(reply.header("Content-Type"), "text/plain");

  for (const char* method : {"GET", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
    auto r = client.request(method, "/x", "corpo");
    EXPECT_EQ(r.status, 200) << method;
    EXPECT_EQ(r.body.substr(0, r.body.find('\n')), method);
  }
}

// Header values reach the handler as sent: "%41" is not decoded to "A" (an
// HTTP library once did so behind the handler's back), and the answers, for
// every shape of handler answer, do not depend on it.
TEST(HttpServerNet, HeaderValuesReachTheHandlerAsSentAndAnswersKeepTheirForm) {
  std::mutex mutex;
  std::vector<std::string> seen;
  Server server([&](const Request& request, Response& response) {
    std::string what = request.method + " " + request.target + " " + request.remoteAddress + " " +
                       std::to_string(request.localPort > 0) + "\n";
    for (const auto& [name, value] : request.headers) what += name + "=" + (name == "REMOTE_PORT" ? "*" : value) + "\n";
    {
      std::lock_guard lock(mutex);
      seen.push_back(what);
    }
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/json") {
      response.setHeader("Content-Type", "application/json");
      response.setHeader("Pragma", "dssession=AB,dssessionexpires=60000");
      response.body = "{\"result\":[1]}";
    } else if (path == "/mover") {
      response.status = 302;
      response.setHeader("Location", "/");
    } else if (path == "/erro") {
      throw std::runtime_error("falhou");
    } else if (path == "/estranho") {
      throw 7;
    } else if (path == "/texto") {
      response.status = 404;
      response.headers = {{"x-b", "2"},
                          {"X-a", "1"},
                          {"Quebra", "a\r\nb"},
                          {"X-A", "3"},
                          {"Connection", "x"},
                          {"Nulo", std::string("a\0b", 3)},
                          {"Content-Type", "text/a"},
                          {"content-type", "text/b"}};
      response.body = "abc";
    }
  });
  auto settings = loopback();
  settings.keepAliveMaxRequests = 3;
  server.start(settings);

  // Three requests on one connection (the third its last), everything read.
  auto exchange = [&](const std::string& method, const std::string& target, const std::string& via) {
    std::string one = method + " " + target + " HTTP/1.1\r\nHost: h\r\nX-Via:  " + via + " \r\nAccept: */*\r\n";
    RawSocket socket(server.port());
    EXPECT_TRUE(socket.sendAll(one + "\r\n" + one + "Connection: close\r\n\r\n"));
    std::string all = socket.readAll();
    RawSocket last(server.port());
    EXPECT_TRUE(last.sendAll(one + "\r\n" + one + "\r\n" + one + "\r\n"));
    return all + last.readAll();
  };
  for (const char* method : {"GET", "HEAD", "OPTIONS"}) {
    for (const char* target : {"/json?a=1", "/vazio", "/mover", "/erro", "/estranho", "/texto", "/a%20b/c"}) {
      seen.clear();
      const auto direct = exchange(method, target, "A");
      const auto encoded = exchange(method, target, "%41");
      EXPECT_EQ(direct, encoded) << method << " " << target;
      EXPECT_NE(direct.find("HTTP/1.1 "), std::string::npos);
      std::lock_guard lock(mutex);
      ASSERT_EQ(seen.size(), 10u);
      std::vector<std::string> asSent(seen.begin(), seen.begin() + 5);
      for (auto& one : asSent) one.replace(one.find("X-Via=A"), 7, "X-Via=%41");
      EXPECT_EQ(asSent, std::vector<std::string>(seen.begin() + 5, seen.end())) << method << " " << target;
    }
  }
}

TEST(HttpServerNet, DecodedLineBreakInThePathStillReachesTheHandler) {
  Server server(echo);
  server.start(loopback());
  Client client(server.port());
  auto reply = client.get("/a%0Ab");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("/a%0Ab"), std::string::npos);
}

TEST(HttpServerNet, LongestTargetIsServed) {
  Server server(echo);
  server.start(loopback());
  Client client(server.port());
  std::string target = "/" + std::string(8000, 'a');
  auto reply = client.get(target);
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find(target), std::string::npos);
  EXPECT_EQ(client.get("/" + std::string(9000, 'a')).status, 414);
  EXPECT_EQ(client.get("/ok").status, 200);
}

TEST(HttpServerNet, DualStackListenerReportsMappedAndIpv6Peers) {
  Server server(echo);
  try {
    server.start(loopback("::"));
  } catch (const plat::Exception&) {
    GTEST_SKIP() << "no IPv6 on this machine";
  }
  Client v4(server.port(), "127.0.0.1");
  EXPECT_EQ(v4.get("/").header("X-Peer"), "::ffff:127.0.0.1");
  Client v6(server.port(), "::1");
  EXPECT_EQ(v6.get("/").header("X-Peer"), "::1");
}

TEST(HttpServerNet, FailingHandlerAnswers500AndTheServerGoesOn) {
  Server server([](const Request& request, Response& response) {
    if (request.target == "/falha") throw std::runtime_error("quebrou");
    response.body = "ok";
  });
  server.start(loopback());
  Client client(server.port());
  auto failed = client.get("/falha");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.body, "quebrou");
  EXPECT_EQ(client.get("/bom").body, "ok");
}

TEST(HttpServerNet, BodyOverTheLimitIsRefusedAndTheServerGoesOn) {
  Server server(echo);
  auto settings = loopback();
  settings.maxBodyBytes = 1000;
  server.start(settings);
  Client client(server.port());
  EXPECT_EQ(client.request("POST", "/", std::string(1001, 'x')).status, 413);
  Client other(server.port());
  EXPECT_EQ(other.request("POST", "/", std::string(1000, 'x')).status, 200);
}

// A large body labelled as a form (curl's default for a POST, and what some
// clients send with JSON) reaches the handler whole.
TEST(HttpServerNet, LargeFormLabelledBodyIsNotRefused) {
  Server server(echo);
  server.start(loopback());
  Client client(server.port());
  std::string body(100000, 'j');
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    auto reply = client.request(method, "/", body, {{"Content-Type", "application/x-www-form-urlencoded"}});
    EXPECT_EQ(reply.status, 200) << method;
    EXPECT_EQ(reply.body.size(), std::string(method).size() + 4 + body.size()) << method;
  }
}

// The memory a large body took is free once it is answered, but the
// allocator keeps it until asked: the server asks after large bodies only.
TEST(HttpServerNet, FreeMemoryIsReleasedAfterALargeBodyOnly) {
  Server server(echo);
  auto settings = loopback();
  settings.releaseAfterBodyBytes = 100000;
  std::atomic<int> releases{0};
  settings.releaseMemory = [&releases] { ++releases; };
  server.start(settings);
  Client client(server.port());
  auto releasedWithin = [&releases](int count) {
    for (int i = 0; i < 600 && releases < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return releases.load();
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(client.request("POST", "/", std::string(99999, 's')).status, 200);
  // The sweeper looks every 50 ms: ample time to have released, had it to.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(releases, 0);
  ASSERT_EQ(client.request("POST", "/", std::string(100000, 'l')).status, 200);
  EXPECT_EQ(releasedWithin(1), 1);
  // A later one is released too, after the pause between two releases.
  ASSERT_EQ(client.request("POST", "/", std::string(100000, 'l')).status, 200);
  EXPECT_EQ(releasedWithin(2), 2);
  server.stop();
}

TEST(HttpServerNet, PortInUseIsAnErrorAndStopFreesIt) {
  Server first(echo);
  first.start(loopback());
  int port = first.port();

  Server second(echo);
  auto settings = loopback();
  settings.port = port;
  EXPECT_THROW(second.start(settings), plat::Exception);
  EXPECT_THROW(first.start(settings), plat::Exception);  // already running

  Client client(port);
  EXPECT_EQ(client.get("/").status, 200);
  first.stop();
  EXPECT_FALSE(first.running());
  first.stop();  // twice is harmless

  second.start(settings);
  EXPECT_EQ(second.port(), port);
  Client again(port);
  EXPECT_EQ(again.get("/").status, 200);
}

// A stop lets the request in progress finish with its answer, and does not
// wait for ever on a client that keeps its connection open.
TEST(HttpServerNet, StopFinishesTheRequestInProgress) {
  std::mutex mutex;
  std::condition_variable cv;
  bool entered = false;
  Server server([&](const Request&, Response& response) {
    {
      std::lock_guard lock(mutex);
      entered = true;
    }
    cv.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    response.body = "terminou";
  });
  server.start(loopback());
  Client idle(server.port());
  EXPECT_EQ(idle.get("/").body, "terminou");  // stays connected, idle

  {
    // Reset before the slow call starts, or its handler may set the flag first
    // and the wait below would never see it.
    std::lock_guard lock(mutex);
    entered = false;
  }
  std::string answer;
  std::thread caller([&] {
    Client client(server.port());
    answer = client.get("/lento").body;
  });
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return entered; });
  }
  server.stop();
  caller.join();
  EXPECT_EQ(answer, "terminou");
  EXPECT_FALSE(server.running());
}

TEST(HttpServerNet, KeepAliveReusesOneConnection) {
  Server server(echo);
  server.start(loopback());
  Client client(server.port());
  for (int i = 0; i < 50; ++i) ASSERT_EQ(client.get("/" + std::to_string(i)).status, 200);
  EXPECT_EQ(client.connectionsOpened(), 1);
}

// Each keep-alive connection holds a pool thread: 32 clients must all be
// served at the same moment, not queued behind each other.
TEST(HttpServerNet, ThirtyTwoKeepAliveClientsAreServedAtOnce) {
  constexpr int kClients = 32;
  std::mutex mutex;
  std::condition_variable cv;
  int inside = 0;
  int most = 0;
  Server server([&](const Request& request, Response& response) {
    if (request.target != "/junto") {
      response.body = "ok";
      return;
    }
    std::unique_lock lock(mutex);
    ++inside;
    most = std::max(most, inside);
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(120), [&] { return most >= kClients; });
    --inside;
    response.body = "ok";
  });
  server.start(loopback());

  std::atomic<int> failures{0};
  std::atomic<long> connections{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&] {
      Client client(server.port());
      try {
        if (client.get("/antes").body != "ok") ++failures;
        if (client.get("/junto").body != "ok") ++failures;
        if (client.get("/depois").body != "ok") ++failures;
      } catch (const std::exception&) {
        ++failures;
      }
      connections += client.connectionsOpened();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(most, kClients);
  EXPECT_EQ(connections, kClients);
}

// Only a few idle workers wait on the connections themselves, the others
// wait to be called: with all but one worker held by slow calls, the last
// one still serves the next client.
TEST(HttpServerNet, TheLastIdleWorkerServesWhileTheOthersAreHeld) {
  constexpr int kThreads = 6;
  std::mutex mutex;
  std::condition_variable cv;
  int inside = 0;
  bool release = false;
  Server server([&](const Request& request, Response& response) {
    if (request.target == "/segura") {
      std::unique_lock lock(mutex);
      ++inside;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(120), [&] { return release; });
    }
    response.body = "ok";
  });
  auto settings = loopback();
  settings.threads = kThreads;
  server.start(settings);

  std::atomic<int> failures{0};
  std::vector<std::thread> held;
  for (int i = 0; i < kThreads - 1; ++i) {
    held.emplace_back([&] {
      Client client(server.port());
      if (client.get("/segura").body != "ok") ++failures;
    });
  }
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return inside == kThreads - 1; }));
  }
  for (int i = 0; i < 3; ++i) {
    Client client(server.port());
    EXPECT_EQ(client.get("/livre").body, "ok");
  }
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  for (auto& t : held) t.join();
  EXPECT_EQ(failures, 0);
}

// Connections that hold no request yet cost no worker: with two workers and
// every timeout far longer than the test, fifty clients sending their heads
// a byte at a time and fifty idle kept-alive clients leave a new client
// served at once.
TEST(HttpServerNet, SlowHeadsAndIdleConnectionsDoNotKeepOthersWaiting) {
  Server server(echo);
  auto settings = loopback();
  settings.threads = 2;
  settings.headerTimeout = settings.readTimeout = settings.keepAliveTimeout = std::chrono::seconds(600);
  server.start(settings);

  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < 50; ++i) {
    slow.push_back(std::make_unique<RawSocket>(server.port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->send("GET /lento HTTP/1.1\r\nHost: x\r\n");  // the head never ends
  }
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 50; ++i) {
    idle.push_back(std::make_unique<Client>(server.port()));
    ASSERT_EQ(idle.back()->get("/ocioso").status, 200);
  }
  Client fresh(server.port());
  auto reply = fresh.get("/novo");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.substr(0, 9), "GET\n/novo");
  // The idle ones are still kept alive, and the slow ones are served once
  // their heads end.
  EXPECT_EQ(idle.front()->get("/de-novo").status, 200);
  EXPECT_EQ(idle.front()->connectionsOpened(), 1);
  slow.front()->send("Connection: close\r\n\r\n");
  EXPECT_NE(slow.front()->readAll().find("/lento"), std::string::npos);
}

// One address may hold only so many connections; the next is closed at once,
// and a place freed is taken again.
TEST(HttpServerNet, ConnectionsPerAddressAreLimited) {
  Server server(echo);
  auto settings = loopback();
  settings.maxConnectionsPerAddress = 3;
  server.start(settings);
  std::vector<std::unique_ptr<RawSocket>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawSocket>(server.port()));
    held.back()->send("GET /parado HTTP/1.1\r\n");
  }
  RawSocket extra(server.port());
  extra.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(extra.readAll(), "");  // closed without an answer
  held.front()->send("Host: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(held.front()->readAll().find("200"), std::string::npos);
  held.erase(held.begin());
  Client again(server.port());
  EXPECT_EQ(again.get("/").status, 200);
}

// A client that asks for its connection to close, reads the answer (without
// waiting for the server to close) and connects again at once is not refused:
// the connection is counted out before its last answer leaves.
TEST(HttpServerNet, AClientThatClosesMayConnectAgainAsSoonAsItsAnswerArrives) {
  Server server(echo);
  auto settings = loopback();
  settings.maxConnectionsPerAddress = 1;
  server.start(settings);
  for (int i = 0; i < 200; ++i) {
    RawSocket s(server.port());
    s.send("GET /de-novo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    std::string answer;
    for (std::string more; answer.find("/de-novo") == std::string::npos && !(more = s.readSome()).empty();) {
      answer += more;
    }
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << "call " << i << ": " << answer;
  }
}

// A connection the server closes gives its place back before the peer can
// see the end: a client at the limit that reconnects at once is served.
TEST(HttpServerNet, AClosedConnectionsPlaceIsFreeOnceThePeerSeesTheEnd) {
  Server server(echo);
  auto settings = loopback();
  settings.maxConnectionsPerAddress = 1;
  server.start(settings);
  for (int i = 0; i < 300; ++i) {
    RawSocket s(server.port());
    s.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    ASSERT_NE(s.readAll().find("200"), std::string::npos) << "connection " << i;
  }
}

// A body-carrying request that says neither its length nor chunks would have
// the server read until the client closes: it is refused at once. A DELETE
// without a length has no body.
TEST(HttpServerNet, ABodyOfUnknownLengthIsRefusedAtOnce) {
  Server server(echo);
  server.start(unhurried());
  for (const char* method : {"POST", "PUT", "PATCH"}) {
    RawSocket s(server.port());
    s.send(std::string(method) + " /x HTTP/1.1\r\nHost: x\r\n\r\nalgum corpo");
    EXPECT_EQ(s.readAll().rfind("HTTP/1.1 411", 0), 0u) << method;
  }
  // The handler words the refusal; a handler that does not know it gives an
  // empty 411.
  Server worded([](const Request& request, Response& response) {
    if (!request.lengthRequired) return echo(request, response);
    response.status = 411;
    response.setHeader("Content-Type", "application/json");
    response.body = "{\"error\":\"sem tamanho\"}";
  });
  worded.start(unhurried());
  for (auto [port, body] : {std::pair{worded.port(), "{\"error\":\"sem tamanho\"}"}, std::pair{server.port(), ""}}) {
    RawSocket w(port);
    w.send("POST /x HTTP/1.1\r\nHost: x\r\n\r\n");
    const auto answer = w.readAll();
    EXPECT_EQ(answer.rfind("HTTP/1.1 411", 0), 0u) << answer;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), body) << answer;
    EXPECT_EQ(answer.find("Connection: close"), answer.rfind("Connection: close")) << answer;
  }
  RawSocket s(server.port());
  s.send("DELETE /x HTTP/1.1\r\nHost: x\r\n\r\nGET /depois HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const auto answers = s.readAll();
  EXPECT_EQ(answers.rfind("HTTP/1.1 200", 0), 0u) << answers;
  EXPECT_NE(answers.find("DELETE\n/x"), std::string::npos) << answers;
  EXPECT_NE(answers.find("GET\n/depois"), std::string::npos) << answers;
}

// The handler's limit, decided from the head, refuses a body before it is
// read: the handler answers in its own words, and the connection closes.
TEST(HttpServerNet, TheHandlersBodyLimitRefusesBeforeReading) {
  std::atomic<int> refused{0};
  Server server([&](const Request& request, Response& response) {
    if (request.bodyRefused) {
      ++refused;
      response.status = 500;
      response.body = "grande demais: " + std::to_string(request.body.size());
      return;
    }
    echo(request, response);
  });
  auto settings = loopback();
  settings.bodyLimit = [](const Request& head) -> std::size_t { return head.target == "/pequeno" ? 10 : 1000; };
  server.start(settings);
  Client client(server.port());
  EXPECT_EQ(client.request("POST", "/pequeno", std::string(10, 'x')).status, 200);
  auto r = client.request("POST", "/pequeno", std::string(11, 'x'));
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "grande demais: 0");
  EXPECT_EQ(r.header("Connection"), "close");
  EXPECT_EQ(client.request("POST", "/grande", std::string(1000, 'x')).status, 200);
  EXPECT_EQ(client.request("POST", "/grande", std::string(1001, 'x')).status, 500);
  EXPECT_EQ(refused, 2);
  // Chunks declare no length: counted as they come.
  RawSocket s(server.port());
  s.send("POST /pequeno HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
         "chunked\r\n\r\n8\r\n12345678\r\n8\r\n12345678\r\n0\r\n\r\n");
  EXPECT_NE(s.readAll().find("grande demais: 0"), std::string::npos);
}

// Most clients write a whole body before they read: one over the handler's
// limit must still find the answer, not a reset connection, and the answer
// says once that the connection closes.
TEST(HttpServerNet, AnOversizeBodyWrittenBeforeReadingStillGetsTheAnswer) {
  Server server([](const Request& request, Response& response) {
    response.status = request.bodyRefused ? 500 : 200;
    response.setHeader("Content-Type", "application/json");
    response.body = request.bodyRefused ? "{\"error\":\"grande\"}" : "{}";
  });
  auto settings = loopback();
  settings.bodyLimit = [](const Request&) -> std::size_t { return 64 * 1024; };
  server.start(settings);
  const std::string body(2 << 20, 'x');
  for (int attempt = 0; attempt < 3; ++attempt) {
    Client client(server.port());
    auto reply = client.request("POST", "/x", body);
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.body, "{\"error\":\"grande\"}");
    for (bool chunked : {false, true}) {
      RawSocket s(server.port(), 16 * 1024);
      std::string request = "POST /x HTTP/1.1\r\nHost: x\r\n";
      request += chunked ? "Transfer-Encoding: chunked\r\n\r\n200000\r\n" + body + "\r\n0\r\n\r\n"
                         : "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      ASSERT_TRUE(s.sendAll(request)) << attempt << (chunked ? " chunked" : "");
      const auto answer = s.readAll();
      EXPECT_EQ(answer.rfind("HTTP/1.1 500", 0), 0u) << attempt << answer;
      EXPECT_NE(answer.find("{\"error\":\"grande\"}"), std::string::npos) << answer;
      const auto close = answer.find("Connection: close\r\n");
      EXPECT_NE(close, std::string::npos) << answer;
      EXPECT_EQ(close, answer.rfind("Connection: close")) << answer;
    }
  }
}

// A client that opens a new connection the moment its last kept-alive
// request is answered must not find the old one still counted against its
// address.
TEST(HttpServerNet, KeptAliveClientsReconnectingAtTheirLastRequestAreNotRefused) {
  constexpr int kClients = 128;
  Server server([](const Request&, Response& response) { response.body = "ok"; });
  auto settings = loopback();
  settings.maxConnectionsPerAddress = kClients;
  settings.keepAliveMaxRequests = 5;
  settings.keepAliveTimeout = std::chrono::seconds(30);
  server.start(settings);
  std::atomic<int> failures{0};
  std::atomic<long> connections{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&] {
      Client client(server.port());
      for (int n = 0; n < 40; ++n) {
        try {
          if (client.get("/").body != "ok") ++failures;
        } catch (const std::exception&) {
          ++failures;
        }
      }
      connections += client.connectionsOpened();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(connections, kClients * 40 / 5);
}

// Answers are gathered before they are sent: a client waiting for "100
// Continue" must still get it before it sends the body, and answers larger
// than what is gathered arrive whole.
TEST(HttpServerNet, ContinueIsSentBeforeTheBodyAndLargeAnswersArriveWhole) {
  Server server([](const Request& request, Response& response) {
    response.setHeader("Content-Type", "text/plain");
    response.body = request.target == "/grande" ? std::string(1 << 20, 'g') : "recebi " + request.body;
  });
  server.start(loopback());
  RawSocket s(server.port());
  s.send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(s.readSome().rfind("HTTP/1.1 100 Continue\r\n", 0), 0u);
  s.send("corpo");
  std::string answer;
  while (answer.find("recebi corpo") == std::string::npos) {
    auto more = s.readSome();
    ASSERT_FALSE(more.empty()) << answer;
    answer += more;
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;

  Client client(server.port());
  auto large = client.get("/grande");
  EXPECT_EQ(large.status, 200);
  EXPECT_EQ(large.body, std::string(1 << 20, 'g'));
  EXPECT_EQ(client.get("/depois").body, "recebi ");
  EXPECT_EQ(client.connectionsOpened(), 1);
}

// "Connection: close" in any case, among other options or in a second
// Connection header ends the connection: the answer says so and the server
// closes it. Said but not done, a client kept any number of connections that
// no longer counted against its address.
TEST(HttpServerNet, AClientsCloseInAnySpellingClosesAndIsCountedOnce) {
  Server server(echo);
  auto settings = loopback();
  settings.maxConnectionsPerAddress = 2;
  server.start(settings);
  for (const char* shape : {"Connection: Close\r\n", "Connection: CLOSE\r\n", "Connection: TE, close\r\n",
                            "Connection: keep-alive\r\nConnection: close\r\n"}) {
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 4; ++i) {
      held.push_back(std::make_unique<RawSocket>(server.port()));
      held.back()->send(std::string("GET /fim HTTP/1.1\r\nHost: x\r\n") + shape + "\r\n");
      const auto answer = held.back()->readAll();  // up to the server's close
      ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << shape << i << answer;
      EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << shape << answer;
      EXPECT_EQ(answer.find("Keep-Alive"), std::string::npos) << shape << answer;
    }
  }
  // The library's reading of a body-carrying request agrees.
  RawSocket post(server.port());
  post.send("POST /fim HTTP/1.1\r\nHost: x\r\nConnection: Close\r\nContent-Length: 2\r\n\r\nab");
  const auto answer = post.readAll();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_EQ(answer.find("Connection: close"), answer.rfind("Connection: close")) << answer;
  EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  EXPECT_TRUE(probeAnswered(server.port()));
}

// Framing that two readers could read two ways is refused with 400 and the
// connection closes: nothing after it is served as a request of its own.
TEST(HttpServerNet, AmbiguousFramingIsRefusedAndTheConnectionCloses) {
  Server server(echo);
  server.start(unhurried());
  const std::string smuggled = "GET /escondido HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string cases[] = {
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled,
      "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n" + smuggled,
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 0, 121\r\n\r\n",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 0x2\r\n\r\nab",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 2 2\r\n\r\nab",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 2.0\r\n\r\nab",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 1e1\r\n\r\n0123456789",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: +2\r\n\r\nab",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\nab",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length:\r\n 2\r\n\r\nab",
      "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length : 2\r\n\r\nab",
      "POST /x HTTP/1.1\r\nHost: x\nContent-Length: 2\r\n\r\nab",
      "GET /x HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()) +
          "\r\nContent-Length: 0\r\n\r\n" + smuggled,
  };
  for (const auto& request : cases) {
    RawSocket s(server.port());
    s.send(request);
    const auto answer = s.readAll();
    EXPECT_EQ(answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << request << "\n--\n" << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("escondido"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << request << "\n--\n" << answer;
  }
  EXPECT_TRUE(probeAnswered(server.port()));
}

// The one transfer coding the server reads is chunked; any other would have
// the library read until the client closes, holding a worker: 501 at once.
TEST(HttpServerNet, TransferCodingsOtherThanChunkedAreRefusedAtOnce) {
  Server server(echo);
  auto settings = unhurried();
  settings.threads = 2;
  server.start(settings);
  std::vector<std::unique_ptr<RawSocket>> held;
  for (const char* coding : {"identity", "gzip", "xchunked", "chunked, identity", "chunked;q=1", "identity, chunked",
                             "chunked\r\nTransfer-Encoding: chunked"}) {
    held.push_back(std::make_unique<RawSocket>(server.port()));
    held.back()->send(std::string("POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ") + coding +
                      "\r\n\r\n5\r\nabcde\r\n");  // and then nothing: the client holds on
    const auto answer = answerEndingIn(*held.back(), "\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 501 Not Implemented\r\n", 0), 0u) << coding << "\n--\n" << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
  }
  EXPECT_TRUE(probeAnswered(server.port()));
  // Chunks in any case of letters are still read.
  RawSocket s(server.port());
  s.send("POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
  EXPECT_NE(s.readAll().find("POST\n/x\n\nabc"), std::string::npos);
}

// A method the server does not serve is refused before anything of its body
// is read (the library would read a PRI body without any limit).
TEST(HttpServerNet, MethodsNotServedAreRefusedBeforeTheirBody) {
  Server server(echo);
  auto settings = unhurried();
  settings.threads = 2;
  server.start(settings);
  std::vector<std::unique_ptr<RawSocket>> held;
  for (const char* method : {"PRI", "TRACE", "CONNECT", "BREW"}) {
    for (const char* framing : {"Content-Length: 536870912\r\n", "Transfer-Encoding: chunked\r\n"}) {
      held.push_back(std::make_unique<RawSocket>(server.port()));
      held.back()->send(std::string(method) + " * HTTP/1.1\r\nHost: x\r\n" + framing + "\r\n" + std::string(1000, 'a'));
      const auto answer = answerEndingIn(*held.back(), "\r\n\r\n");
      EXPECT_EQ(answer.rfind("HTTP/1.1 501 Not Implemented\r\n", 0), 0u) << method << "\n--\n" << answer;
      EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    }
  }
  EXPECT_TRUE(probeAnswered(server.port()));
}

// Connections in all are limited below the descriptors the process may open:
// addresses that hold many cannot use them all up. At the limit a newcomer
// takes the place of a waiting connection of the address holding the most,
// so another machine is still served; the heaviest address itself is refused.
TEST(HttpServerNet, TotalConnectionsAreLimitedAndTheHeaviestAddressGivesWay) {
  Server server(echo);
  auto settings = loopback();
  settings.maxConnections = 40;
  settings.maxConnectionsPerAddress = 1000;
  settings.headerTimeout = std::chrono::seconds(600);
  server.start(settings);
  std::vector<std::unique_ptr<RawSocket>> held;
  for (int i = 0; i < 60; ++i) {
    held.push_back(std::make_unique<RawSocket>(server.port(), 0, "127.0.0.1"));
    held.back()->send("GET /parado HTTP/1.1\r\n");
  }
  // Twenty of the first address's are closed at once.
  EXPECT_GE(waitForServerCloses(held, 20), 20u);
  for (int i = 0; i < 10; ++i) {
    held.push_back(std::make_unique<RawSocket>(server.port(), 0, "127.0.0.3"));
    held.back()->send("GET /parado HTTP/1.1\r\n");
  }
  // Ten more of the first address's gave way to the third's.
  EXPECT_GE(waitForServerCloses(held, 30), 30u);
  EXPECT_TRUE(probeAnswered(server.port()));
  // The server still accepts, and the third address's connections are served.
  held.back()->send("Host: x\r\nConnection: close\r\n\r\n");
  EXPECT_NE(held.back()->readAll().find("GET\n/parado"), std::string::npos);
  EXPECT_TRUE(probeAnswered(server.port(), "127.0.0.4"));
}

// A body sent slowly (a byte now and then, or nothing more) holds no worker:
// it arrives in the waiting set as heads do, and its request reaches a worker
// once it is whole. Two workers, every timeout far beyond the test, and five
// hundred such bodies from five addresses: another machine is still served,
// and a slow body that ends is served too.
TEST(HttpServerNet, SlowBodiesHoldNoWorker) {
  // A thousand sockets (both ends live in this process).
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4096 && files.rlim_max > files.rlim_cur) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  Server server(echo);
  auto settings = loopback();
  settings.threads = 2;
  settings.headerTimeout = settings.readTimeout = std::chrono::seconds(600);
  settings.bodyLimit = [](const Request&) -> std::size_t { return 64 * 1024; };  // as before a login
  server.start(settings);
  const char* addresses[] = {"127.0.0.1", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < 500; ++i) {
    slow.push_back(std::make_unique<RawSocket>(server.port(), 0, addresses[i % 5]));
    ASSERT_TRUE(slow.back()->connected()) << i;
    if (i % 10 == 9) {
      slow.back()->send("POST /datasnap/rest/TLogMetodos/handShake HTTP/1.1\r\nHost: x\r\n"
                        "Transfer-Encoding: chunked\r\n\r\nea60\r\nx");
    } else {
      slow.back()->send("POST /datasnap/rest/TLogMetodos/handShake HTTP/1.1\r\nHost: x\r\n"
                        "Content-Length: 60000\r\n\r\nx");
    }
  }
  EXPECT_TRUE(probeAnswered(server.port()));
  for (auto& s : slow) s->send("y");  // a byte more each, as the trickle goes
  EXPECT_TRUE(probeAnswered(server.port()));
  // A slow body that ends is served: its request whole, on a worker.
  const std::string echoed = "POST\n/datasnap/rest/TLogMetodos/handShake\n\nxy" + std::string(59998, 'z');
  slow.front()->send(std::string(59998, 'z'));
  const auto answer = answerEndingIn(*slow.front(), echoed);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find(echoed), std::string::npos) << answer.substr(0, 200);
  slow[9]->send(std::string(59998, 'z') + "\r\n0\r\n\r\n");
  const auto chunked = answerEndingIn(*slow[9], echoed);
  EXPECT_EQ(chunked.rfind("HTTP/1.1 200", 0), 0u) << chunked.substr(0, 200);
  EXPECT_NE(chunked.find(echoed), std::string::npos) << chunked.substr(0, 200);
}

// A client that waits to be told to send its body is told before its body is
// waited for, and once.
TEST(HttpServerNet, ContinueIsSaidOnceWhenTheBodyIsWaitedFor) {
  Server server(echo);
  server.start(loopback());
  RawSocket s(server.port());
  s.send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(s.readSome(), "HTTP/1.1 100 Continue\r\n\r\n");
  s.send("corpo");
  const auto answer = s.readAll();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
  EXPECT_NE(answer.find("POST\n/x\n\ncorpo"), std::string::npos) << answer;
}

// Twenty thousand connections from one address, each asking to be the last
// in a spelling of its own, are each answered and closed by the server: none
// is left open outside the count, the descriptors do not run out, and
// another machine is served at the end.
TEST(HttpServerNet, TwentyThousandConnectionAttemptsLeaveTheServerServing) {
  Server server(echo);
  auto settings = loopback();
  settings.maxConnectionsPerAddress = 16;
  server.start(settings);
  const char* shapes[] = {"Connection: Close\r\n", "Connection: keep-alive\r\nConnection: close\r\n",
                          "Connection: CLOSE, TE\r\n", "Connection: close\r\n"};
  for (int i = 0; i < 20000; ++i) {
    RawSocket s(server.port());
    ASSERT_TRUE(s.connected()) << i;
    s.send(std::string("GET /tentativa HTTP/1.1\r\nHost: x\r\n") + shapes[i % 4] + "\r\n");
    const auto answer = s.readAll();  // up to the server's close
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << i << answer;
    ASSERT_NE(answer.find("Connection: close\r\n"), std::string::npos) << i << answer;
  }
  EXPECT_TRUE(probeAnswered(server.port()));
  EXPECT_TRUE(probeAnswered(server.port(), "127.0.0.1"));
}

// What a client still sends of a refused body is dropped in the waiting set,
// not by a worker: twenty clients trickling the bodies the server refused
// leave the one worker free for another machine.
TEST(HttpServerNet, RefusedBodiesTrickledInHoldNoWorker) {
  Server server([](const Request& request, Response& response) {
    response.status = request.bodyRefused ? 500 : 200;
    response.body = request.bodyRefused ? "grande" : "ok";
  });
  auto settings = unhurried();
  settings.threads = 1;
  settings.bodyLimit = [](const Request&) -> std::size_t { return 64 * 1024; };
  server.start(settings);
  std::vector<std::unique_ptr<RawSocket>> slow;
  for (int i = 0; i < 20; ++i) {
    slow.push_back(std::make_unique<RawSocket>(server.port()));
    slow.back()->send("POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\nx");
  }
  // The trickle goes on (within the pause the server waits for) while another
  // machine asks.
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (int round = 0; round < 500 && !done; ++round) {
      for (auto& s : slow) s->send("y");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  EXPECT_TRUE(probeAnswered(server.port()));
  for (auto& s : slow) EXPECT_EQ(answerEndingIn(*s, "grande").rfind("HTTP/1.1 500", 0), 0u);
  done = true;
  trickle.join();
}

// What HTTP/1.1 asks of a server reading requests, each case with the status
// it is answered and whether the connection then stays: a request sent right
// behind it on the same connection is answered only when it does, so a
// refused head never yields a second answer from what follows it.
TEST(HttpServerNet, RequestsAreReadAsHttp11Asks) {
  Server server(echo);
  server.start(unhurried());
  const std::string post = "POST /x HTTP/1.1\r\nHost: x\r\n";
  const std::string chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
  std::string ranges = "bytes=0-";
  while (ranges.size() < 16000) ranges += ",0-";
  struct Case {
    std::string request;
    const char* status;
    bool staysOpen;
  } cases[] = {
      {"GET /a HTTP/1.1\r\nHost: x\r\n\r\n", "200", true},
      {"GET /a HTTP/1.1\r\n\r\n", "400", false},
      {"GET /a HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "400", false},
      {"GET /a HTTP/1.1\r\nHost: a b\r\n\r\n", "400", false},
      {"GET /a HTTP/1.0\r\n\r\n", "200", false},
      {chunked + "0x12\r\n" + std::string(18, 'a') + "\r\n0\r\n\r\n", "400", false},
      {chunked + "-12\r\n" + std::string(18, 'a') + "\r\n0\r\n\r\n", "400", false},
      {chunked + "7fffffffffffffff\r\naaaa\r\n", "400", false},
      {chunked + "3\r\nabc\r\n0\r\nX-Soma: 1\r\n\r\n", "200", true},
      {"GET /a HTTP/1.1\r\nHost: x\r\nFoo@: 1\r\n\r\n", "400", false},
      {"GET /a HTTP/1.1\r\nHost: x\r\nFoo: a" + std::string(1, '\0') + "b\r\n\r\n", "400", false},
      {"GET /a HTTP/1.1\r\nHost: x\r\nX-Grande: " + std::string(70 * 1024, 'g') + "\r\n\r\n", "431", false},
      {"GET /a HTTP/1.1\r\nHost: x\r\n" + [] {
         std::string lines;
         for (int i = 0; i < 80; ++i) lines += "X-Linha-" + std::to_string(i) + ": " + std::string(1000, 'l') + "\r\n";
         return lines;
       }() + "\r\n",
       "431", false},
      {post + "Content-Length: 999999999\r\nExpect: 100-continue\r\n\r\n", "413", false},
      {"GET /a HTTP/1.1\r\nHost: x\r\nRange: " + ranges + "\r\n\r\n", "200", true},
  };
  for (const auto& c : cases) {
    RawSocket s(server.port());
    s.send(c.request + "GET /depois HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto answer = s.readAll();
    const std::string shown = c.request.substr(0, 120);
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::string(c.status) + " ", 0), 0u) << shown << "\n--\n" << answer;
    EXPECT_EQ(answer.find("/depois") != std::string::npos, c.staysOpen) << shown << "\n--\n" << answer;
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << shown;
    if (!c.staysOpen) {
      EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << shown << "\n--\n" << answer;
    }
  }
  // Ranges are not honoured: the whole answer, once.
  RawSocket s(server.port());
  s.send("GET /inteiro HTTP/1.1\r\nHost: x\r\nRange: " + ranges + "\r\nConnection: close\r\n\r\n");
  const auto whole = s.readAll();
  EXPECT_NE(whole.find("\r\n\r\nGET\n/inteiro\n\n"), std::string::npos) << whole.substr(0, 300);
  EXPECT_EQ(whole.find("multipart"), std::string::npos);
  EXPECT_TRUE(probeAnswered(server.port()));
}

// Clients that send requests without end and never read their answers hold
// no worker: forty of them from one address, each with a small receive
// buffer and 600 pipelined requests of a long unknown name, and another
// machine is still answered. Each answer is of 1 MB: loopback's socket
// buffers grow to megabytes, and answers of a few KB would all fit in them.
// Write timeouts are far beyond the test.
TEST(HttpServerNet, ClientsThatNeverReadHoldNoWorker) {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4096 && files.rlim_max > files.rlim_cur) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  Server server([](const Request& request, Response& response) {
    echo(request, response);
    response.body.resize(1024 * 1024, ' ');
  });
  auto settings = loopback();
  settings.writeTimeout = settings.readTimeout = std::chrono::seconds(600);
  server.start(settings);
  const std::string request =
      "GET /datasnap/rest/TLogMetodos/" + std::string(7900, 'm') + " HTTP/1.1\r\nHost: x\r\n\r\n";
  std::string requests;
  for (int i = 0; i < 600; ++i) requests += request;
  std::vector<int> readers;
  for (int i = 0; i < 40; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    readers.push_back(fd);
  }
  // Each sends what the connection takes (the server stops reading a
  // connection whose answer waits), again and again, and never reads.
  std::vector<std::size_t> sent(readers.size(), 0);
  auto push = [&] {
    for (std::size_t i = 0; i < readers.size(); ++i) {
      for (ssize_t n; sent[i] < requests.size() &&
                      (n = ::send(readers[i], requests.data() + sent[i], requests.size() - sent[i], MSG_NOSIGNAL)) > 0;) {
        sent[i] += static_cast<std::size_t>(n);
      }
    }
  };
  for (int round = 0; round < 10; ++round) {
    push();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(probeAnswered(server.port())) << i;
    push();
  }
  for (int fd : readers) ::close(fd);
}

// A handler that holds its thread until the test lets it go, and tells the
// test when it is inside.
class Gate {
 public:
  // In the handler: at most `longest`, so a failed test does not hang.
  void hold(std::chrono::seconds longest) {
    std::unique_lock lock(mutex_);
    inside_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, longest, [&] { return open_; });
  }
  bool waitInside() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return inside_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool inside_ = false, open_ = false;
};

// Quick calls are answered on an event loop's own thread; a handler that
// holds that thread does not hold the loop: the loop goes to another thread,
// and every other connection, those of the same loop among them, is served
// while the handler waits.
TEST(HttpServerNet, AHandlerHoldingALoopsThreadDoesNotHoldItsConnections) {
  Gate gate;
  Server server([&](const Request& request, Response& response) {
    if (request.target == "/segura") gate.hold(std::chrono::seconds(120));
    response.body = "ok";
  });
  server.start(loopback());
  std::thread held([&] {
    Client client(server.port());
    EXPECT_EQ(client.get("/segura").body, "ok");
  });
  ASSERT_TRUE(gate.waitInside());
  // Connections are dealt to the loops in turn: some of these share the
  // held one's loop.
  std::vector<std::unique_ptr<Client>> others;
  for (int i = 0; i < 64; ++i) {
    others.push_back(std::make_unique<Client>(server.port()));
    EXPECT_EQ(others.back()->get("/livre").body, "ok") << i;
  }
  gate.open();
  held.join();
}

// A client that hangs up while its request is served gives its place back
// once its answer is out, not when its keep-alive time ends: the loop that
// let the hang-up pass while the handler ran (its thread was held, the loop
// went on on another) is told of it.
TEST(HttpServerNet, AClientThatHangsUpWhileServedGivesItsPlaceBack) {
  // Closed whole, the server's answer draws a reset, which may come before
  // or after the connection goes back to reading; half closed, nothing
  // comes after the end of its requests, so only the look after service can
  // see it.
  for (const bool halfClosed : {false, true}) {
    SCOPED_TRACE(halfClosed ? "half closed" : "closed");
    Gate gate;
    Server server([&](const Request& request, Response& response) {
      if (request.target == "/lento") gate.hold(std::chrono::seconds(60));
      response.body = "ok";
    });
    auto settings = loopback();
    settings.maxConnectionsPerAddress = 1;
    server.start(settings);
    auto s = std::make_unique<RawSocket>(server.port());
    s->send("GET /lento HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(gate.waitInside());
    if (halfClosed) {
      ::shutdown(s->fd(), SHUT_WR);
    } else {
      s.reset();
    }
    // Long enough for the loop to be given to another thread and to see the
    // hang-up while the request is still being served.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open();
    bool served = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!served && std::chrono::steady_clock::now() < deadline) {
      RawSocket again(server.port());
      again.send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
      served = again.readAll().rfind("HTTP/1.1 200", 0) == 0;
      if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(served);
  }
}

}  // namespace
