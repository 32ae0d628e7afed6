/*
 * Checks the SQL scripts built into the program and the initial settings of TBancoDados, all
 * without a database connection.
 */
#include "server/persistence/ScriptsBanco.h"

#include <gtest/gtest.h>

#include "platform/db/Script.h"
#include "server/persistence/TBancoDados.h"

TEST(ScriptsBanco, TheMigrationScriptCarriesItsVersionOnTheFirstLine) {
  EXPECT_EQ(versaoDoScript(scriptDados()), "2.29");
  // The version ends before the carriage return, so a script with Windows line ends gives "3.1"
  // and not "3.1\r".
  EXPECT_EQ(versaoDoScript("--versao=3.1\r\nselect 1"), "3.1");
  EXPECT_EQ(versaoDoScript("select 1\n--versao=3.1"), "");
}

TEST(ScriptsBanco, TheBuiltInScriptsSplitIntoStatements) {
  // Trigger bodies keep their inner ';' and every piece is one statement.
  const auto dados = plat::db::splitScript(scriptDados());
  EXPECT_GT(dados.size(), 100u);
  // A closing "$$;" left inside a piece would mean that the splitter missed the end of a body and
  // joined it to the next statement.
  for (const auto& s : dados) EXPECT_EQ(s.find("$$;"), std::string::npos) << s;
  const auto estrutura = plat::db::splitScript(scriptEstrutura());
  EXPECT_GT(estrutura.size(), 44u);
  // Passwords never sit in the scripts.
  for (const char* senha : {"@kx@tm5813", "lume846", "vinco"}) {
    EXPECT_EQ(std::string(scriptDados()).find(senha), std::string::npos);
  }
}

TEST(TBancoDados, DefaultsOfTheInstallation) {
  TBancoDados b;
  EXPECT_EQ(b.getDireruzi(), "127.0.0.7");
  EXPECT_EQ(b.getBanco(), "vorn");
  EXPECT_EQ(b.getUsuario(), "postgres");
  EXPECT_EQ(b.getPorta(), "12345");
  EXPECT_EQ(b.getDriverId(), "PG");
}
