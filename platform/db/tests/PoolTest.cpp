/*
 * Runs the connection pool against a real PostgreSQL server: parameters and results, transactions,
 * errors, replaced connections, limits and named pools. The fixture gives a test its own database
 * with one table and a pool on it; the tests of unreachable servers, limits and names set up their
 * own pools. A connection is borrowed through a handle that gives it back when it is released or
 * goes out of scope, so the inner blocks decide when a connection turns idle. Server process ids
 * tell one connection from another.
 */
#include "platform/db/Pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/base/DateTime.h"
#include "platform/base/UiHooks.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Ping.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"

using namespace plat::db;

namespace {

// GoogleTest builds a new object for each test, so the table starts empty every time and the tests
// can expect exact row counts.
class PoolDb : public ::testing::Test {
 protected:
  // The handle goes when the constructor ends, so a test starts with one idle connection in the
  // pool.
  PoolDb() : db_("template0"), pool_(Pool::create(db_.settings())) {
    auto c = pool_->acquire();
    c->exec("CREATE TABLE t (id SERIAL PRIMARY KEY, texto VARCHAR(100), dia DATE, hora TIME, "
            "momento TIMESTAMP, flag BOOLEAN, dados BYTEA, numero BIGINT)");
  }

  // Must stay declared before pool_: the pool is built from its settings, and members are
  // destroyed in reverse order, so the pool is let go before the database is dropped.
  plat::testdb::TestDatabase db_;
  std::shared_ptr<Pool> pool_;
};

int64_t countRows(Connection& c) { return c.exec("SELECT count(*) AS n FROM t")[0]["n"].asInt64(); }

}  // namespace

TEST_F(PoolDb, ValuesTravelAsParametersAndComeBackUnchanged) {
  auto c = pool_->acquire();
  // Every byte value once, the NUL, the quote and the backslash among them.
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  const std::string text = "d'Ávila; DROP TABLE t; --";
  // 9007199254740993 is 2^53 + 1, which no double can hold: a detour through floating point would
  // bring back a number ending in 992.
  auto r = c->exec("INSERT INTO t (texto, dia, hora, momento, flag, dados, numero) VALUES ($1, $2, $3, $4, $5, $6, $7) "
                   "RETURNING id",
                   {text, "15/12/2026", "08:05:09", "01/02/2026 23:59:58", true, Bytes{allBytes}, 9007199254740993LL});
  ASSERT_EQ(r.size(), 1);
  const int id = r[0]["id"].asInt();
  auto row = c->exec("SELECT * FROM t WHERE id = $1", {id})[0];
  EXPECT_EQ(row["texto"].asString(), text);
  EXPECT_EQ(row["dia"].asString(), "2026-12-15");  // read day first
  EXPECT_EQ(plat::toMillis(row["dia"].asDateTime()), plat::toMillis(plat::encodeDate(2026, 12, 15)));
  EXPECT_EQ(plat::toMillis(row["hora"].asDateTime()), plat::toMillis(plat::encodeTime(8, 5, 9, 0)));
  // Day first again: 01/02 is 1 February here, not 2 January.
  EXPECT_EQ(plat::toMillis(row["momento"].asDateTime()),
            plat::toMillis(plat::encodeDate(2026, 2, 1) + plat::encodeTime(23, 59, 58, 0)));
  EXPECT_TRUE(row["flag"].asBool());
  EXPECT_EQ(row["dados"].asBytes(), allBytes);
  EXPECT_EQ(row["numero"].asInt64(), 9007199254740993LL);

  c->exec("INSERT INTO t (texto) VALUES ($1)", {nullptr});
  auto nulls = c->exec("SELECT texto, numero, flag FROM t WHERE texto IS NULL")[0];
  EXPECT_TRUE(nulls["texto"].isNull());
  // A NULL reads as the empty value of the type asked for: an empty text, 0 or false. Only
  // isNull() tells it from a real one.
  EXPECT_EQ(nulls["texto"].asString(), "");
  EXPECT_EQ(nulls["numero"].asInt(), 0);
  EXPECT_FALSE(nulls["flag"].asBool());
  // An unknown column name throws and is not taken for a NULL.
  EXPECT_THROW(nulls["nao_existe"], plat::Exception);
  // Two rows: the full one and the one with the NULL text.
  EXPECT_EQ(c->exec("UPDATE t SET flag = false").affectedRows(), 2);
}

