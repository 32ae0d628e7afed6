/*
 * Keeps the server's sessions in a map by id and ends those left idle. Sessions without a login
 * also stand in a list ordered by last use, which placeLocked shortens from the front when it
 * passes its limit. The map and the list change together under the manager's mutex. Each session
 * guards its user with a mutex of its own, taken while the manager's is held and not the other way
 * round.
 */
#include "platform/datasnap/Session.h"

#include <sys/random.h>

#include <algorithm>

#include "platform/base/Exception.h"

namespace plat::datasnap {
namespace {

std::string randomId() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may be interrupted by a signal or give fewer bytes than asked, so the loop goes on
    // until all 16 are filled; they become 32 hex digits.
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw plat::Exception("Não foi possível gerar o identificador da sessão.");
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 15]);
  }
  return id;
}

}  // namespace

std::optional<SessionUser> Session::user() const {
  std::lock_guard lock(mutex_);
  return user_;
}

bool Session::authenticated() const {
  std::lock_guard lock(mutex_);
  return user_.has_value();
}

void Session::setUser(SessionUser user) {
  std::lock_guard lock(mutex_);
  user_ = std::move(user);
}

void Session::clearUser() {
  std::lock_guard lock(mutex_);
  user_.reset();
}

// The idle time without a login is capped at the general one: 30 minutes against 20 leave 20. A
// limit of 0 sessions acts as 1.
SessionManager::SessionManager(std::chrono::milliseconds idleTimeout, SteadyClock clock,
                               SessionsWithoutLogin withoutLogin)
    : idleTimeout_(idleTimeout),
      clock_(clock ? std::move(clock) : SteadyClock([] { return std::chrono::steady_clock::now(); })),
      withoutLogin_{std::min(withoutLogin.idleTimeout, idleTimeout), std::max<std::size_t>(withoutLogin.most, 1)} {}

std::chrono::milliseconds SessionManager::idleTimeout(const Session& session) const {
  return session.authenticated() ? idleTimeout_ : withoutLogin_.idleTimeout;
}

bool SessionManager::expired(const Entry& entry, std::chrono::steady_clock::time_point now) const {
  // A session idle for exactly the timeout is still alive. Callers read the clock before locking,
  // so now may lie before a lastUse set by another thread; the negative difference counts as not
  // expired.
  return now - entry.lastUse > idleTimeout(*entry.session);
}

std::shared_ptr<Session> SessionManager::create() {
  auto session = std::make_shared<Session>();
  keep(session);
  return session;
}

void SessionManager::keep(const std::shared_ptr<Session>& session) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  sweepLocked(now);
  for (;;) {
    auto id = randomId();
    if (sessions_.count(id)) continue;
    session->id_ = id;
    auto it = sessions_.emplace(id, Entry{session, now, {}, false}).first;
    placeLocked(it, now);
    return;
  }
}

std::shared_ptr<Session> SessionManager::find(const std::string& id) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  sweepLocked(now);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  // The sweep may have been skipped within the last minute, so the entry's own time is checked
  // here.
  if (expired(it->second, now)) {
    eraseLocked(it);
    return nullptr;
  }
  it->second.lastUse = now;
  auto session = it->second.session;
  placeLocked(it, now);
  return session;
}

void SessionManager::placeLocked(Map::iterator it, std::chrono::steady_clock::time_point now) {
  Entry& entry = it->second;
  if (entry.session->authenticated()) {
    if (entry.listed) anonymous_.erase(entry.place);
    entry.listed = false;
    return;
  }
  if (entry.listed) {
    anonymous_.splice(anonymous_.end(), anonymous_, entry.place);
  } else {
    entry.place = anonymous_.insert(anonymous_.end(), it->first);
    entry.listed = true;
  }
  // The least recently used go first: those past their time, then as many
  // as the limit asks.
  while (!anonymous_.empty()) {
    auto oldest = sessions_.find(anonymous_.front());
    // A login changes the session alone, so its id can still be listed; it leaves the list here
    // and the session lives on.
    if (oldest->second.session->authenticated()) {
      oldest->second.listed = false;
      anonymous_.pop_front();
      continue;
    }
    // With a limit of 2 and A, B listed, a new C makes 3: A is ended, then 2 <= 2 stops the loop
    // unless B has expired.
    if (anonymous_.size() <= withoutLogin_.most && !expired(oldest->second, now)) break;
    if (oldest == it) break;  // the one just used stays
    eraseLocked(oldest);
  }
}

void SessionManager::eraseLocked(Map::iterator it) {
  // The list goes first, since its iterator is stored in the map entry that the next line
  // destroys.
  if (it->second.listed) anonymous_.erase(it->second.place);
  sessions_.erase(it);
}

std::size_t SessionManager::endUser(int64_t userId, const Session* spare) {
  std::lock_guard lock(mutex_);
  std::size_t ended = 0;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    auto next = std::next(it);
    Session& session = *it->second.session;
    const auto user = session.user();
    if (&session != spare && user && user->id == userId) {
      // A call still running may hold this session, so its login is cleared as well as its entry
      // erased.
      session.clearUser();
      eraseLocked(it);
      ++ended;
    }
    it = next;
  }
  return ended;
}

void SessionManager::endAll() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
  anonymous_.clear();
}

std::size_t SessionManager::size() {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  // Resetting the time forces a sweep, so expired sessions are not counted.
  lastSweep_ = {};
  sweepLocked(now);
  return sessions_.size();
}

// Clients that never come back leave their sessions behind; a walk over the
// map at most once a minute ends them without costing every call (sessions
// without a login also go as newer ones are used).
void SessionManager::sweepLocked(std::chrono::steady_clock::time_point now) {
  if (lastSweep_ != std::chrono::steady_clock::time_point{} && now - lastSweep_ < std::chrono::minutes(1)) return;
  lastSweep_ = now;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    auto next = std::next(it);
    if (expired(it->second, now)) eraseLocked(it);
    it = next;
  }
}

}  // namespace plat::datasnap
