#include "platform/datasnap/RestDispatcher.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <string_view>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/Utf8.h"
#include "platform/datasnap/JsonReader.h"
#include "platform/datasnap/JsonWriter.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestPath.h"
#include "platform/datasnap/Session.h"

namespace plat::datasnap {
namespace {

using Json = nlohmann::ordered_json;

const char* const kNotAuthenticated = "Sessão não autenticada.";
const char* const kSessionExpired = "Sessão expirada ou inexistente.";
const char* const kBodyTooLarge = "O corpo da requisição excede o limite aceito por esta chamada.";
const char* const kLengthRequired = "A requisição não informa o tamanho do corpo (Content-Length).";

// Non-ASCII characters leave as \uXXXX escapes: the client reads the answer
// without regard to its charset. A stray invalid byte in a text becomes
// U+FFFD instead of failing the whole answer.
std::string write(const Json& value) {
  std::string text;
  appendJson(text, value);
  return text;
}

void answer(http::Response& response, int status, const Json& body) {
  response.status = status;
  response.setHeader("Content-Type", "application/json");
  response.body = write(body);
}

void fail(http::Response& response, const std::string& message) {
  Json body = Json::object();
  body["error"] = message;
  answer(response, 500, body);
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// A name the caller sent and the server did not find, in quotes: at most its
// first 64 characters, so a long name does not make a long answer.
std::string sentInQuotes(const std::string& s) {
  constexpr std::size_t kShown = 64;
  std::size_t at = 0;
  for (std::size_t shown = 0; at < s.size() && shown < kShown; ++shown) {
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;  // the rest of a character
  }
  return at < s.size() ? "\"" + s.substr(0, at) + "…\"" : inQuotes(s);
}

[[noreturn]] void badValue(const Method& method, const Param& param, const std::string& why) {
  throw plat::Exception("Valor inválido para o parâmetro " + inQuotes(param.name) + " do método " +
                        inQuotes(method.name) + ": " + why + ".");
}

[[noreturn]] void badArgument(const Method& method, const Param& param, const char* expected) {
  throw plat::Exception("Valor inválido para o parâmetro " + inQuotes(param.name) + " do método " +
                        inQuotes(method.name) + ": esperado " + expected + ".");
}

// One argument, given as a JSON value (path segments arrive as JSON texts or
// null), converted to the parameter's declared type.
Json convert(const Json& value, const Method& method, const Param& param, const JsonLimits& limits) {
  if (value.is_null()) return nullptr;
  switch (param.type) {
    case ParamType::Integer: {
      std::optional<int64_t> n;
      if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())) n = int64_t(value.get<uint64_t>());
      } else if (value.is_number_integer()) {
        n = value.get<int64_t>();
      } else if (value.is_string()) {
        n = plat::toInt64(value.get_ref<const std::string&>());
      }
      if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max()) {
        badArgument(method, param, "um número inteiro");
      }
      return static_cast<int32_t>(*n);
    }
    case ParamType::Boolean: {
      if (value.is_boolean()) return value;
      if (value.is_string()) {
        auto s = asciiLower(value.get_ref<const std::string&>());
        if (s == "true") return true;
        if (s == "false") return false;
      }
      badArgument(method, param, "true ou false");
    }
    case ParamType::Text: {
      if (value.is_string()) {
        if (!plat::utf8::isValid(value.get_ref<const std::string&>())) badArgument(method, param, "um texto em UTF-8");
        return value;
      }
      return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    case ParamType::JsonObject:
    case ParamType::JsonArray: {
      bool object = param.type == ParamType::JsonObject;
      if (value.is_string()) {
        JsonFailure failure = JsonFailure::None;
        auto parsed = readJson(value.get_ref<const std::string&>(), limits, &failure);
        if (parsed && (object ? parsed->is_object() : parsed->is_array())) return std::move(*parsed);
        // JSON that only passes a limit is not "something else": say which.
        if (failure == JsonFailure::TooManyValues)
          badValue(method, param,
                   std::string(object ? "objeto JSON longo demais" : "lista JSON longa demais") + ": mais de " +
                       std::to_string(limits.maxValues) + " valores");
        if (failure == JsonFailure::TooDeep)
          badValue(method, param,
                   std::string(object ? "objeto JSON aninhado demais" : "lista JSON aninhada demais") + ": mais de " +
                       std::to_string(limits.maxDepth) + " níveis");
      } else if (object ? value.is_object() : value.is_array()) {
        return value;
      }
      badArgument(method, param, object ? "um objeto JSON" : "uma lista JSON");
    }
  }
  badArgument(method, param, "um valor");
}

