/*
 * Checks how a script is cut into statements and how a name is quoted for SQL, by comparing plain
 * strings without a database.
 */
#include "platform/db/Params.h"
#include "platform/db/Script.h"

#include <gtest/gtest.h>

using plat::db::splitScript;
using V = std::vector<std::string>;

// A semicolon inside quotes, dollar quotes or comments does not split. Comments before a statement
// stay with it, while pieces holding only blanks and comments vanish. The last statement needs no
// semicolon.
TEST(Script, SplitsOnlyAtStatementEnds) {
  struct Case {
    const char* script;
    V expected;
  } cases[] = {
      {"select 1; select 2;", {"select 1", "select 2"}},
      {"--versao=2.29\n-- only a comment;\nselect 1", {"--versao=2.29\n-- only a comment;\nselect 1"}},
      {"insert into t values ('a;b', 'it''s;'); select 2", {"insert into t values ('a;b', 'it''s;')", "select 2"}},
      {"select E'x\\';y'; select 3", {"select E'x\\';y'", "select 3"}},
      {"select \"a;b\" from t;", {"select \"a;b\" from t"}},
      {"create function f() returns trigger as $$ begin new.a := 1; return new; end; $$ language plpgsql;\nselect 1;",
       {"create function f() returns trigger as $$ begin new.a := 1; return new; end; $$ language plpgsql",
        "select 1"}},
      {"do $body$ begin perform 1; end $body$; select $1;", {"do $body$ begin perform 1; end $body$", "select $1"}},
      {"/* a; /* nested; */ still; */ select 1; -- tail;\n", {"/* a; /* nested; */ still; */ select 1"}},
      {" ;\n -- nothing\n; ", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitScript(c.script), c.expected) << c.script;
  }
}

TEST(QuoteIdentifier, AlwaysQuotedInnerQuotesDoubled) {
  EXPECT_EQ(plat::db::quoteIdentifier("vorn"), "\"vorn\"");
  // The quote after the a is doubled, so the name does not end there and the rest stays part of
  // it.
  EXPECT_EQ(plat::db::quoteIdentifier("a\"; DROP DATABASE x; --"), "\"a\"\"; DROP DATABASE x; --\"");
  EXPECT_EQ(plat::db::quoteIdentifier(""), "\"\"");
}
