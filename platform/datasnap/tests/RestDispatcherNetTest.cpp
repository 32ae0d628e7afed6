/*
 * Runs the dispatcher behind a real HTTP server on the loopback address and checks what clients
 * get back: results, error texts, statuses and session headers. The fixture wires sessions,
 * registry, dispatcher and server together; a request goes from the server's handler to the
 * dispatcher and on to the sample methods. SessionClient carries the session id from one reply
 * into the next call. Time is a counter that tests advance by hand, so idle timeouts need no
 * waiting. Two tests skip the network and hand a request straight to the dispatcher.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/datasnap/JsonReader.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/datasnap/testing/SampleMethods.h"
#include "platform/http/HttpServer.h"
#include "platform/http/testing/HttpTestClient.h"

namespace {

using namespace plat::datasnap;
using Json = nlohmann::ordered_json;
using plat::http::test::Client;
using plat::http::test::Reply;

constexpr const char* kBase = "/datasnap/rest/TTesteMetodos/";

// A client that keeps the session the server gave it, as the office's client
// program does.
struct SessionClient {
  Client http;
  std::string session;
  explicit SessionClient(int port) : http(port) {}

  Reply call(const std::string& method, const std::string& path, const std::string& body = {}) {
    plat::http::Headers headers;
    if (!session.empty()) headers.emplace_back("Pragma", "dssession=" + session);
    auto reply = http.request(method, path, body, headers);
    auto pragma = reply.header("Pragma");
    auto start = pragma.find("dssession=");
    if (start != std::string::npos) {
      // 10 is the length of "dssession=". In "dssession=AB,dssessionexpires=60000" the id starts
      // at 10 and the comma is at 12, which gives two characters. Without a comma the count
      // becomes huge and substr stops at the end of the text.
      start += 10;
      session = pragma.substr(start, pragma.find(',', start) - start);
    }
    return reply;
  }
  Reply get(const std::string& method) { return call("GET", kBase + method); }
};

// The order of the members matters: they are destroyed in reverse, so the server goes first,
// before the dispatcher, registry and sessions that its handler reaches.
class RestDispatcherNet : public ::testing::Test {
 protected:
  void SetUp() override { start(true); }

  void start(bool sessionChecks) {
    // The handler uses dispatcher_ from the server's threads, so the server is stopped before the
    // dispatcher is replaced.
    server_.stop();
    // Without parameters: each verb's answer names the method it reached.
    plat::datasnap::test::addSampleMethods(registry_.addClass("TTesteMetodos")).function("updateGravar", {}, [](Call&) {
      return Json("updateGravar");
    });
    DispatcherSettings settings;
    settings.sessionChecks = sessionChecks;
    // login must be open, or no client could ever log in; eco is open so that tests can make a
    // successful call without a login. The other methods need one while session checks are on.
    settings.methodsWithoutLogin = {"TTesteMetodos.login", "TTesteMetodos.eco"};
    dispatcher_ = std::make_unique<RestDispatcher>(registry_, sessions_, settings);
    plat::http::ServerSettings http;
    http.address = "127.0.0.1";
    // Longer than any slow moment of a loaded machine between two calls of a
    // client: tests count the connections their clients opened.
    http.keepAliveTimeout = std::chrono::seconds(300);
    // The limit is chosen per request from its head, before the body is read, so it can depend on
    // the method called and on the session's login.
    http.bodyLimit = [this](const plat::http::Request& head) { return dispatcher_->bodyLimit(head); };
    server_.start(http);
  }

  // Replaces the registry for a second start.
  void restartWithoutSessionChecks() {
    // Requests look methods up in the registry, so none may be running while it is replaced. The
    // new one is empty because start() declares the sample class again. The sessions are kept.
    server_.stop();
    registry_ = Registry();
    start(false);
  }

  // A client already logged in.
  std::unique_ptr<SessionClient> loggedIn() {
    auto client = std::make_unique<SessionClient>(server_.port());
    // EXPECT rather than ASSERT: a fatal assertion returns without a value and does not compile in
    // a function that returns one.
    EXPECT_EQ(client->get("login/maria").status, 200);
    return client;
  }

  static Json body(const Reply& r) { return Json::parse(r.body); }

  // Atomic because the server's threads read it through the clock while the test thread advances
  // it.
  std::atomic<int64_t> elapsedMs_{0};
  // The clock starts 1000 hours after the epoch, far from the default time_point that
  // SessionManager::lastSweep_ starts with, and moves only when elapsedMs_ does.
  SessionManager sessions_{std::chrono::minutes(20), [this] {
                             return std::chrono::steady_clock::time_point{} + std::chrono::hours(1000) +
                                    std::chrono::milliseconds(elapsedMs_.load());
                           }};
  Registry registry_;
  std::unique_ptr<RestDispatcher> dispatcher_;
  plat::http::Server server_{[this](const plat::http::Request& request, plat::http::Response& response) {
    if (RestDispatcher::accepts(request)) {
      dispatcher_->handle(request, response);
    } else {
      // Paths the dispatcher does not accept get 404, which sets them apart from its own errors,
      // answered with 500.
      response.status = 404;
    }
  }};
};

TEST_F(RestDispatcherNet, GetCallsTheMethodAndWrapsItsResult) {
  auto client = loggedIn();
  auto reply = client->get("eco/abc");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"result":["abc"]})");
  EXPECT_EQ(reply.header("Content-Type"), "application/json");
  // A logged-in session announces 20 minutes: 20 * 60 * 1000 = 1200000 ms.
  EXPECT_EQ(reply.header("Pragma"), "dssession=" + client->session + ",dssessionexpires=1200000");

  // The path prefix and the method name match in any case. A procedure has no result, so its list
  // is empty.
  EXPECT_EQ(client->call("GET", "/DataSnap/REST/TTesteMetodos/ECO/x").body, R"({"result":["x"]})");
  EXPECT_EQ(client->get("nada").body, R"({"result":[]})");
  // Class names are matched as written.
  EXPECT_EQ(client->call("GET", "/datasnap/rest/ttestemetodos/eco/x").status, 500);
}

// GET calls the name as given, POST puts "update" before it, PUT "accept" and DELETE "cancel".
// Quotes, single or double, plain or percent-encoded, switch the prefix off, but PUT still answers
// 201. The last case shows the prefix at work: POST of eco looks for "updateeco", which does not
// exist.
TEST_F(RestDispatcherNet, HttpMethodChoosesThePrefixUnlessTheNameIsQuoted) {
  auto client = loggedIn();
  struct Case {
    const char* verb;
    const char* method;
    int status;
    const char* answer;
  } cases[] = {
      {"GET", "Gravar", 200, R"({"result":["Gravar"]})"},
      {"POST", "Gravar", 200, R"({"result":["updateGravar"]})"},
      {"PUT", "Gravar", 201, R"({"result":["acceptGravar"]})"},
      {"DELETE", "Gravar", 200, R"({"result":["cancelGravar"]})"},
      {"POST", "%22Gravar%22", 200, R"({"result":["Gravar"]})"},
      {"PUT", "'Gravar'", 201, R"({"result":["Gravar"]})"},
      {"DELETE", "%27gravar%27", 200, R"({"result":["Gravar"]})"},
      {"GET", "%22updateGravar%22", 200, R"({"result":["updateGravar"]})"},
      {"POST", "eco", 500, R"({"error":"Método \"updateeco\" não encontrado na classe \"TTesteMetodos\"."})"},
  };
  for (const auto& c : cases) {
    auto reply = client->call(c.verb, kBase + std::string(c.method));
    EXPECT_EQ(reply.status, c.status) << c.verb << " " << c.method;
    EXPECT_EQ(body(reply), Json::parse(c.answer)) << c.verb << " " << c.method;
  }
}

// Decoding once turns %2541 into "%41"; a second pass would make it "A". %2F becomes a slash
// inside the argument and does not split the path. A declared text stays text even when it looks
// like a number, only the word null is a null, and $10 is hexadecimal, so soma answers 16 + 1 =
// 17.
TEST_F(RestDispatcherNet, PathArgumentsAreDecodedOnceAndConvertedByType) {
  auto client = loggedIn();
  struct Case {
    const char* path;
    const char* result;
  } cases[] = {
      {"eco/15%2F03%2F2024", R"(["15/03/2024"])"},
      {"eco/%2541", R"(["%41"])"},
      {"eco/Jo%C3%A3o%20da%20Silva", R"(["João da Silva"])"},
      {"eco/", R"([""])"},  // a trailing empty segment with a parameter left is an empty text
      {"eco/123", R"(["123"])"},
      {"nulo/null", R"([true])"},
      {"nulo/nulo", R"([false])"},
      {"soma/2/-5", R"([-3])"},
      {"soma/$10/1", R"([17])"},
      {"inverte/TRUE", R"([false])"},
      {"inverte/false", R"([true])"},
      {"misto/7//%7B%22a%22%3A%5B1%2C2%5D%7D", R"([{"id":7,"data":"","obj":{"a":[1,2]}}])"},
      {"lista/%5B1%2C2%2C3%5D", R"([3])"},
      {"objeto/null", R"([null])"},
      {"nada/", R"([])"},  // a trailing slash with no parameter left is ignored
  };
  for (const auto& c : cases) {
    auto reply = client->get(c.path);
    EXPECT_EQ(reply.status, 200) << c.path << " " << reply.body;
    EXPECT_EQ(body(reply)["result"], Json::parse(c.result)) << c.path;
  }
}

// Path arguments come first and the body supplies the rest. An object with "_parameters" gives one
// argument per element: misto/7 with ["x",{"c":null}] takes id from the path, data and obj from
// the list. Another body is one argument as a whole, and a text parameter takes JSON as its text.
// The names are quoted so that POST reaches them without the "update" prefix.
TEST_F(RestDispatcherNet, BodyFillsTheRemainingParameters) {
  auto client = loggedIn();
  struct Case {
    const char* path;
    const char* body;
    const char* result;
  } cases[] = {
      {"%22objeto%22", R"({"a":[1,2]})", R"([{"a":[1,2]}])"},
      {"%22objeto%22", R"({"_parameters":[{"b":"é"}]})", R"([{"b":"é"}])"},
      {"%22misto%22/7", R"({"_parameters":["x",{"c":null}]})", R"([{"id":7,"data":"x","obj":{"c":null}}])"},
      {"%22misto%22/7/y", R"({"d":1})", R"([{"id":7,"data":"y","obj":{"d":1}}])"},
      {"%22soma%22", R"({"_parameters":[1,"2"]})", R"([3])"},
      {"%22eco%22", R"(texto solto)", R"(["texto solto"])"},
      {"%22eco%22", R"({"a":1})", R"(["{\"a\":1}"])"},
      {"%22eco%22", R"({"_parameters":[{"n":"é"}]})", R"(["{\"n\":\"é\"}"])"},
      {"%22lista%22", R"([[],[]])", R"([2])"},
      {"%22nada%22", R"({"_parameters":[]})", R"([])"},
  };
  for (const auto& c : cases) {
    auto reply = client->call("POST", kBase + std::string(c.path), c.body);
    EXPECT_EQ(reply.status, 200) << c.path << " " << c.body << " " << reply.body;
    EXPECT_EQ(body(reply)["result"], Json::parse(c.result)) << c.path << " " << c.body;
  }
}

// One client makes all the calls, so each case also shows that the failure before it left the
// session usable. The integer cases sit at the 32-bit edge: 2147483648 is one above the largest
// value, and 4294967296 would become 0 if cut to 32 bits. Path and body arguments are counted
// together, so eco/a with a body of {} has two.
TEST_F(RestDispatcherNet, EveryFailureIsAnErrorAnswerAndTheServerGoesOn) {
  auto client = loggedIn();
  struct Case {
    const char* verb;
    const char* path;
    const char* body;
    const char* error;
  } cases[] = {
      {"GET", "soma/um/2", "", R"(Valor inválido para o parâmetro "a" do método "soma": esperado um número inteiro.)"},
      {"GET", "soma/1/2147483648", "",
       R"(Valor inválido para o parâmetro "b" do método "soma": esperado um número inteiro.)"},
      {"GET", "soma/1/", "", R"(Valor inválido para o parâmetro "b" do método "soma": esperado um número inteiro.)"},
      {"POST", "%22soma%22", R"({"_parameters":[1,2.5]})",
       R"(Valor inválido para o parâmetro "b" do método "soma": esperado um número inteiro.)"},
      {"POST", "%22soma%22", R"({"_parameters":[4294967296,1]})",
       R"(Valor inválido para o parâmetro "a" do método "soma": esperado um número inteiro.)"},
      {"GET", "inverte/talvez", "",
       R"(Valor inválido para o parâmetro "valor" do método "inverte": esperado true ou false.)"},
      {"GET", "objeto/%5B1%5D", "",
       R"(Valor inválido para o parâmetro "obj" do método "objeto": esperado um objeto JSON.)"},
      {"GET", "lista/%7B%7D", "",
       R"(Valor inválido para o parâmetro "itens" do método "lista": esperado uma lista JSON.)"},
      {"POST", "%22objeto%22", "não é json",
       R"(Valor inválido para o parâmetro "obj" do método "objeto": esperado um objeto JSON.)"},
      {"GET", "eco/%FF", "", R"(Valor inválido para o parâmetro "texto" do método "eco": esperado um texto em UTF-8.)"},
      {"GET", "eco/a/b", "", R"(Parâmetros em excesso na chamada do método "eco": esperados 1, recebidos 2.)"},
      {"POST", "%22eco%22/a", "{}", R"(Parâmetros em excesso na chamada do método "eco": esperados 1, recebidos 2.)"},
      {"GET", "soma/1", "", R"(Parâmetros insuficientes na chamada do método "soma": esperados 2, recebidos 1.)"},
      {"GET", "inexistente", "", R"(Método "inexistente" não encontrado na classe "TTesteMetodos".)"},
      {"GET", "falha", "", "Falhou de propósito."},
      {"PATCH", "eco/a", "x", R"(Método HTTP "PATCH" não suportado.)"},
  };
  for (const auto& c : cases) {
    auto reply = client->call(c.verb, kBase + std::string(c.path), c.body);
    EXPECT_EQ(reply.status, 500) << c.path;
    EXPECT_EQ(reply.header("Content-Type"), "application/json");
    EXPECT_EQ(body(reply), Json({{"error", c.error}})) << c.path;
  }
  // A name not found is quoted by its first 64 characters only.
  const std::string longName = "ç" + std::string(7899, 'm');
  auto unknown = client->call("GET", kBase + std::string("%C3%A7") + std::string(7899, 'm'));
  // The cut counts characters, not bytes: "ç" takes two bytes in UTF-8, so 64 characters are 2 +
  // 63 = 65 bytes.
  EXPECT_EQ(body(unknown)["error"],
            "Método \"" + longName.substr(0, 65) + "…\" não encontrado na classe \"TTesteMetodos\".");
  unknown = client->call("GET", "/datasnap/rest/" + std::string(300, 'C') + "/eco/a");
  EXPECT_EQ(body(unknown)["error"], "Classe \"" + std::string(64, 'C') + "…\" não encontrada.");
  // An unknown class, a path without a method and a path outside "rest" all reach the dispatcher:
  // the handler would have answered 404 otherwise.
  for (const char* path :
       {"/datasnap/rest/TOutra/eco/a", "/datasnap/rest/TTesteMetodos", "/datasnap/x/TTesteMetodos/eco"}) {
    auto reply = client->call("GET", path);
    EXPECT_EQ(reply.status, 500) << path;
    EXPECT_TRUE(body(reply).contains("error")) << path;
  }
  // A body nested deeper than any model object is refused, not parsed.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto reply = client->call("POST", kBase + std::string("%22lista%22"), deep);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(
      body(reply)["error"],
      R"(Valor inválido para o parâmetro "itens" do método "lista": lista JSON aninhada demais: mais de 256 níveis.)");
  // A list past the number of values is JSON all the same: the answer says
  // what is wrong with it.
  std::string longa = "[";
  for (int i = 0; i < 1'000'000; ++i) longa += "0,";
  // The last comma becomes the closing bracket. The list holds 1000000 zeros and counts as a value
  // itself, which makes 1000001, one past the limit.
  longa.back() = ']';
  reply = client->call("POST", kBase + std::string("%22lista%22"), longa);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(
      body(reply)["error"],
      R"(Valor inválido para o parâmetro "itens" do método "lista": lista JSON longa demais: mais de 1000000 valores.)");
  // The argument is a text that is read as JSON in its turn, so the depth limit applies there too.
  // Its 300 brackets are never closed, yet the answer names the depth: the limit is passed at the
  // 257th, before the text ends.
  reply = client->call("POST", kBase + std::string("%22objeto%22"),
                       R"({"_parameters":[")" + std::string(300, '[') + R"("]})");
  EXPECT_EQ(
      body(reply)["error"],
      R"(Valor inválido para o parâmetro "obj" do método "objeto": objeto JSON aninhado demais: mais de 256 níveis.)");

  EXPECT_EQ(client->get("eco/ainda").body, R"({"result":["ainda"]})");
}

TEST_F(RestDispatcherNet, SessionsAreCreatedEchoedAndExpire) {
  SessionClient client(server_.port());
  auto first = client.get("eco/a");
  ASSERT_EQ(first.status, 200);
  // 60000 ms is the idle time of a session without a login.
  EXPECT_EQ(first.header("Pragma"), "dssession=" + client.session + ",dssessionexpires=60000");
  // Without a login a session lasts a minute idle.
  elapsedMs_ += 60 * 1000 + 1;
  EXPECT_EQ(client.get("eco/a").status, 403);
  // The 403 brought no new id, so the client still holds the expired one and would be refused
  // again, even on login.
  client.session.clear();
  ASSERT_EQ(client.get("login/maria").status, 200);
  std::string id = client.session;
  ASSERT_EQ(id.size(), 32u);
  client.get("eco/b");
  EXPECT_EQ(client.session, id);

  // Each call restarts the idle time.
  elapsedMs_ += 19 * 60 * 1000;
  EXPECT_EQ(client.get("eco/c").status, 200);
  // 38 minutes have now passed since the login, more than the 20 allowed; the session lives only
  // because the call at 19 minutes restarted its idle time.
  elapsedMs_ += 19 * 60 * 1000;
  EXPECT_EQ(client.get("eco/d").status, 200);
  EXPECT_EQ(client.session, id);

  elapsedMs_ += 20 * 60 * 1000 + 1;
  auto expired = client.get("eco/e");
  EXPECT_EQ(expired.status, 403);
  EXPECT_EQ(expired.body, R"({"SessionExpired":"Sess\u00e3o expirada ou inexistente."})");
  EXPECT_EQ(expired.header("Pragma"), "");

  // An id that was never given out is refused just like an expired one; only a call without any id
  // gets a new session.
  client.session = "NAOEXISTE";
  EXPECT_EQ(client.get("eco/f").status, 403);
  client.session.clear();
  EXPECT_EQ(client.get("eco/g").status, 200);
  EXPECT_NE(client.session, id);
}

// Calls without a session get one only where the client needs one to carry
// (the calls open before a login, the login among them); a flood of them
// leaves few sessions behind and never ends a logged-in one.
TEST_F(RestDispatcherNet, SessionlessCallsLeaveFewSessionsBehind) {
  auto maria = loggedIn();
  auto call = [this](const std::string& target) {
    plat::http::Request request;
    request.method = "GET";
    request.target = target;
    request.remoteAddress = "127.0.0.1";
    plat::http::Response response;
    dispatcher_->handle(request, response);
    return response;
  };
  // None of these is open without a login, so the refusal carries no session id.
  for (const char* target : {"quemSou", "naoExiste", "falha"}) {
    auto response = call(kBase + std::string(target));
    EXPECT_EQ(response.status, 500) << target;
    EXPECT_EQ(response.header("Pragma"), "") << target;
  }
  EXPECT_EQ(call("/datasnap/rest/TOutra/eco/a").header("Pragma"), "");
  // Only maria's session exists: the refused calls kept none.
  EXPECT_EQ(sessions_.size(), 1u);
  constexpr std::size_t kCalls = 12000;
  for (std::size_t i = 0; i < kCalls; ++i) ASSERT_EQ(call(kBase + std::string("eco/x")).status, 200);
  // Of the 12000 sessions, the 2000 least recently used gave way to keep 10000; maria's is counted
  // on top of those.
  EXPECT_EQ(sessions_.size(), plat::datasnap::SessionsWithoutLogin{}.most + 1);
  EXPECT_EQ(maria->get("quemSou").body, R"({"result":["maria"]})");
  // One millisecond over a minute ends every session without a login, while maria's has 20
  // minutes. size() ends expired sessions before it counts, which leaves one.
  elapsedMs_ += 60 * 1000 + 1;
  EXPECT_EQ(maria->get("quemSou").body, R"({"result":["maria"]})");
  EXPECT_EQ(sessions_.size(), 1u);
}

// A body-carrying call that gives no length is refused by the server (411);
// the answer is the usual error.
TEST_F(RestDispatcherNet, ABodyWithoutLengthGetsTheErrorAnswerWith411) {
  plat::http::Request request;
  request.method = "POST";
  request.target = kBase + std::string("%22eco%22");
  // The flag is set by hand, so this covers the form of the dispatcher's answer and not how the
  // server notices the missing length.
  request.lengthRequired = true;
  plat::http::Response response;
  dispatcher_->handle(request, response);
  EXPECT_EQ(response.status, 411);
  EXPECT_EQ(response.header("Content-Type"), "application/json");
  EXPECT_EQ(Json::parse(response.body),
            Json({{"error", "A requisição não informa o tamanho do corpo (Content-Length)."}}));
}

// HEAD answers what GET would, without the body.
TEST_F(RestDispatcherNet, HeadAnswersAsGetWithoutTheBody) {
  auto client = loggedIn();
  auto get = client->call("GET", kBase + std::string("eco/abc"));
  auto head = client->call("HEAD", kBase + std::string("eco/abc"));
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.header("Content-Type"), "application/json");
  // The length is that of the body GET sends, 18 bytes for {"result":["abc"]}, although HEAD sends
  // none.
  EXPECT_EQ(head.header("Content-Length"), get.header("Content-Length"));
  // Body bytes sent after a HEAD would be taken for the start of the next reply on a kept
  // connection, so a further call is made.
  EXPECT_EQ(client->get("quemSou").body, R"({"result":["maria"]})");
}

TEST_F(RestDispatcherNet, MethodsNeedALoginBoundToTheSession) {
  SessionClient anonymous(server_.port());
  auto refused = anonymous.get("quemSou");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(body(refused), Json({{"error", "Sessão não autenticada."}}));
  EXPECT_EQ(anonymous.get("eco/livre").status, 200);  // configured as open

  SessionClient maria(server_.port());
  // The list of open methods says "login", so the capitals show that it is matched in any case,
  // like the method itself.
  EXPECT_EQ(maria.call("GET", kBase + std::string("LOGIN/maria")).body, R"({"result":[true]})");
  EXPECT_EQ(maria.get("quemSou").body, R"({"result":["maria"]})");
  // Another session, and the same client without its session, are not logged in.
  EXPECT_EQ(anonymous.get("quemSou").status, 500);
  // The login belongs to the session, not to the connection: the same client is a stranger once it
  // stops sending the id.
  maria.session.clear();
  EXPECT_EQ(maria.get("quemSou").status, 500);
}

TEST_F(RestDispatcherNet, SessionChecksCanBeTurnedOff) {
  restartWithoutSessionChecks();
  SessionClient client(server_.port());
  // The method runs without a login, finds no user in the session and answers null.
  EXPECT_EQ(client.get("quemSou").body, R"({"result":[null]})");
  client.session = "NAOEXISTE";
  auto reply = client.get("quemSou");
  EXPECT_EQ(reply.status, 200);
  // With checks off an unknown id is not refused; the reply carries a new one in its place.
  EXPECT_NE(client.session, "NAOEXISTE");
}

TEST_F(RestDispatcherNet, NonAsciiIsWrittenAsEscapes) {
  auto client = loggedIn();
  auto reply = client->get("acentos");
  // The emoji lies beyond U+FFFF, so it is written as a surrogate pair of two escapes.
  EXPECT_EQ(reply.body, R"({"result":["A\u00e7\u00e3o \u20ac \ud83d\ude00"]})");
  EXPECT_EQ(body(reply)["result"][0], "Ação € 😀");
}

// Each client logs in under its own name and adds its own numbers, so an answer or a session that
// reached the wrong client shows up as a wrong text. Per client that is one login, 40 sums and one
// quemSou, 42 calls in all.
TEST_F(RestDispatcherNet, ThirtyTwoKeepAliveClientsCallAtOnce) {
  constexpr int kClients = 32;
  constexpr int kCalls = 40;
  std::atomic<int> wrong{0};
  std::atomic<long> connections{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients; ++t) {
    threads.emplace_back([&, t] {
      // An exception leaving a thread would terminate the whole test program, so it is counted as
      // a wrong answer instead.
      try {
        SessionClient client(server_.port());
        if (client.get("login/u" + std::to_string(t)).status != 200) ++wrong;
        for (int i = 0; i < kCalls; ++i) {
          auto r = client.get("soma/" + std::to_string(t) + "/" + std::to_string(i));
          if (r.body != "{\"result\":[" + std::to_string(t + i) + "]}") ++wrong;
        }
        if (client.get("quemSou").body != "{\"result\":[\"u" + std::to_string(t) + "\"]}") ++wrong;
        connections += client.http.connectionsOpened();
      } catch (const std::exception&) {
        ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  // One connection per client means that all 42 calls of each went over the same one.
  EXPECT_EQ(connections, kClients);
  // Calls that send their id reuse the session, so the 32 logins leave 32 sessions.
  EXPECT_EQ(sessions_.size(), size_t(kClients));
}

// A body of a hundred thousand keys to a method open without login is
// refused before it is read, in the protocol's form, and the server goes on
// answering others; a logged-in caller of a method taking JSON may send it.
TEST_F(RestDispatcherNet, ABigBodyBeforeLoginIsRefusedAtOnceAndOthersAreServed) {
  // The body comes to 1088891 bytes.
  std::string big = "{";
  for (int i = 0; i < 100000; ++i) big += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
  big += "}";

  SessionClient anonymous(server_.port());
  std::string refused;
  // The sender runs in its own thread so that another client can call in the meantime. It writes
  // refused, which is read only after the join.
  std::thread sender([&] { refused = anonymous.call("POST", std::string(kBase) + "%22eco%22", big).body; });
  SessionClient other(server_.port());
  EXPECT_EQ(other.get("eco/oi").body, R"({"result":["oi"]})");
  sender.join();
  // body() takes a Reply, so the text is wrapped in one; its status of 0 is only a filler.
  EXPECT_EQ(body(Reply{0, {}, refused}),
            (Json{{"error", "O corpo da requisição excede o limite aceito por esta chamada."}}));

  auto client = loggedIn();
  auto reply = client->call("POST", std::string(kBase) + "%22objeto%22", big);
  EXPECT_EQ(reply.status, 200);
  // Read back with the server's own reader: the library's ordered parser
  // would take minutes over these keys.
  const auto answer = (*readJson(reply.body))["result"][0];
  // All keys came back, and the first and last of them show that their order was kept.
  ASSERT_EQ(answer.size(), 100000u);
  EXPECT_EQ(answer.begin().key(), "k0");
  EXPECT_EQ((--answer.end()).key(), "k99999");
  // Integers only: no body worth the name, even logged in.
  EXPECT_EQ(client->call("POST", std::string(kBase) + "%22soma%22/1/2", std::string(70000, ' ')).status, 500);
}

}  // namespace