// The arguments of the call: path segments first, then the body.
std::vector<Json> arguments(const Method& method, std::vector<std::string> segments, const std::string& body,
                            const JsonLimits& limits) {
  std::vector<Json> given;
  const std::size_t declared = method.params.size();
  // "/m/a/" ends with an empty segment: an empty text when a parameter is
  // left for it, a trailing slash to ignore otherwise.
  if (!segments.empty() && segments.back().empty() && segments.size() > declared) segments.pop_back();
  for (const auto& raw : segments) {
    std::string text = percentDecode(raw);
    if (text == "null") {
      given.emplace_back(nullptr);
    } else {
      given.emplace_back(std::move(text));
    }
  }

  if (body.find_first_not_of(" \t\r\n") != std::string::npos) {
    auto parsed = readJson(body, limits);
    if (parsed && parsed->is_object() && parsed->size() == 1 && parsed->contains("_parameters") &&
        (*parsed)["_parameters"].is_array()) {
      for (auto& item : (*parsed)["_parameters"]) given.push_back(std::move(item));
    } else if (parsed) {
      given.push_back(std::move(*parsed));
    } else {
      given.emplace_back(body);
    }
  }

  if (given.size() > declared) {
    throw plat::Exception("Parâmetros em excesso na chamada do método " + inQuotes(method.name) + ": esperados " +
                          std::to_string(declared) + ", recebidos " + std::to_string(given.size()) + ".");
  }
  if (given.size() < declared) {
    throw plat::Exception("Parâmetros insuficientes na chamada do método " + inQuotes(method.name) + ": esperados " +
                          std::to_string(declared) + ", recebidos " + std::to_string(given.size()) + ".");
  }
  std::vector<Json> args;
  args.reserve(declared);
  for (std::size_t i = 0; i < declared; ++i) args.push_back(convert(given[i], method, method.params[i], limits));
  return args;
}

// "name" or 'name': the method's own name, whatever the HTTP method.
bool unquote(std::string& name) {
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front()) {
    name = name.substr(1, name.size() - 2);
    return true;
  }
  return false;
}

}  // namespace

RestDispatcher::RestDispatcher(const Registry& registry, SessionManager& sessions, DispatcherSettings settings)
    : registry_(registry), sessions_(sessions), settings_(std::move(settings)) {}

bool RestDispatcher::accepts(const http::Request& request) {
  // Every request of the server asks this: the first segment alone is read.
  std::string_view path = request.target;
  path = path.substr(0, path.find_first_of("?#"));
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const std::string_view first = path.substr(0, path.find('/'));
  const std::string decoded = first.find('%') == std::string_view::npos ? std::string(first) : percentDecode(first);
  return decoded.size() >= 8 && sameAscii(std::string_view(decoded).substr(0, 8), "datasnap");
}

bool RestDispatcher::openWithoutLogin(const std::string& className, const std::string& methodName) const {
  for (const auto& entry : settings_.methodsWithoutLogin) {
    const std::string_view e = entry;
    auto dot = e.find('.');
    if (dot != std::string_view::npos && e.substr(0, dot) == className && sameAscii(e.substr(dot + 1), methodName)) {
      return true;
    }
  }
  return false;
}

const Method* RestDispatcher::find(const std::vector<std::string>& segments, const std::string& verb) const {
  if (segments.size() < 4 || asciiLower(percentDecode(segments[0])) != "datasnap" ||
      asciiLower(percentDecode(segments[1])) != "rest" || segments[2].empty() || segments[3].empty()) {
    throw plat::Exception("Caminho inválido: use /datasnap/rest/<classe>/<método>.");
  }
  std::string className = percentDecode(segments[2]);
  std::string methodName = percentDecode(segments[3]);

  std::string prefix;
  if (!unquote(methodName)) {
    if (verb == "GET") {
      prefix = "";
    } else if (verb == "POST") {
      prefix = "update";
    } else if (verb == "PUT") {
      prefix = "accept";
    } else if (verb == "DELETE") {
      prefix = "cancel";
    } else {
      throw plat::Exception("Método HTTP " + sentInQuotes(verb) + " não suportado.");
    }
  } else if (verb != "GET" && verb != "POST" && verb != "PUT" && verb != "DELETE") {
    throw plat::Exception("Método HTTP " + sentInQuotes(verb) + " não suportado.");
  }

  const ServerClass* serverClass = registry_.findClass(className);
  if (!serverClass) throw plat::Exception("Classe " + sentInQuotes(className) + " não encontrada.");
  const Method* method = serverClass->find(prefix + methodName);
  if (!method) {
    throw plat::Exception("Método " + sentInQuotes(prefix + methodName) + " não encontrado na classe " +
                          inQuotes(className) + ".");
  }
  return method;
}

