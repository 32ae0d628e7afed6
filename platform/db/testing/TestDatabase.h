#pragma once
// For database tests: the cluster that the test fixture started, and a
// database of the test's own, copied from the fixture's template database and
// dropped again when the test ends. Tests never share a database.

#include <string>

#include "platform/db/ConnectionSettings.h"

namespace plat::testdb {

// The fixture's cluster (VORN_TEST_PG: connection.conf and secrets.conf), with
// the maintenance database "postgres". Throws plat::Exception when the test
// runs without the fixture.
plat::db::ConnectionSettings clusterSettings();
std::string templateName();
// scripts/pg-local.sh, for tests that need a cluster of their own.
std::string pgLocalScript();

class TestDatabase {
 public:
  // A copy of the template database (the migrated schema with its rows).
  TestDatabase();
  // A copy of another database; "template0" gives an empty one.
  explicit TestDatabase(const std::string& fromTemplate);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& name() const noexcept { return name_; }
  // Settings that reach this database.
  plat::db::ConnectionSettings settings() const;

 private:
  std::string name_;
};

// A name no other test uses at the same time ("t_<pid>_<n>_<random>").
std::string uniqueDatabaseName(const std::string& prefix = "t");

}  // namespace plat::testdb