TEST_F(PoolDb, ConnectionsCarryTheProcessTimeZone) {
  auto c = pool_->acquire();
  EXPECT_EQ(c->exec("SHOW TimeZone")[0][0].asString(), processTimeZone());
  // The offset the server applies to now() is the one this process uses.
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // Both sides count seconds east of UTC, so at UTC-3 each gives -10800.
  const auto serverOffset = c->exec("SELECT extract(timezone FROM now())::int AS o")[0]["o"].asInt();
  EXPECT_EQ(serverOffset, local.tm_gmtoff);
}

TEST_F(PoolDb, ConnectionsAreReusedAndSeparatePerHolder) {
  int first = 0;
  {
    auto a = pool_->acquire();
    // Asked for while the first is still held, so it has to be another connection, with another
    // server process.
    auto b = pool_->acquire();
    first = a->exec("SELECT pg_backend_pid() AS p")[0]["p"].asInt();
    EXPECT_NE(first, b->exec("SELECT pg_backend_pid() AS p")[0]["p"].asInt());
  }
  EXPECT_EQ(pool_->idleCount(), 2u);
  auto again = pool_->acquire();
  const int pid = again->exec("SELECT pg_backend_pid() AS p")[0]["p"].asInt();
  EXPECT_TRUE(pid > 0);
}

TEST_F(PoolDb, ThreadsWorkAtTheSameTimeOnTheirOwnConnections) {
  constexpr int kThreads = 4, kRows = 25;
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    // n is copied because the loop goes on changing it. An exception that left the thread's
    // function would end the whole test program.
    threads.emplace_back([this, n] {
      for (int i = 0; i < kRows; ++i) {
        // Declared before the transaction, so the transaction is over before the connection goes
        // back to the pool.
        auto c = pool_->acquire();
        Transaction tx(*c);
        c->exec("INSERT INTO t (texto, numero) VALUES ($1, $2)", {"thread", n});
        tx.commit();
      }
    });
  }
  for (auto& t : threads) t.join();
  auto c = pool_->acquire();
  // 4 threads with 25 rows each make 100; a lost commit would show as a smaller count.
  EXPECT_EQ(countRows(*c), kThreads * kRows);
}

TEST_F(PoolDb, TransactionsCommitOrRollBackOnTheirOneConnection) {
  {
    auto c = pool_->acquire();
    Transaction tx(*c);
    c->exec("INSERT INTO t (texto) VALUES ('a')");
    EXPECT_EQ(countRows(*c), 1);  // the same connection sees its own rows
  }                               // not committed: rolled back
  {
    auto c = pool_->acquire();
    EXPECT_EQ(countRows(*c), 0);
    // Begun without a Transaction object, so nothing in this block ends it before the connection
    // is given back.
    c->begin();
    c->exec("INSERT INTO t (texto) VALUES ('b')");
  }  // given back inside a transaction: rolled back by the pool
  {
    auto c = pool_->acquire();
    // The next borrower must not find itself inside the transaction that was left open.
    EXPECT_FALSE(c->inTransaction());
    EXPECT_EQ(countRows(*c), 0);
    Transaction tx(*c);
    c->exec("INSERT INTO t (texto) VALUES ('c')");
    tx.commit();
  }
  auto c = pool_->acquire();
  EXPECT_EQ(countRows(*c), 1);
}

TEST_F(PoolDb, SqlErrorsCarryTheDatabaseMessageAndKeepTheConnection) {
  auto c = pool_->acquire();
  c->exec("CREATE UNIQUE INDEX t_texto ON t (texto)");
  c->exec("INSERT INTO t (texto) VALUES ('x')");
  try {
    c->exec("INSERT INTO t (texto) VALUES ('x')");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.uniqueViolation()) << e.sqlState();
    EXPECT_FALSE(e.connectionBroken());
    EXPECT_NE(std::string(e.what()).find("t_texto"), std::string::npos) << e.what();
  }
  // The refused insert ran outside a transaction, so the connection can be used at once and the
  // first row is still there.
  EXPECT_EQ(countRows(*c), 1);
  // Several statements in one text are refused: values can't smuggle any in.
  EXPECT_THROW(c->exec("SELECT 1; SELECT 2"), DatabaseError);
}

