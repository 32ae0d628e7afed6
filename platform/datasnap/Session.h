#pragma once
// Client sessions of the REST interface. A client without a session gets a
// new one; it sends the id back in the Pragma header and the session lives
// until it stays idle for longer than the idle timeout or the server ends all
// sessions. A login method binds the logged-in user to the session; every
// later call of that session reads it.
//
// Thread-safe: calls of one session may run at the same time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace plat::datasnap {

struct SessionUser {
  int64_t id = 0;
  std::string login;
};

class Session {
 public:
  explicit Session(std::string id) : id_(std::move(id)) {}
  const std::string& id() const { return id_; }

  // The user a login bound to this session; empty before a login.
  std::optional<SessionUser> user() const;
  bool authenticated() const { return user().has_value(); }
  void setUser(SessionUser user);
  void clearUser();

 private:
  const std::string id_;
  mutable std::mutex mutex_;
  std::optional<SessionUser> user_;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

class SessionManager {
 public:
  // idleTimeout: how long a session may go without a call. clock: the time
  // source (tests pass one they can move); empty means the steady clock.
  explicit SessionManager(std::chrono::milliseconds idleTimeout = std::chrono::minutes(20), SteadyClock clock = {});

  // A new session with an unguessable id (it stands for a login).
  std::shared_ptr<Session> create();
  // The live session with that id, its idle time restarted; null when the id
  // is unknown or the session expired (an expired session is ended here).
  std::shared_ptr<Session> find(const std::string& id);
  // Ends every session (shut-down).
  void endAll();
  // Live sessions, expired ones ended first.
  std::size_t size();
  std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }

 private:
  struct Entry {
    std::shared_ptr<Session> session;
    std::chrono::steady_clock::time_point lastUse;
  };
  void sweepLocked(std::chrono::steady_clock::time_point now);

  const std::chrono::milliseconds idleTimeout_;
  const SteadyClock clock_;
  std::mutex mutex_;
  std::map<std::string, Entry> sessions_;
  std::chrono::steady_clock::time_point lastSweep_{};
};

}  // namespace plat::datasnap
