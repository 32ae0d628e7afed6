// A connection lost at the nth statement, through the test switch that cuts
// the connection's socket just before the statement goes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/DatabaseError.h"
#include "platform/db/Pool.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/files/IoFaults.h"

using namespace plat::db;
using plat::io::Op;

namespace {

class StatementFaultDb : public ::testing::Test {
 protected:
  StatementFaultDb() : db_("template0"), pool_(Pool::create(db_.settings())) {
    // The handle is a temporary, so the connection is back in the pool when this line ends.
    pool_->acquire()->exec("CREATE TABLE t (id INT PRIMARY KEY)");
  }

  std::vector<int> ids() {
    std::vector<int> r;
    for (const auto& row : pool_->acquire()->exec("SELECT id FROM t ORDER BY id")) r.push_back(row["id"].asInt());
    return r;
  }

  plat::testdb::TestDatabase db_;
  std::shared_ptr<Pool> pool_;
};

}  // namespace

TEST_F(StatementFaultDb, TheNthStatementLosesItsConnectionAndThePoolGivesANewOneToTheNext) {
  // Each id equals its place in the sequence, so cutting statement n must lose exactly id n.
  const std::vector<int> passos = {1, 2, 3, 4};
  auto sequencia = [&](std::vector<std::string>& falhas) {
    for (int id : passos) {
      try {
        // Borrowed anew for each id and inside the try, so a broken connection goes back before
        // the next id asks for one.
        auto c = pool_->acquire();
        c->exec("INSERT INTO t (id) VALUES ($1)", {id});
      } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.connectionBroken()) << e.what();
        falhas.push_back(std::to_string(id) + ":" + e.sqlState());
      }
    }
  };
  {
    plat::io::CountScope contagem;
    std::vector<std::string> falhas;
    sequencia(falhas);
    // Only the inserts may count as statements here; an extra one would shift n away from the id
    // it stands for.
    ASSERT_EQ(contagem.count(Op::Statement), passos.size());
    EXPECT_TRUE(falhas.empty());
  }
  for (std::size_t n = 1; n <= passos.size(); ++n) {
    // Clears the previous round's rows, whose keys would collide with the same ids.
    pool_->acquire()->exec("DELETE FROM t");
    // Read after the delete, so a connection opened for that is already included.
    const std::size_t abertas = pool_->openedTotal();
    std::vector<std::string> falhas;
    {
      // The scope closes before the table is read back, so the fault covers the sequence alone.
      plat::io::FaultScope falha(Op::Statement, n, 0);
      sequencia(falhas);
      EXPECT_TRUE(falha.fired());
    }
    // For n = 2 the list is exactly "2:08006", a connection failure; ids 3 and 4 must succeed.
    EXPECT_EQ(falhas, std::vector<std::string>{std::to_string(n) + ":08006"});
    std::vector<int> esperados;
    for (int id : passos)
      if (id != static_cast<int>(n)) esperados.push_back(id);
    // Must come before the count below: when n is 4 no insert follows the cut, and it is this read
    // that makes the pool open the replacement.
    EXPECT_EQ(ids(), esperados) << n;
    // The cut connection was dropped, not lent again.
    EXPECT_EQ(pool_->openedTotal(), abertas + 1) << n;
  }
}

TEST_F(StatementFaultDb, ATransactionCutAnywhereLeavesNothingOfItself) {
  auto transacao = [&] {
    auto c = pool_->acquire();
    Transaction tx(*c);
    c->exec("INSERT INTO t (id) VALUES (1)");
    c->exec("INSERT INTO t (id) VALUES (2)");
    tx.commit();
  };
  uint64_t comandos = 0;
  {
    plat::io::CountScope contagem;
    transacao();
    comandos = contagem.count(Op::Statement);
  }
  ASSERT_EQ(comandos, 4u);  // begin, two inserts, commit
  for (uint64_t n = 1; n <= comandos; ++n) {
    pool_->acquire()->exec("DELETE FROM t");
    {
      // With n = 1 the begin is cut, with n = 4 the commit, before it reaches the server.
      plat::io::FaultScope falha(Op::Statement, n, 0);
      try {
        transacao();
        // Records the failure without leaving the test, so the remaining cut points still run.
        ADD_FAILURE() << "a cut transaction reported success at " << n;
      } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.connectionBroken()) << n << " " << e.what();
      }
      EXPECT_TRUE(falha.fired());
    }
    EXPECT_TRUE(ids().empty()) << n;
    // The same keys go in again, which would fail if the cut attempt had left a row behind.
    transacao();
    EXPECT_EQ(ids(), (std::vector<int>{1, 2})) << n;
  }
}