TEST_F(PoolDb, ATextHoldingANulCharacterIsRefusedBeforeTheStatementRuns) {
  auto c = pool_->acquire();
  using namespace std::string_literals;
  // libpq takes text values up to their first NUL: "G\0x" would be stored as
  // "G", and a login "admin\0zzz" would look up "admin".
  const std::string casos[] = {"G\0x"s, "\0"s, "admin\0zzz"s};
  // The s suffix keeps the full length of each literal; a string built from a plain char pointer
  // would end at the first NUL and test nothing.
  for (const auto& valor : casos) {
    try {
      c->exec("INSERT INTO t (texto) VALUES ($1)", {valor});
      FAIL() << valor.size();
    } catch (const DatabaseError& e) {
      EXPECT_STREQ(e.what(), "Texto com caractere nulo (U+0000) não pode ser enviado ao banco de dados.");
      EXPECT_FALSE(e.connectionBroken());
    }
    // The position doesn't matter: here the NUL is in the second parameter, after a harmless one,
    // and the statement only reads.
    EXPECT_THROW(c->exec("SELECT count(*) FROM t WHERE texto = $1 OR $2 = 1", {"x", valor}), DatabaseError);
  }
  // No shortened form of the texts was stored either.
  EXPECT_EQ(countRows(*c), 0);
  // Bytes travel in hex: a NUL among them is data like any other.
  c->exec("INSERT INTO t (dados) VALUES ($1)", {Bytes{"a\0b"s}});
  EXPECT_EQ(c->exec("SELECT dados FROM t")[0]["dados"].asBytes(), "a\0b"s);
}

TEST_F(PoolDb, ABackendKilledWhileIdleIsReplaced) {
  int pid = 0;
  {
    auto c = pool_->acquire();
    pid = c->exec("SELECT pg_backend_pid() AS p")[0]["p"].asInt();
  }
  {
    // The kill comes from a connection outside the pool, so the pool has to find out by itself.
    plat::db::Connection other(db_.settings());
    other.exec("SELECT pg_terminate_backend($1)", {pid});
  }
  // Let the server's goodbye reach the idle socket.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    plat::db::Connection probe(db_.settings());
    // The row disappears from pg_stat_activity once the server process has ended. The wait stops
    // there, or after 100 rounds of at least 10 ms.
    if (probe.exec("SELECT count(*) AS n FROM pg_stat_activity WHERE pid = $1", {pid})[0]["n"].asInt() == 0) break;
  }
  auto c = pool_->acquire();
  const int now = c->exec("SELECT pg_backend_pid() AS p")[0]["p"].asInt();
  // The dead connection is noticed when it is lent, so the borrower gets a working one and sees no
  // error.
  EXPECT_NE(now, pid);
}

TEST_F(PoolDb, ABrokenConnectionIsNotLentAgain) {
  auto c = pool_->acquire();
  const int pid = c->exec("SELECT pg_backend_pid() AS p")[0]["p"].asInt();
  {
    plat::db::Connection other(db_.settings());
    other.exec("SELECT pg_terminate_backend($1)", {pid});
  }
  try {
    // Here the connection is killed while it is held, so the statement itself fails and the caller
    // gets the error.
    c->exec("SELECT 1");
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.connectionBroken()) << e.what();
  }
  EXPECT_FALSE(c->isOpen());
  // Given back before the end of the scope to look at the idle count: it held the pool's only
  // connection, and a broken one is dropped, which leaves none.
  c.release();
  EXPECT_EQ(pool_->idleCount(), 0u);
  auto fresh = pool_->acquire();
  EXPECT_EQ(fresh->exec("SELECT 1 AS one")[0]["one"].asInt(), 1);
}

TEST(PoolUnreachableDb, FailsPerCallAndPingSaysNoResponse) {
  auto settings = plat::testdb::clusterSettings();
  settings.port = "1";  // nothing listens there
  // Creating the pool is outside the try because it must succeed with the server away; only
  // acquire() reports the failure.
  auto pool = Pool::create(settings);
  try {
    pool->acquire();
    FAIL();
  } catch (const DatabaseError& e) {
    EXPECT_TRUE(e.connectionBroken());
    EXPECT_EQ(std::string(e.what()).find(settings.password), std::string::npos);
  }
  // ping gives its answer as a value, so an unreachable server is no exception here.
  EXPECT_EQ(ping(settings), PingResult::NoResponse);
  EXPECT_EQ(ping(plat::testdb::clusterSettings()), PingResult::Ok);
}

