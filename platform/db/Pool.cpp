#include "platform/db/Pool.h"

#include <map>

#include "platform/base/Exception.h"

namespace plat::db {

PooledConnection::PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

PooledConnection::~PooledConnection() { release(); }

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::move(other.pool_)), connection_(std::move(other.connection_)) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    release();
    pool_ = std::move(other.pool_);
    connection_ = std::move(other.connection_);
  }
  return *this;
}

void PooledConnection::release() {
  if (connection_ && pool_) pool_->giveBack(std::move(connection_));
  connection_.reset();
  pool_.reset();
}

Pool::Pool(ConnectionSettings settings, std::size_t maxIdle) : settings_(std::move(settings)), maxIdle_(maxIdle) {}

std::shared_ptr<Pool> Pool::create(ConnectionSettings settings, std::size_t maxIdle) {
  return std::make_shared<Pool>(std::move(settings), maxIdle);
}

PooledConnection Pool::acquire() {
  for (;;) {
    std::unique_ptr<Connection> candidate;
    {
      std::lock_guard lock(mutex_);
      if (idle_.empty()) break;
      candidate = std::move(idle_.back());
      idle_.pop_back();
    }
    if (candidate->looksUsable()) return PooledConnection(shared_from_this(), std::move(candidate));
    // Dropped here, outside the lock: closing may touch the network.
  }
  return PooledConnection(shared_from_this(), std::make_unique<Connection>(settings_));
}

void Pool::giveBack(std::unique_ptr<Connection> connection) noexcept {
  if (!connection) return;
  if (connection->inTransaction()) connection->rollback();
  if (!connection->isOpen()) return;
  std::lock_guard lock(mutex_);
  if (idle_.size() < maxIdle_) idle_.push_back(std::move(connection));
  // else: closed when `connection` goes out of scope. It is destroyed while
  // the lock is held, which only costs a Terminate message on the socket.
}

void Pool::closeIdle() {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
  }
}

std::size_t Pool::idleCount() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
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

void define(const std::string& name, ConnectionSettings settings) {
  auto pool = Pool::create(std::move(settings));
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
