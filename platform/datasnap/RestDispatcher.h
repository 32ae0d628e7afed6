#pragma once
// The REST dispatcher: answers every request under /datasnap by calling a
// method of the registry and writing its JSON answer (see PROTOCOL.md).
// Every failure becomes an error answer; nothing a client sends stops the
// server.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/datasnap/JsonReader.h"
#include "platform/http/HttpMessage.h"

namespace plat::datasnap {

class Registry;
class SessionManager;
struct Method;

struct DispatcherSettings {
  // Off for a client that cannot keep sessions: an unknown session id then
  // gets a new session instead of the expired answer, and no method needs a
  // login.
  bool sessionChecks = true;
  // The methods a session may call before a login, as "Class.method"
  // (methods compared without regard to case).
  std::vector<std::string> methodsWithoutLogin;
  // Bodies (see bodyLimit): a call that may carry JSON or text takes up to
  // largeBodyBytes, anything else up to smallBodyBytes.
  std::size_t smallBodyBytes = 64 * 1024;
  std::size_t largeBodyBytes = 32 * 1024 * 1024;
  // JSON bodies and JSON arguments past these are not read.
  JsonLimits json;
};

class RestDispatcher {
 public:
  // registry and sessions must outlive the dispatcher.
  RestDispatcher(const Registry& registry, SessionManager& sessions, DispatcherSettings settings);

  // True for the paths this dispatcher answers: those whose first segment
  // begins with "datasnap", in any case of letters.
  static bool accepts(const http::Request& request);

  // Thread-safe; never throws. A request whose body was refused
  // (bodyRefused) gets the error answer.
  void handle(const http::Request& request, http::Response& response) const;

  // The most body bytes the request may send, from its head alone: the large
  // limit for a method with a parameter other than integers and booleans,
  // called from a session allowed to call it (with session checks on: a
  // logged-in one); the small limit otherwise. Thread-safe; never throws.
  std::size_t bodyLimit(const http::Request& head) const;

  // Whether calls need a login (DispatcherSettings::sessionChecks).
  bool sessionChecks() const { return settings_.sessionChecks; }

 private:
  // The method a path names for the HTTP method; throws plat::Exception with
  // the error answer's text.
  const Method* find(const std::vector<std::string>& segments, const std::string& verb) const;
  bool openWithoutLogin(const std::string& className, const std::string& methodName) const;

  const Registry& registry_;
  SessionManager& sessions_;
  DispatcherSettings settings_;
};

}  // namespace plat::datasnap