// The message of a failed connection reaches remote callers: it never names
// where the database is or who the server logs in as.
TEST(PoolUnreachableDb, AFailedConnectionNamesNoHostPortRoleOrDatabase) {
  const auto good = plat::testdb::clusterSettings();
  struct Case {
    const char* what;
    ConnectionSettings settings;
  };
  auto refusedPassword = good;
  refusedPassword.password = "nao-e-esta";
  auto unknownRole = good;
  unknownRole.user = "papel_inexistente";
  auto closedPort = good;
  closedPort.port = "1";
  for (const auto& c : {Case{"password", refusedPassword}, Case{"role", unknownRole}, Case{"port", closedPort}}) {
    std::vector<std::string> logged;
    // The sink refers to this round's list, so it has to be taken out again before the list goes
    // out of scope.
    plat::ui::setLogSink([&logged](plat::ui::LogLevel, const std::string& text) { logged.push_back(text); });
    try {
      Pool::create(c.settings)->acquire();
      // Unlike FAIL(), this doesn't return from the test, so the sink is still removed below.
      ADD_FAILURE() << c.what;
    } catch (const DatabaseError& e) {
      const std::string text = e.what();
      EXPECT_TRUE(e.connectionBroken()) << c.what;
      // The word port and the double quote are looked for as well, because PostgreSQL's own
      // messages use them around such details: a role name, for one, stands in double quotes.
      for (const auto& detail : {c.settings.host, c.settings.port, c.settings.user, c.settings.database,
                                 std::string("port"), std::string("\"")}) {
        // Searching for an empty text finds it at position 0, which would count as a leak.
        if (!detail.empty()) {
          EXPECT_EQ(text.find(detail), std::string::npos) << c.what << ": " << text;
        }
      }
    }
    plat::ui::setLogSink(nullptr);
    // The log keeps what went wrong, where.
    ASSERT_EQ(logged.size(), 1u) << c.what;
    EXPECT_NE(logged[0].find(c.settings.port), std::string::npos) << logged[0];
  }
}

// A pool never holds more connections than its limit: callers beyond it wait
// for one to be given back, a thread that holds one may take a second (it
// would otherwise wait on itself), and a caller that waits too long fails.
TEST(PoolLimitsDb, CallersBeyondTheLimitWaitForAConnectionGivenBack) {
  plat::testdb::TestDatabase db("template0");
  PoolLimits limits;
  limits.maxOpen = limits.maxIdle = 2;
  // Long enough that a slow machine doesn't make a waiting caller give up.
  limits.maxWait = std::chrono::seconds(60);
  auto pool = Pool::create(db.settings(), limits);
  constexpr int kThreads = 8, kCalls = 20;
  std::atomic<int> done{0};
  std::atomic<std::size_t> mostOpen{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        auto c = pool->acquire();
        c->exec("SELECT pg_sleep(0.001)");
        std::size_t open = pool->openCount();
        // Raises mostOpen to open if that is higher. A failed exchange reloads seen with the
        // current value, so the loop ends as soon as another thread has stored as much or more.
        for (std::size_t seen = mostOpen; open > seen && !mostOpen.compare_exchange_weak(seen, open);) {
        }
        ++done;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(done, kThreads * kCalls);
  EXPECT_LE(mostOpen.load(), 2u);
  // 160 calls were served by at most two connections, so they were reused and not opened anew.
  EXPECT_LE(pool->openedTotal(), 2u);

  // One thread holding both may still take a third.
  auto a = pool->acquire();
  auto b = pool->acquire();
  // The limit is two, but this thread already holds connections, and waiting for itself would
  // never end.
  auto c = pool->acquire();
  EXPECT_EQ(c->exec("SELECT 1 AS one")[0]["one"].asInt(), 1);
  c.release();

  // Another thread finds none free and gives up after the wait.
  PoolLimits brief = limits;
  brief.maxWait = std::chrono::milliseconds(50);
  auto small = Pool::create(db.settings(), brief);
  auto x = small->acquire();
  auto y = small->acquire();
  std::string failure;
  // It has to be another thread, since this one holds connections and would be let past the limit.
  // Joining it before failure is read makes the text it wrote visible here.
  std::thread([&] {
    try {
      small->acquire();
    } catch (const DatabaseError& e) {
      failure = e.what();
    }
  }).join();
  EXPECT_FALSE(failure.empty());
  // Given back, the connection is found by the next caller on any thread.
  y.release();
  std::thread([&] { EXPECT_TRUE(static_cast<bool>(small->acquire())); }).join();
  // Still two: the last caller got the connection given back by y, not a new one.
  EXPECT_EQ(small->openedTotal(), 2u);
}

TEST(PoolRegistryDb, NamedDefinitions) {
  plat::testdb::TestDatabase db("template0");
  // An undefined name throws at the lookup, before there is a pool to borrow from.
  EXPECT_THROW(pool("nao_definida"), plat::Exception);
  define("pg_teste", db.settings());
  EXPECT_TRUE(isDefined("pg_teste"));
  {
    auto c = pool("pg_teste")->acquire();
    EXPECT_EQ(c->database(), db.name());
  }
  // Names are shared by the whole program, so this one is removed before its database is dropped.
  undefine("pg_teste");
  EXPECT_FALSE(isDefined("pg_teste"));
}
