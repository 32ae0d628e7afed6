#pragma once
// Pooled connections of one connection definition. A caller takes a connection
// (acquire), uses it on its own thread and gives it back by destroying the
// handle; idle connections are reused. A connection that broke, or that the
// server closed while it lay idle (a restart of the database), is dropped and a
// new one opened, so the pool outlives a database restart. A connection given
// back inside a transaction is rolled back first.
//
// Definitions are registered once at start-up under a name ("pg_qw") and stay
// until the process ends or undefine() closes them. Thread-safe.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/ConnectionSettings.h"

namespace plat::db {

class Pool;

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
};

class Pool : public std::enable_shared_from_this<Pool> {
 public:
  static constexpr std::size_t kDefaultMaxIdle = 8;

  static std::shared_ptr<Pool> create(ConnectionSettings settings, std::size_t maxIdle = kDefaultMaxIdle);

  // An idle usable connection or a new one. Throws DatabaseError when the
  // database can't be reached; the pool stays usable for later calls.
  PooledConnection acquire();

  // Closes the idle connections (lent ones close when given back).
  void closeIdle();
  std::size_t idleCount() const;
  const ConnectionSettings& settings() const noexcept { return settings_; }

  // Takes a connection back; called by PooledConnection.
  void giveBack(std::unique_ptr<Connection> connection) noexcept;

  explicit Pool(ConnectionSettings settings, std::size_t maxIdle);

 private:
  ConnectionSettings settings_;
  std::size_t maxIdle_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

// The registry of named definitions.
void define(const std::string& name, ConnectionSettings settings);
// The pool of a definition; throws plat::Exception when it is not defined.
std::shared_ptr<Pool> pool(const std::string& name);
bool isDefined(const std::string& name);
void undefine(const std::string& name);

}  // namespace plat::db
