// One request to the REST dispatcher, as any client on the network may send
// it: the input is the request's head and body in HTTP's own layout
// ("VERB target", header lines, a blank line, the body). "$S" anywhere in the
// head stands for the id of a session that has logged in, so the fuzzer
// reaches what follows a login too. The methods are the dispatcher tests'
// sample of the kinds of parameters the server's classes declare.
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "platform/datasnap/JsonReader.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/datasnap/testing/SampleMethods.h"

namespace {

using namespace plat::datasnap;
using Json = nlohmann::ordered_json;
using P = ParamType;

struct Server {
  Registry registry;
  SessionManager sessions;
  std::unique_ptr<RestDispatcher> dispatcher;
  std::string loggedIn;

  Server() {
    // With an object: a POST's body reaches a parameter.
    plat::datasnap::test::addSampleMethods(registry.addClass("TTesteMetodos"))
        .function("updateGravar", {{"obj", P::JsonObject}}, [](Call& call) { return call.json(0); });
    registry.seal();
    DispatcherSettings settings;
    settings.methodsWithoutLogin = {"TTesteMetodos.login", "TTesteMetodos.eco"};
    settings.json.maxValues = 100000;
    dispatcher = std::make_unique<RestDispatcher>(registry, sessions, settings);

    plat::http::Request login;
    login.method = "GET";
    login.target = "/datasnap/rest/TTesteMetodos/login/maria";
    plat::http::Response answer;
    dispatcher->handle(login, answer);
    const auto pragma = answer.header("Pragma");
    auto start = pragma.find("dssession=");
    if (start == std::string::npos) std::abort();
    start += 10;
    loggedIn = pragma.substr(start, pragma.find(',', start) - start);
  }
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server server;
  const std::string input(vorn_fuzz::asText(data, size));
  const auto headEnd = input.find("\n\n");
  const std::string head = replaceAll(input.substr(0, headEnd), "$S", server.loggedIn);

  plat::http::Request request;
  request.body = headEnd == std::string::npos ? std::string() : input.substr(headEnd + 2);
  request.remoteAddress = "127.0.0.1";
  std::size_t lineStart = 0;
  bool first = true;
  while (lineStart <= head.size()) {
    auto lineEnd = head.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = head.size();
    const std::string line = head.substr(lineStart, lineEnd - lineStart);
    if (first) {
      const auto space = line.find(' ');
      request.method = line.substr(0, space);
      request.target = space == std::string::npos ? std::string() : line.substr(space + 1);
      first = false;
    } else {
      const auto colon = line.find(':');
      if (colon != std::string::npos) {
        auto value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        request.headers.emplace_back(line.substr(0, colon), value);
      }
    }
    lineStart = lineEnd + 1;
  }
  if (request.body.size() > server.dispatcher->bodyLimit(request)) request.body.clear(), request.bodyRefused = true;

  plat::http::Response response;
  server.dispatcher->handle(request, response);
  // Every answer is JSON the client can read.
  if (!response.body.empty() && !readJson(response.body)) std::abort();

  (void)readJson(request.body);
  return 0;
}