std::size_t RestDispatcher::bodyLimit(const http::Request& head) const {
  try {
    // Before a login a session calls only the few open methods, none of
    // which takes a body worth the name.
    if (settings_.sessionChecks) {
      auto id = sessionIdFromPragma(head.headerValues("Pragma"));
      auto session = id.empty() ? nullptr : sessions_.find(id);
      if (!session || !session->authenticated()) return settings_.smallBodyBytes;
    }
    const Method* method = find(splitTarget(head.target), head.method);
    for (const auto& param : method->params) {
      if (param.type != ParamType::Integer && param.type != ParamType::Boolean) return settings_.largeBodyBytes;
    }
  } catch (const std::exception&) {
    // Answered with its error; no body needed for that.
  }
  return settings_.smallBodyBytes;
}

void RestDispatcher::handle(const http::Request& request, http::Response& response) const {
  if (request.lengthRequired) {
    // The server refuses it (411) whatever the method; this is its wording.
    fail(response, kLengthRequired);
    response.status = 411;
    return;
  }
  try {
    std::shared_ptr<Session> session;
    auto id = sessionIdFromPragma(request.headerValues("Pragma"));
    if (!id.empty()) {
      session = sessions_.find(id);
      if (!session && settings_.sessionChecks) {
        Json body = Json::object();
        body["SessionExpired"] = kSessionExpired;
        answer(response, 403, body);
        return;
      }
    }
    // A call without a session runs in one of its own, kept (and given to
    // the client) only where the client needs one to carry: the calls open
    // before a login, the login among them, or any call with session checks
    // off. Anything else would only fill the server's memory for whoever
    // calls.
    const bool fresh = !session;
    if (fresh) session = std::make_shared<Session>();
    bool keep = !settings_.sessionChecks;
    bool withheld = false;

    try {
      if (request.bodyRefused) throw plat::Exception(kBodyTooLarge);
      const auto segments = splitTarget(request.target);
      // HEAD answers as GET does; the server leaves the body out.
      const std::string verb = request.method == "HEAD" ? std::string("GET") : request.method;
      const Method* method = find(segments, verb);
      const std::string className = percentDecode(segments[2]);
      const bool open = openWithoutLogin(className, method->name);
      keep = keep || open;
      if (settings_.sessionChecks && !session->authenticated() && !open) {
        throw plat::Exception(kNotAuthenticated);
      }

      auto args = arguments(*method, std::vector<std::string>(segments.begin() + 4, segments.end()), request.body,
                            settings_.json);
      Call call(*method, args, *session, request, settings_.sessionChecks, &sessions_);
      // {"result":[value]} written around the value's own text: the same
      // bytes as the whole object dumped, without building it.
      std::string text = "{\"result\":[";
      try {
        if (method->procedure) {
          method->body(call);
        } else {
          appendJson(text, method->function(call));
        }
      } catch (...) {
        // A login refused with an error answer withholds the session too.
        withheld = call.sessionWithheld();
        throw;
      }
      text += "]}";
      response.status = verb == "PUT" ? 201 : 200;
      response.setHeader("Content-Type", "application/json");
      response.body = std::move(text);
      withheld = call.sessionWithheld();
    } catch (const std::exception& e) {
      fail(response, e.what());
    } catch (...) {
      fail(response, "Erro desconhecido.");
    }
    // A method that withholds the session (a failed login) leaves no new one
    // behind and names none in its answer.
    if (fresh && !withheld && (keep || session->authenticated())) sessions_.keep(session);
    if (!withheld && !session->id().empty()) {
      response.setHeader("Pragma", "dssession=" + session->id() +
                                       ",dssessionexpires=" + std::to_string(sessions_.idleTimeout(*session).count()));
    }
  } catch (const std::exception& e) {
    // Only the session store can get here (no random bytes, no memory).
    response = http::Response{};
    fail(response, e.what());
  }
}

}  // namespace plat::datasnap
