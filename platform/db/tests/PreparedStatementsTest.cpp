/*
 * Runs statements over a pooled PostgreSQL connection and checks when their text turns into a
 * prepared statement on the server. The fixture fills a two-row table, then a test borrows a
 * connection and repeats one text on it, since the first run goes out unprepared and the second
 * prepares. Results are checked from two sides: the connection's own counter, and the server's
 * list, which covers only the session that asks. Other sessions, opened outside the pool, cut the
 * connection or alter the table behind its back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/db/DatabaseError.h"
#include "platform/db/Pool.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"

using namespace plat::db;

namespace {

class PreparedStatementsDb : public ::testing::Test {
 protected:
  PreparedStatementsDb() : db_("template0"), pool_(Pool::create(db_.settings())) {
    auto c = pool_->acquire();
    c->exec("CREATE TABLE s (id INTEGER PRIMARY KEY, sigla TEXT)");
    c->exec("INSERT INTO s VALUES (1, 'a'), (2, 'b')");
  }

  // Prepared statements of this connection's server session holding the text.
  static int64_t onServer(Connection& c, const std::string& sql) {
    // The match is on the exact text, and this query's own text differs from the one sought, so it
    // does not count itself.
    return c.exec("SELECT count(*) AS n FROM pg_prepared_statements WHERE statement = $1", {sql})[0]["n"].asInt64();
  }

  // Declared before the pool, which is built from its settings and must be destroyed first.
  plat::testdb::TestDatabase db_;
  std::shared_ptr<Pool> pool_;
};

// The sort makes row 1 the one with id 2 when the parameter is 1.
const std::string kSelect = "SELECT * FROM s WHERE id >= $1 ORDER BY id";

}  // namespace

TEST_F(PreparedStatementsDb, AStatementRunTwiceOnOneConnectionIsPreparedOnce) {
  auto c = pool_->acquire();
  // Measured as a difference, because the pool may lend a connection that has already been used.
  const auto before = c->statementsPrepared();
  EXPECT_EQ(c->exec(kSelect, {1}).size(), 2);
  EXPECT_EQ(c->exec(kSelect, {2}).size(), 1);
  EXPECT_EQ(c->exec(kSelect, {2})[0]["sigla"].asString(), "b");
  EXPECT_EQ(c->statementsPrepared(), before + 1);
  EXPECT_EQ(onServer(*c, kSelect), 1);
}

TEST_F(PreparedStatementsDb, AConnectionCutAndReplacedPreparesAgainAndAnswers) {
  auto c = pool_->acquire();
  EXPECT_EQ(c->exec(kSelect, {1}).size(), 2);
  EXPECT_EQ(c->exec(kSelect, {1}).size(), 2);
  // Without a prepared statement in place before the cut, the rest would not test its loss.
  ASSERT_EQ(onServer(*c, kSelect), 1);
  const int pid = c->exec("SELECT pg_backend_pid() AS p")[0]["p"].asInt();
  {
    // A session of its own, so that the borrowed connection stays idle and learns of the cut only
    // at its next statement.
    Connection other(db_.settings());
    other.exec("SELECT pg_terminate_backend($1)", {pid});
  }
  try {
    c->exec(kSelect, {1});
    FAIL() << "the cut connection answered";
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.connectionBroken()) << e.what();
  }
  c.release();
  auto fresh = pool_->acquire();
  // The old connection had already prepared a statement, so zero shows that this is another one.
  // Its first select below leaves the count at zero and the second raises it to one.
  EXPECT_EQ(fresh->statementsPrepared(), 0u);
  EXPECT_EQ(fresh->exec(kSelect, {2}).size(), 1);
  EXPECT_EQ(fresh->exec(kSelect, {1}).size(), 2);
  EXPECT_EQ(fresh->statementsPrepared(), 1u);
  EXPECT_EQ(onServer(*fresh, kSelect), 1);
}

TEST_F(PreparedStatementsDb, ATableThatChangedShapeIsAnsweredWithItsNewColumns) {
  auto c = pool_->acquire();
  c->exec(kSelect, {1});
  auto r = c->exec(kSelect, {1});
  EXPECT_EQ(r.columns(), 2);
  ASSERT_EQ(onServer(*c, kSelect), 1);
  {
    Connection other(db_.settings());
    other.exec("ALTER TABLE s ADD COLUMN visivel BOOLEAN DEFAULT true");
  }
  // PostgreSQL refuses to run a prepared statement whose result columns have changed, so this
  // passes only if that refusal is handled inside exec.
  r = c->exec(kSelect, {1});
  ASSERT_EQ(r.size(), 2);
  EXPECT_EQ(r.columns(), 3);
  EXPECT_TRUE(r[1]["visivel"].asBool());
  EXPECT_EQ(r[1]["sigla"].asString(), "b");
  // Still one entry: the statement for the old shape was replaced, not left beside a new one.
  EXPECT_EQ(onServer(*c, kSelect), 1);
  // And again, now prepared for the new shape.
  EXPECT_EQ(c->exec(kSelect, {2}).columns(), 3);
}

TEST_F(PreparedStatementsDb, ErrorsAndRefusalsAreThoseOfAnUnpreparedStatement) {
  auto c = pool_->acquire();
  // A statement the server refuses to prepare is not kept, and says why.
  for (int i = 0; i < 2; ++i) {
    try {
      // Run twice because preparing is tried only at the second run; both must report the
      // undefined column (42703).
      c->exec("SELECT nada FROM s");
      FAIL() << "no error";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.sqlState(), "42703");
      EXPECT_FALSE(e.connectionBroken());
    }
  }
  EXPECT_EQ(onServer(*c, "SELECT nada FROM s"), 0);
  // An error of one run leaves the statement usable for the next.
  const std::string insert = "INSERT INTO s VALUES ($1, $2)";
  c->exec(insert, {3, "c"});
  // The repeated key fails on the run that uses the prepared insert; key 4 then goes through the
  // same statement, giving four rows.
  EXPECT_THROW(c->exec(insert, {3, "c"}), DatabaseError);
  c->exec(insert, {4, "d"});
  EXPECT_EQ(c->exec(kSelect, {1}).size(), 4);
  // A NUL inside a text is refused before anything is sent.
  try {
    // The explicit length keeps the NUL and the byte after it; a plain literal would end at "e".
    c->exec(insert, {5, std::string("e\0f", 3)});
    FAIL() << "no error";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.sqlState(), "22021");
  }
  EXPECT_EQ(c->exec(kSelect, {1}).size(), 4);
}

TEST_F(PreparedStatementsDb, OnlySoManyTextsStayPrepared) {
  auto c = pool_->acquire();
  // Two runs of each text make all 300 candidates for preparing, far more than may be kept.
  for (int i = 0; i < 300; ++i) {
    c->exec("SELECT " + std::to_string(i) + " AS n");
    c->exec("SELECT " + std::to_string(i) + " AS n");
  }
  const auto kept = c->exec("SELECT count(*) AS n FROM pg_prepared_statements")[0]["n"].asInt64();
  EXPECT_LE(kept, 128);
  // The lower bound rules out passing by keeping next to nothing.
  EXPECT_GE(kept, 100);
  // An early text must still answer, whether or not its statement was dropped meanwhile.
  EXPECT_EQ(c->exec("SELECT 7 AS n")[0]["n"].asInt(), 7);
}

TEST_F(PreparedStatementsDb, ATextRunOnceIsNotPrepared) {
  auto c = pool_->acquire();
  EXPECT_EQ(c->exec("SELECT 42 AS n")[0]["n"].asInt(), 42);
  // Zero holds even on the fixture's own connection, which ran its two setup texts once each.
  EXPECT_EQ(c->statementsPrepared(), 0u);
  EXPECT_EQ(onServer(*c, "SELECT 42 AS n"), 0);
}

TEST_F(PreparedStatementsDb, StatementsInATransactionRunAsBefore) {
  auto c = pool_->acquire();
  {
    Transaction tx(*c);
    c->exec("INSERT INTO s VALUES ($1, $2)", {9, "z"});
  }
  // The scope above ended without a commit, so the row must have been rolled back.
  EXPECT_EQ(c->exec(kSelect, {9}).size(), 0);
}
