#pragma once
// Client sessions of the REST interface. A client gets a session from the
// calls it makes before and for its login; it sends the id back in the
// Pragma header and the session lives until it stays idle for longer than its
// idle timeout, the server ends all sessions, or its user is deleted or given
// a new password (SessionManager::endUser). A login method binds the logged-in user to the session; every
// later call of that session reads it.
//
// Thread-safe: calls of one session may run at the same time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace plat::datasnap {

struct SessionUser {
  int64_t id = 0;
  std::string login;
};

class SessionManager;

class Session {
 public:
  // A session of one call that no client holds yet; SessionManager::keep
  // gives it its id.
  Session() = default;
  explicit Session(std::string id) : id_(std::move(id)) {}
  // Empty until the session is kept.
  const std::string& id() const { return id_; }

  // The user a login bound to this session; empty before a login.
  std::optional<SessionUser> user() const;
  bool authenticated() const;
  void setUser(SessionUser user);
  void clearUser();

 private:
  friend class SessionManager;
  std::string id_;
  mutable std::mutex mutex_;
  std::optional<SessionUser> user_;
};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// Sessions that no login holds cost the server memory on behalf of anyone who
// can reach the port: they live briefly and only so many are kept, the
// oldest (least recently used) giving way first. A logged-in session is never
// dropped to make room.
struct SessionsWithoutLogin {
  std::chrono::milliseconds idleTimeout = std::chrono::minutes(1);
  std::size_t most = 10000;
};

class SessionManager {
 public:
  // idleTimeout: how long a logged-in session may go without a call. clock:
  // the time source (tests pass one they can move); empty means the steady
  // clock.
  explicit SessionManager(std::chrono::milliseconds idleTimeout = std::chrono::minutes(20), SteadyClock clock = {},
                          SessionsWithoutLogin withoutLogin = {});

  // A new session with an unguessable id.
  std::shared_ptr<Session> create();
  // Keeps a session made for one call (see Session()), giving it an id.
  void keep(const std::shared_ptr<Session>& session);
  // The live session with that id, its idle time restarted; null when the id
  // is unknown or the session expired (an expired session is ended here).
  std::shared_ptr<Session> find(const std::string& id);
  // Ends every session logged in as the user, except `spare` (when it is
  // that user's): a deleted user, or one whose password was changed, keeps
  // no session. An ended session is logged out at once, so a call of it
  // still under way finds no user from here on. Answers how many ended.
  std::size_t endUser(int64_t userId, const Session* spare = nullptr);
  // Ends every session (shut-down).
  void endAll();
  // Live sessions, expired ones ended first.
  std::size_t size();
  // How long this session may stay idle (shorter without a login).
  std::chrono::milliseconds idleTimeout(const Session& session) const;
  std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }

 private:
  struct Entry {
    std::shared_ptr<Session> session;
    std::chrono::steady_clock::time_point lastUse;
    // Place among the sessions without a login (when listed there).
    std::list<std::string>::iterator place;
    bool listed = false;
  };
  using Map = std::unordered_map<std::string, Entry>;
  void sweepLocked(std::chrono::steady_clock::time_point now);
  bool expired(const Entry& entry, std::chrono::steady_clock::time_point now) const;
  // Puts a session without a login last in the list (or takes a logged-in
  // one off it), then makes room.
  void placeLocked(Map::iterator it, std::chrono::steady_clock::time_point now);
  void eraseLocked(Map::iterator it);

  const std::chrono::milliseconds idleTimeout_;
  const SteadyClock clock_;
  const SessionsWithoutLogin withoutLogin_;
  std::mutex mutex_;
  Map sessions_;
  // Sessions without a login, least recently used first. A session that
  // logged in since its last call may still be listed; it leaves the list
  // when reached, and is never ended for room.
  std::list<std::string> anonymous_;
  std::chrono::steady_clock::time_point lastSweep_{};
};

}  // namespace plat::datasnap
