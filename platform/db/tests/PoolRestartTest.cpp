// A database restart under a live pool: a cluster of this test's own, stopped
// the hard way and started again on the same port.
#include <gtest/gtest.h>

#include "platform/db/DatabaseError.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/OwnCluster.h"

using namespace plat::db;

using plat::testdb::OwnCluster;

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
