#pragma once
// Pooled connections of one connection definition. A caller takes a connection
// (acquire), uses it on its own thread and gives it back by destroying the
// handle; idle connections are reused. A connection that broke, or that the
// server closed while it lay idle (a restart of the database), is dropped and a
// new one opened, so the pool outlives a database restart. A connection given
// back inside a transaction is rolled back first.
//
// The pool keeps at most PoolLimits::maxOpen connections (lent and idle
// together): a caller that finds none free waits for one to come back, up to
// maxWait, and then fails instead of opening connections without bound. A
// thread that already holds a connection of the pool is never made to wait
// for a second one (it gets it even above the limit): it would otherwise wait
// on itself when every connection is lent to threads doing the same.
//
// Definitions are registered once at start-up under a name ("pg_qw") and stay
// until the process ends or undefine() closes them. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionSettings.h"

namespace plat::db {

class Pool;

struct PoolLimits {
  // The server's HTTP connection threads (40) each hold at most one connection
  // at a time, and the scheduler's runs a few more: a warm pool then never
  // closes a connection only to open another a moment later.
  static constexpr std::size_t kDefaultMaxOpen = 48;

  std::size_t maxOpen = kDefaultMaxOpen;  // lent + idle; at least 1
  std::size_t maxIdle = kDefaultMaxOpen;  // kept open when given back
  std::chrono::milliseconds maxWait{30000};
};

// A connection lent by a pool; gives it back when destroyed.
class PooledConnection {
 public:
  PooledConnection() = default;
  PooledConnection(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> connection);
  ~PooledConnection();
  PooledConnection(PooledConnection&& other) noexcept;
  PooledConnection& operator=(PooledConnection&& other) noexcept;

  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }
  explicit operator bool() const noexcept { return connection_ != nullptr; }
  void release();  // gives the connection back now

 private:
  std::shared_ptr<Pool> pool_;
  std::unique_ptr<Connection> connection_;
  std::thread::id holder_;
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  static std::shared_ptr<Pool> create(ConnectionSettings settings, PoolLimits limits = {});

  // An idle usable connection, a new one while below the limit, or the first
  // one given back within maxWait. Throws DatabaseError when the database
  // can't be reached or no connection came free in time; the pool stays
  // usable for later calls.
  PooledConnection acquire();

  // Closes the idle connections (lent ones close when given back).
  void closeIdle();
  std::size_t idleCount() const;
  // Connections open now, lent or idle.
  std::size_t openCount() const;
  // Connections opened since the pool was created (replacements included).
  std::size_t openedTotal() const;
  const PoolLimits& limits() const noexcept { return limits_; }
  const ConnectionSettings& settings() const noexcept { return settings_; }

  // Takes a connection back; called by PooledConnection.
  void giveBack(std::unique_ptr<Connection> connection, std::thread::id holder) noexcept;

  Pool(ConnectionSettings settings, PoolLimits limits);

 private:
  void forget(std::thread::id holder);

  ConnectionSettings settings_;
  PoolLimits limits_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  struct Idle {
    std::unique_ptr<Connection> connection;
    std::thread::id lastHolder;
  };
  std::vector<Idle> idle_;
  std::size_t open_ = 0;
  std::size_t openedTotal_ = 0;
  std::map<std::thread::id, std::size_t> holders_;  // connections lent, per thread
};

// The registry of named definitions.
void define(const std::string& name, ConnectionSettings settings, PoolLimits limits = {});
// The pool of a definition; throws plat::Exception when it is not defined.
std::shared_ptr<Pool> pool(const std::string& name);
bool isDefined(const std::string& name);
void undefine(const std::string& name);

}  // namespace plat::db
