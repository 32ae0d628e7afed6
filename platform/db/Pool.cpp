/*
 * Lends connections through acquire and takes them back through giveBack, which
 * PooledConnection::release calls. The idle list, the open count and the per-thread counts change
 * only under mutex_, while connecting, testing and closing run outside it. Callers that find no
 * place sleep on freed_, signalled when a connection returns, an opening fails or the idle ones
 * are closed. A registry with its own mutex maps names to shared pools, and each lent handle keeps
 * its pool alive even after the name is redefined or removed.
 */
#include "platform/db/Pool.h"

#include "platform/base/Exception.h"
#include "platform/db/DatabaseError.h"

namespace plat::db {

PooledConnection::PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)), holder_(std::this_thread::get_id()) {}

PooledConnection::~PooledConnection() { release(); }

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), connection_(std::move(other.connection_)), holder_(other.holder_) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    release();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
    holder_ = other.holder_;
  }
  return *this;
}

void PooledConnection::release() {
  // holder_ is the thread that acquired the connection, even if the handle has moved to another
  // thread since, so the count lowered is the one acquire raised.
  if (connection_ && pool_) pool_->giveBack(std::move(connection_), holder_);
  connection_.reset();
  pool_.reset();
}

Pool::Pool(ConnectionSettings settings, PoolLimits limits) : settings_(std::move(settings)), limits_(limits) {
  if (limits_.maxOpen == 0) limits_.maxOpen = 1;
  if (limits_.maxIdle > limits_.maxOpen) limits_.maxIdle = limits_.maxOpen;
}

// The pool must be owned by a shared_ptr, because acquire calls shared_from_this for each handle.
std::shared_ptr<Pool> Pool::create(ConnectionSettings settings, PoolLimits limits) {
  return std::make_shared<Pool>(std::move(settings), limits);
}

// Call with mutex_ held. The entry goes at zero because acquire takes its mere presence as leave
// to exceed maxOpen.
void Pool::forget(std::thread::id holder) {
  auto it = holders_.find(holder);
  if (it != holders_.end() && --it->second == 0) holders_.erase(it);
}

PooledConnection Pool::acquire() {
  const auto me = std::this_thread::get_id();
  const auto deadline = std::chrono::steady_clock::now() + limits_.maxWait;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!idle_.empty()) {
      // The connection this thread gave back last, if still idle: its
      // server process is the one this thread has just been talking to, so
      // the pair keeps to the same processors instead of waking cold ones.
      auto pick = idle_.end() - 1;
      for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->lastHolder == me) {
          pick = it;
          break;
        }
      }
      // With no entry of this thread, pick is still the last element, the connection returned most
      // recently.
      auto candidate = std::move(pick->connection);
      idle_.erase(pick);
      ++holders_[me];
      lock.unlock();
      if (candidate->looksUsable()) return PooledConnection(shared_from_this(), std::move(candidate));
      // Dropped outside the lock (closing may touch the network); its place
      // goes to the next try.
      candidate.reset();
      lock.lock();
      forget(me);
      // The lock stays held into the next pass, so no other thread can take the freed place first.
      --open_;
      continue;
    }
    if (open_ < limits_.maxOpen || holders_.count(me) != 0) {
      // The place is reserved before unlocking, so that other threads count it while this
      // connection is still being opened; a failure undoes the reservation and wakes one waiter.
      ++open_;
      ++openedTotal_;
      ++holders_[me];
      lock.unlock();
      try {
        return PooledConnection(shared_from_this(), std::make_unique<Connection>(settings_));
      } catch (...) {
        lock.lock();
        forget(me);
        --open_;
        freed_.notify_one();
        throw;
      }
    }
    // The deadline is fixed before the loop, so repeated wake-ups do not extend the wait. Even
    // after a timeout, a connection or place that came free at the last moment is still used.
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= limits_.maxOpen) {
      throw DatabaseError("Nenhuma conexão com o banco de dados ficou livre a tempo.", "53300");
    }
  }
}

void Pool::giveBack(std::unique_ptr<Connection> connection, std::thread::id holder) noexcept {
  if (!connection) return;
  if (connection->inTransaction()) connection->rollback();
  std::unique_ptr<Connection> closing;
  {
    std::lock_guard lock(mutex_);
    forget(holder);
    if (connection->isOpen() && idle_.size() < limits_.maxIdle) {
      idle_.push_back(Idle{std::move(connection), holder});
    } else {
      --open_;
      closing = std::move(connection);
    }
  }
  freed_.notify_one();
  // `closing`, if any, is closed here, outside the lock.
}

void Pool::closeIdle() {
  std::vector<Idle> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
    open_ -= closing.size();
  }
  // Several places may have come free at once, so every waiter gets to look again.
  freed_.notify_all();
}

std::size_t Pool::idleCount() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

std::size_t Pool::openCount() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::size_t Pool::openedTotal() const {
  std::lock_guard lock(mutex_);
  return openedTotal_;
}

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Pool>> pools;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void define(const std::string& name, ConnectionSettings settings, PoolLimits limits) {
  auto pool = Pool::create(std::move(settings), limits);
  // Declared outside the locked block so that closing the old pool's connections does not hold up
  // lookups of other names.
  std::shared_ptr<Pool> old;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.pools[name];
    old = std::move(slot);
    slot = std::move(pool);
  }
  if (old) old->closeIdle();
}

std::shared_ptr<Pool> pool(const std::string& name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.pools.find(name);
  if (it == r.pools.end()) {
    throw plat::Exception("A definição de conexão \"" + name + "\" não foi registrada.");
  }
  return it->second;
}

bool isDefined(const std::string& name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.pools.count(name) != 0;
}

void undefine(const std::string& name) {
  std::shared_ptr<Pool> old;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.pools.find(name);
    if (it == r.pools.end()) return;
    old = std::move(it->second);
    r.pools.erase(it);
  }
  old->closeIdle();
}

}  // namespace plat::db
