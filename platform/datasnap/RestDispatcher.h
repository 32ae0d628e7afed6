#pragma once
// The REST dispatcher: answers every request under /datasnap by calling a
// method of the registry and writing its JSON answer (see PROTOCOL.md).
// Every failure becomes an error answer; nothing a client sends stops the
// server.

#include <string>
#include <vector>

#include "platform/http/HttpMessage.h"

namespace plat::datasnap {

class Registry;
class SessionManager;

struct DispatcherSettings {
  // Off for a client that cannot keep sessions: an unknown session id then
  // gets a new session instead of the expired answer, and no method needs a
  // login.
  bool sessionChecks = true;
  // The methods a session may call before a login, as "Class.method"
  // (methods compared without regard to case).
  std::vector<std::string> methodsWithoutLogin;
};

class RestDispatcher {
 public:
  // registry and sessions must outlive the dispatcher.
  RestDispatcher(const Registry& registry, SessionManager& sessions, DispatcherSettings settings);

  // True for the paths this dispatcher answers: those whose first segment
  // begins with "datasnap", in any case of letters.
  static bool accepts(const http::Request& request);

  // Thread-safe; never throws.
  void handle(const http::Request& request, http::Response& response) const;

 private:
  bool openWithoutLogin(const std::string& className, const std::string& methodName) const;

  const Registry& registry_;
  SessionManager& sessions_;
  DispatcherSettings settings_;
};

}  // namespace plat::datasnap
