#include "platform/datasnap/Session.h"

#include <sys/random.h>

#include "platform/base/Exception.h"

namespace plat::datasnap {
namespace {

std::string randomId() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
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

void Session::setUser(SessionUser user) {
  std::lock_guard lock(mutex_);
  user_ = std::move(user);
}

void Session::clearUser() {
  std::lock_guard lock(mutex_);
  user_.reset();
}

SessionManager::SessionManager(std::chrono::milliseconds idleTimeout, SteadyClock clock)
    : idleTimeout_(idleTimeout), clock_(clock ? std::move(clock) : SteadyClock([] { return std::chrono::steady_clock::now(); })) {}

std::shared_ptr<Session> SessionManager::create() {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  sweepLocked(now);
  for (;;) {
    auto id = randomId();
    if (sessions_.count(id)) continue;
    auto session = std::make_shared<Session>(id);
    sessions_.emplace(id, Entry{session, now});
    return session;
  }
}

std::shared_ptr<Session> SessionManager::find(const std::string& id) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  sweepLocked(now);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  if (now - it->second.lastUse > idleTimeout_) {
    sessions_.erase(it);
    return nullptr;
  }
  it->second.lastUse = now;
  return it->second.session;
}

void SessionManager::endAll() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
}

std::size_t SessionManager::size() {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  lastSweep_ = {};
  sweepLocked(now);
  return sessions_.size();
}

// Clients that never come back leave their sessions behind; a walk over the
// map at most once a minute ends them without costing every call.
void SessionManager::sweepLocked(std::chrono::steady_clock::time_point now) {
  if (lastSweep_ != std::chrono::steady_clock::time_point{} && now - lastSweep_ < std::chrono::minutes(1)) return;
  lastSweep_ = now;
  std::erase_if(sessions_, [&](const auto& item) { return now - item.second.lastUse > idleTimeout_; });
}

}  // namespace plat::datasnap
