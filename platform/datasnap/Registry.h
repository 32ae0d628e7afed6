#pragma once
// The server-method classes the REST interface exposes, with their methods'
// declared parameters. The dispatcher finds a method by class and name,
// converts the request's arguments to the declared types and calls it.
//
// A registry is filled once before the server starts and only read afterwards,
// so it needs no lock; methods run on connection threads, several at once,
// and must keep no state of their own. Several libraries may fill one class
// (extendClass) until the registry is sealed, which the server does before it
// serves its first request.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace plat::http {
struct Request;
}

namespace plat::datasnap {

class Session;
class SessionManager;

enum class ParamType { Integer, Boolean, Text, JsonObject, JsonArray };

struct Param {
  std::string name;
  ParamType type;
};

class Call;
// A function answers one JSON value (null included); a procedure answers
// nothing. An exception leaving either becomes the error answer.
using FunctionBody = std::function<nlohmann::ordered_json(Call&)>;
using ProcedureBody = std::function<void(Call&)>;

struct Method {
  std::string name;  // as declared; calls match it without regard to case
  std::vector<Param> params;
  bool procedure = false;
  FunctionBody function;
  ProcedureBody body;
};

class ServerClass {
 public:
  explicit ServerClass(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  // Declare a method. Throws plat::Exception when the class already has a
  // method of that name in any case of letters.
  ServerClass& function(std::string name, std::vector<Param> params, FunctionBody body);
  ServerClass& procedure(std::string name, std::vector<Param> params, ProcedureBody body);

  // The method of that name (without regard to case); null when none.
  const Method* find(std::string_view name) const;
  // In declaration order.
  const std::vector<std::unique_ptr<Method>>& methods() const { return methods_; }

 private:
  ServerClass& add(std::unique_ptr<Method> method);
  std::string name_;
  std::vector<std::unique_ptr<Method>> methods_;
  std::map<std::string, const Method*> byLowerName_;
};

class Registry {
 public:
  // Throws plat::Exception when a class of that name exists or the registry
  // is sealed. The reference stays valid for the registry's life.
  ServerClass& addClass(std::string name);
  // A class registered earlier, to declare more methods on it. Throws
  // plat::Exception when there is no such class or the registry is sealed.
  ServerClass& extendClass(std::string_view name);
  // Ends registration: from here on the registry is only read.
  void seal() { sealed_ = true; }
  bool sealed() const { return sealed_; }
  // Class names are matched exactly, as the client sends them.
  const ServerClass* findClass(std::string_view name) const;
  const std::vector<std::unique_ptr<ServerClass>>& classes() const { return classes_; }

 private:
  void refuseWhenSealed(std::string_view name) const;
  std::vector<std::unique_ptr<ServerClass>> classes_;
  bool sealed_ = false;
};

// One call of a method, as its body sees it: the arguments already converted
// to the declared types, the caller's session and request. Argument indexes
// follow the declaration.
class Call {
 public:
  // sessions: the store the session comes from (it must outlive the call);
  // null for a call made outside the server's sessions.
  Call(const Method& method, const std::vector<nlohmann::ordered_json>& args, Session& session,
       const http::Request& request, bool sessionChecks, SessionManager* sessions = nullptr)
      : method_(method),
        args_(args),
        session_(session),
        request_(request),
        sessionChecks_(sessionChecks),
        sessions_(sessions) {}

  // True when the client sent null (the path segment "null" or a JSON null).
  bool isNull(std::size_t index) const;
  // The accessors answer the declared type's empty value for a null argument
  // and throw plat::Exception when the index is out of range or the parameter
  // was declared with another type.
  int32_t integer(std::size_t index) const;
  bool boolean(std::size_t index) const;
  const std::string& text(std::size_t index) const;
  const nlohmann::ordered_json& json(std::size_t index) const;  // JSON object or array parameters

  Session& session() const { return session_; }
  // False when the server was set up not to check sessions (a client that
  // cannot keep them): there is then no logged-in user to act for.
  bool sessionChecks() const { return sessionChecks_; }
  const http::Request& request() const { return request_; }
  const Method& method() const { return method_; }
  // The answer goes without the session header: a failed login hands the
  // client no session id it could take for a login.
  void withholdSession() { sessionWithheld_ = true; }
  bool sessionWithheld() const { return sessionWithheld_; }
  // Ends the user's sessions (SessionManager::endUser), this call's own
  // among them unless sparingThisOne; nothing without a session store.
  void endSessionsOfUser(int64_t userId, bool sparingThisOne) const;

 private:
  const nlohmann::ordered_json& arg(std::size_t index, ParamType type) const;
  const Method& method_;
  const std::vector<nlohmann::ordered_json>& args_;
  Session& session_;
  const http::Request& request_;
  bool sessionChecks_;
  SessionManager* sessions_;
  bool sessionWithheld_ = false;
};

}  // namespace plat::datasnap
