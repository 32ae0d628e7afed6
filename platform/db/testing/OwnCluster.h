#pragma once
// For tests that stop and start the database under a running program: a
// cluster of the test's own (scripts/pg-local.sh, under /tmp), never the
// fixture's, stopped and removed when the object goes.

#include <string>

#include "platform/db/ConnectionSettings.h"

namespace plat::testdb {

class OwnCluster {
 public:
  // Starts the cluster; throws std::runtime_error with the script's output
  // when it can't.
  OwnCluster();
  ~OwnCluster();
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  // The hard way (immediate mode): connections break as in a crash. Test
  // clusters run without synchronous commit, so the last commits before it
  // may be gone after the restart.
  void stopHard();
  // A shutdown (fast mode): sessions are ended at once, and what they
  // committed is kept.
  void stop();
  // Again, on the same port.
  void start();
  // Creates `database` here as a copy (schema and rows) of the database that
  // `source` reaches, e.g. the fixture's template. Throws as the constructor.
  void copyDatabase(const plat::db::ConnectionSettings& source, const std::string& database);
  // The maintenance database "postgres" with the cluster's server role.
  const plat::db::ConnectionSettings& settings() const { return settings_; }
  // The secrets file the script wrote (postgres_password).
  const std::string& secretsFile() const { return secrets_; }

 private:
  std::string script_, dir_, secretsDir_, secrets_;
  plat::db::ConnectionSettings settings_;
};

}  // namespace plat::testdb
