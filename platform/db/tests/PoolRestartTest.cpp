// A database restart under a live pool: a cluster of this test's own, stopped
// the hard way and started again on the same port.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/db/DatabaseError.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/testing/TempDir.h"

using namespace plat::db;

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  const int status = ::pclose(p);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(command + " failed:\n" + out);
  return out;
}

std::string value(const std::string& out, const std::string& key) {
  const auto pos = out.find(key + "=");
  if (pos == std::string::npos) return {};
  const auto end = out.find('\n', pos);
  return out.substr(pos + key.size() + 1, end - pos - key.size() - 1);
}

class OwnCluster {
 public:
  OwnCluster() {
    script_ = plat::testdb::pgLocalScript();
    dir_ = "/tmp/" + plat::testdb::uniqueDatabaseName("vpg");
    const auto out = run(script_ + " start --test --dir " + dir_ + " --secrets " + secrets_.string());
    settings_.host = value(out, "host");
    settings_.port = value(out, "port");
    settings_.user = value(out, "role");
    settings_.database = "postgres";
    std::ifstream in(secrets_);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("postgres_password=", 0) == 0) settings_.password = line.substr(18);
    }
  }
  ~OwnCluster() {
    try {
      run(script_ + " stop --mode immediate --dir " + dir_);
    } catch (...) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void stopHard() { run(script_ + " stop --mode immediate --dir " + dir_); }
  void start() { run(script_ + " start --test --port " + settings_.port + " --dir " + dir_ + " --secrets " + secrets_.string()); }
  const ConnectionSettings& settings() const { return settings_; }

 private:
  std::string script_, dir_;
  vorn_test::TempDir secretsDir_{"vsec"};
  const std::filesystem::path secrets_ = secretsDir_.path() / "secrets.conf";
  ConnectionSettings settings_;
};

}  // namespace

TEST(PoolRestartDb, TheNextCallAfterARestartSucceedsOnANewConnection) {
  OwnCluster cluster;
  auto pool = Pool::create(cluster.settings());
  int before = 0;
  {
    auto c = pool->acquire();
    before = c->exec("SELECT pg_backend_pid() AS p")[0]["p"].asInt();
    auto held = pool->acquire();  // a second idle connection, also killed
    held->exec("SELECT 1");
  }
  EXPECT_EQ(pool->idleCount(), 2u);

  cluster.stopHard();
  EXPECT_THROW(pool->acquire(), DatabaseError);  // down: the call fails, the pool stays
  cluster.start();

  auto c = pool->acquire();
  const int after = c->exec("SELECT pg_backend_pid() AS p")[0]["p"].asInt();
  EXPECT_NE(after, before);
  EXPECT_EQ(pool->idleCount(), 0u);
}
