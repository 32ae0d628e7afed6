/*
 * Exercises the loading of the PostgreSQL connection parameters and the check that the database
 * service is running, using a temporary folder with its own conf.ini and secrets file. A test
 * writes conf.ini, builds the data module on that folder and calls carregarParametrosConexao, then
 * reads the outcome back from the settings of the pool named pg_qw. The secrets path and the pool
 * name belong to the whole process, so what one test sets is still visible to the next. The last
 * test needs a real database server.
 */
#include "server/persistence/TDMRecursosDB.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/ini/IniFile.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/persistence/TDataAccessObject.h"

namespace fs = std::filesystem;

namespace {

class Pasta {
 public:
  // Runs before a test stores a password, so postgres_password goes to this folder and not to the
  // path an earlier test set.
  Pasta() { plat::secrets::setPath(caminho_ / "secrets.conf"); }
  // Binary mode keeps each \r\n as given, which the exact comparison of the rewritten file relies
  // on.
  void conf(const std::string& texto) { std::ofstream(caminho_ / "conf.ini", std::ios::binary) << texto; }
  std::string ler(const std::string& nome) const { return vorn_test::readText(caminho_ / nome); }
  const fs::path& caminho() const { return caminho_; }

 private:
  // Must stay above caminho_, which is initialised from it: members are built in declaration
  // order.
  vorn_test::TempDir tmp_{"recursos"};
  const fs::path caminho_ = tmp_.path();
};

std::string mensagem(TDMRecursosDB& dm) {
  try {
    dm.carregarParametrosConexao();
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(TDMRecursosDB, MissingConfOrPortStopsWithTheUsersMessage) {
  Pasta pasta;
  {
    TDMRecursosDB dm(pasta.caminho());
    EXPECT_EQ(mensagem(dm),
              "Arquivos necessários para o funcionamento do Voduzedo estão faltando.\nPor favor reinstale o servidor.");
  }
  // A Port key without a value gives the connection message, not the missing-file one, and must
  // leave the pool undefined.
  pasta.conf("[POSTGRES]\r\nPort=\r\n");
  {
    TDMRecursosDB dm(pasta.caminho());
    EXPECT_EQ(mensagem(dm), "Problemas na conexão com o banco de dados.\nPor favor reinstale o servidor.");
    EXPECT_FALSE(plat::db::isDefined("pg_qw"));
  }
}

TEST(TDMRecursosDB, TheDefinitionTakesTheConfPortAndThePasswordFromTheSecrets) {
  Pasta pasta;
  plat::secrets::put("postgres_password", "Segredo123");
  // Port stands in two sections: the pool must get 5432 from [POSTGRES], not 8080 from [VORN].
  pasta.conf("[VORN]\r\nPort=8080\r\n[POSTGRES]\r\nPassword=vazou\r\nPort=5432\r\nServer=127.0.0.1\r\n");
  TDMRecursosDB dm(pasta.caminho());
  EXPECT_EQ(dm.getBancoDados().getBanco(), "vorn");
  EXPECT_EQ(dm.getBancoDados().getUsuario(), "postgres");
  EXPECT_EQ(dm.getBancoDados().getDriverId(), "PG");
  dm.carregarParametrosConexao();
  EXPECT_EQ(dm.getPorta(), "5432");
  const auto s = plat::db::pool("pg_qw")->settings();
  EXPECT_EQ(s.port, "5432");
  EXPECT_EQ(s.host, "127.0.0.1");
  EXPECT_EQ(s.password, "Segredo123");
  EXPECT_FALSE(s.trace);
  // The password left in conf.ini is wiped, the rest of the file kept.
  EXPECT_EQ(pasta.ler("conf.ini"),
            "[VORN]\r\nPort=8080\r\n[POSTGRES]\r\nPassword=\r\nPort=5432\r\nServer=127.0.0.1\r\n");
}

TEST(TDMRecursosDB, OnlyDepurarAsTheFirstArgumentTurnsTheTraceOn) {
  Pasta pasta;
  pasta.conf("[POSTGRES]\r\nPort=5432\r\n");
  // A capital letter, the word in second place, and no arguments at all each leave the trace off.
  for (const auto& args : std::vector<std::vector<std::string>>{{"Depurar"}, {"x", "depurar"}, {}}) {
    TDMRecursosDB dm(pasta.caminho(), args);
    dm.carregarParametrosConexao();
    EXPECT_FALSE(plat::db::pool("pg_qw")->settings().trace);
  }
  TDMRecursosDB dm(pasta.caminho(), {"depurar"});
  dm.carregarParametrosConexao();
  EXPECT_TRUE(plat::db::pool("pg_qw")->settings().trace);
}

TEST(TDMRecursosDB, TheServiceCheckWaitsAndGivesUp) {
  Pasta pasta;
  pasta.conf("[POSTGRES]\r\nPort=1\r\nServer=127.0.0.1\r\n");
  TDMRecursosDB dm(pasta.caminho());
  int pausas = 0;
  // The counter takes the place of the real pause, so the 60 waits cost no time.
  dm.setPausa([&] { ++pausas; });
  dm.setComandoIniciarServico({"false"});
  std::string status;
  EXPECT_FALSE(dm.verificarServicoPostgres(status));
  EXPECT_EQ(status, "Serviço encontrado, mas não está em execução.");
  EXPECT_EQ(pausas, 60);
}

TEST(TDMRecursosDBDb, TheServiceCheckSeesARunningServerAndTheTraceHasNoValues) {
  Pasta pasta;
  plat::testdb::TestDatabase db;
  const auto s = db.settings();
  plat::secrets::put("postgres_password", s.password);
  pasta.conf("[POSTGRES]\r\nPort=" + s.port + "\r\nServer=" + s.host + "\r\nUser=" + s.user +
             "\r\nDatabase=" + db.name() + "\r\n");
  TDMRecursosDB dm(pasta.caminho(), {"depurar"});
  std::string status;
  EXPECT_TRUE(dm.verificarServicoPostgres(status));
  EXPECT_EQ(status, "Serviço rodando normalmente.");
  dm.carregarParametrosConexao();
  {
    // The login travels as a parameter, so the trace can hold the statement with $1 and not the
    // value.
    auto query = getNewQueryWithConnectionParameters();
    query->open("SELECT count(*) FROM tb_usuarios WHERE usuario = $1", {"valor-secreto"});
  }
  const auto trace = pasta.ler("trace.txt");
  EXPECT_NE(trace.find("SELECT count(*) FROM tb_usuarios WHERE usuario = $1"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("valor-secreto"), std::string::npos);
  EXPECT_EQ(trace.find(s.password), std::string::npos);
}
