/*
 * Restores real dumps into databases of a test cluster and judges the result by the progress log,
 * by the flags of TRestauracaoVORN and by which database finally answers to the configured name.
 * The fixture dumps a table with the row 'original' and then changes it to 'alterado', so reading
 * that one row tells a restored database from a kept one. Connections matter throughout: one still
 * open on the application database makes the restore refuse, so helpers open theirs briefly and
 * the fixture waits until the server has let them go.
 */
#include "server/backup/TRestauracaoVORN.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/backup/TBackupVORN.h"
#include "server/backup/tests/BackupTestSupport.h"

using vorn_test::escreverArquivo;
using vorn_test::escreverConf;

namespace {

const std::string kHifens(51, '-');

bool contem(const std::vector<std::string>& linhas, const std::string& linha) {
  return std::find(linhas.begin(), linhas.end(), linha) != linhas.end();
}

// Serves as the text shown when a check fails, and also lets a test search the whole log for the
// password at once.
std::string juntar(const std::vector<std::string>& linhas) {
  std::string t;
  for (const auto& l : linhas) t += l + "\n";
  return t;
}

// The error block that ends a run stopped by `mensagem`.
std::vector<std::string> blocoDeErro(const std::string& mensagem) {
  // `mensagem` stays one entry even when it contains line breaks, so the block always has five
  // entries.
  return {kHifens, " --- ATENÇÃO --- ", "Erros executando a restauração: ", mensagem, kHifens};
}

bool terminaCom(const std::vector<std::string>& linhas, const std::vector<std::string>& fim) {
  // The size test must come first: with a log shorter than `fim`, the subtraction would point
  // before its beginning.
  return linhas.size() >= fim.size() && std::equal(fim.begin(), fim.end(), linhas.end() - fim.size());
}

}  // namespace

TEST(TRestauracaoVORN, UnattendedModeIsTheFirstArgumentVornInAnyCase) {
  vorn_test::TempDir pasta{"vorn-br"};
  // The file is taken from the arguments only when the first one is "vorn"; a lone path, or
  // "vornx" with a path after it, leaves the mode manual and the file empty.
  struct Caso {
    std::vector<std::string> argumentos;
    bool automatico;
    const char* arquivo;
  } casos[] = {
      {{}, false, ""},
      {{"vorn", "/b/x.qwb"}, true, "/b/x.qwb"},
      {{"VoRn", "/b/y.qwb"}, true, "/b/y.qwb"},
      {{"vornx", "/b/z.qwb"}, false, ""},
      {{"/b/z.qwb"}, false, ""},
  };
  for (const auto& c : casos) {
    // The folder has no conf.ini, yet construction succeeds: the configuration is missed only once
    // restaurar() runs.
    TRestauracaoVORN r(c.argumentos, pasta.path());
    EXPECT_EQ(r.getModoAutomatico(), c.automatico);
    EXPECT_EQ(r.getArquivo(), c.arquivo);
  }
}

TEST(TRestauracaoVORN, MissingConfigurationEndsInTheErrorBlock) {
  vorn_test::TempDir pasta{"vorn-br"};
  TRestauracaoVORN semConf({"vorn", "/x"}, pasta.path());
  // False although the mode is unattended, because the run ended in an error block; the tool may
  // still be closed, as the next check shows.
  EXPECT_FALSE(semConf.restaurar());
  EXPECT_TRUE(semConf.getPodeFechar());
  EXPECT_TRUE(terminaCom(semConf.getProgresso(),
                         blocoDeErro("O arquivo de configuração do VORN não foi encontrado.\nPor favor reinstale o "
                                     "Voduzedo VORN.")))
      << juntar(semConf.getProgresso());
  // Here the Port key is missing altogether. The check comes before any connection, so no server
  // is needed.
  escreverArquivo(pasta.path() / "conf.ini", "[POSTGRES]\r\nServer=127.0.0.1\r\n");
  TRestauracaoVORN semPorta({}, pasta.path());
  semPorta.restaurar();
  EXPECT_TRUE(
      terminaCom(semPorta.getProgresso(),
                 blocoDeErro("Porta faltando no arquivo de configuração.\nPor favor reinstale o Voduzedo VORN.")));
}

// Against the test cluster: the application database is one of the test's
// own, with a table whose rows the tests change between dump and restore.
class RestauracaoDb : public ::testing::Test {
 protected:
  void SetUp() override {
    s = banco.settings();
    escreverConf(pasta.path(), s);
    vorn_test::usarSenha(pasta.path(), s.password);
    {
      // The inner block closes this connection before the dump starts; the one after the dump is
      // closed in the same way before the wait.
      plat::db::Connection c(s);
      c.exec("CREATE TABLE tb_teste (id INTEGER PRIMARY KEY, nome TEXT)");
      c.exec("INSERT INTO tb_teste VALUES (1, 'original')");
    }
    dump = pasta.path() / "cópia & 100%.qwb";
    TBackupVORN backup(pasta.path());
    const auto relatorio = backup.executarBackup(processarEspacos(dump.string()));
    ASSERT_TRUE(relatorio.ends_with("Backup concluído com sucesso!\r\n")) << relatorio;
    {
      plat::db::Connection c(s);
      c.exec("UPDATE tb_teste SET nome = 'alterado'");
    }
    // A backend outlives its client by a moment (the dump's and ours): the
    // restore's check for open connections must not see them.
    (void)semConexoes(std::chrono::seconds(5));
  }
  void TearDown() override {
    try {
      // A test may create the temporary database itself or stop halfway, so it is removed here
      // under its own name. FORCE ends connections still open to it, which would otherwise make
      // the DROP fail.
      plat::db::Connection admin(plat::testdb::clusterSettings());
      admin.exec("DROP DATABASE IF EXISTS \"" + s.database + "_tmp\" WITH (FORCE)");
    } catch (...) {
      // Clean-up of a test: a database left behind goes with the test cluster.
    }
  }

  // Whether the test database's backends are all gone within `limite`.
  bool semConexoes(std::chrono::milliseconds limite = std::chrono::seconds(60)) {
    // Asks through the cluster's own settings, since a connection to the test database would count
    // itself and the list would never become empty.
    plat::db::Connection admin(plat::testdb::clusterSettings());
    return vorn_test::eventually(
        [&] { return admin.exec("SELECT 1 FROM pg_stat_activity WHERE datname = $1", {s.database}).empty(); },
        limite);
  }

  // Connects anew at each call, so it reads whichever database holds the name at that moment, and
  // disconnects on return so as not to block a later rename.
  std::string nome() {
    plat::db::Connection c(s);
    return c.exec("SELECT nome FROM tb_teste WHERE id = 1")[0]["nome"].asString();
  }
  bool existe(const std::string& base) {
    // Looks in the catalogue instead of connecting to `base`, which may not exist.
    plat::db::Connection admin(plat::testdb::clusterSettings());
    return !admin.exec("SELECT 1 FROM pg_database WHERE datname = $1", {base}).empty();
  }

  plat::testdb::TestDatabase banco;
  plat::db::ConnectionSettings s;
  vorn_test::TempDir pasta{"vorn-br"};
  std::filesystem::path dump;
};

TEST_F(RestauracaoDb, GoodDumpBringsBackTheChangedRows) {
  TRestauracaoVORN r({"vorn", dump.string()}, pasta.path());
  EXPECT_TRUE(r.restaurar()) << juntar(r.getProgresso());
  const auto& p = r.getProgresso();
  // The exact order of the steps. The line about moving the data appears because the database
  // exists; a first restore has no such line.
  const std::vector<std::string> inicio = {kHifens,
                                           "Iniciando... ",
                                           kHifens,
                                           "",
                                           "Verificando conexões abertas com o banco de dados.",
                                           "",
                                           "Validando o tipo do arquivo.",
                                           "",
                                           "Movendo dados para base temporária.",
                                           "",
                                           "Criando nova base de dados.",
                                           ""};
  // Makes sure the log is longer than `inicio`, which std::equal with a single end iterator relies
  // on.
  ASSERT_GT(p.size(), inicio.size());
  EXPECT_TRUE(std::equal(inicio.begin(), inicio.end(), p.begin())) << juntar(p);
  EXPECT_TRUE(terminaCom(p, {"", "Restauração concluída com sucesso!"})) << juntar(p);
  // Comes from pg_restore's own verbose output, so it shows that those lines reach the log one by
  // one, without the program's prefix.
  EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](const std::string& l) { return l.starts_with("creating TABLE"); }))
      << juntar(p);
  EXPECT_EQ(juntar(p).find(s.password), std::string::npos);
  EXPECT_FALSE(r.getHouveErro());
  EXPECT_TRUE(r.getRestaurou());
  EXPECT_EQ(nome(), "original");
  // The old database was set aside under this name during the run and is dropped once the restore
  // has succeeded.
  EXPECT_FALSE(existe(s.database + "_tmp"));
}

TEST_F(RestauracaoDb, TruncatedDumpKeepsTheOldDatabase) {
  const std::string bytes = vorn_test::readText(dump);
  // The first half still begins with the right signature, so validarArquivo() lets it through. The
  // failure comes from pg_restore, when the old database has already been renamed and the new one
  // created, which makes the whole way back run.
  escreverArquivo(dump, bytes.substr(0, bytes.size() / 2));
  TRestauracaoVORN r({}, pasta.path());
  r.setPausa([] {});
  r.setArquivo(dump.string());
  EXPECT_FALSE(r.restaurar());
  EXPECT_TRUE(r.getHouveErro());
  EXPECT_FALSE(r.getRestaurou());
  const auto& p = r.getProgresso();
  EXPECT_EQ(p.back(), "Não foi possivel restaurar a base, base não alterada.") << juntar(p);
  // The output of pg_restore and the closing text form a single log entry with line breaks inside,
  // so its start and end are checked on the same line.
  EXPECT_TRUE(std::any_of(p.begin(), p.end(), [](const std::string& l) {
    return l.starts_with("Ocorreu um erro durante a Restauração: ") && l.ends_with(".\nErro executando restauração.\n");
  })) << juntar(p);
  // The old row under the configured name, and no "_tmp" left, together show that the database was
  // renamed back and not just copied or left aside.
  EXPECT_EQ(nome(), "alterado");
  EXPECT_FALSE(existe(s.database + "_tmp"));
}

TEST_F(RestauracaoDb, ForeignFileIsRefusedBeforeAnythingChanges) {
  // The message quotes at most the first three bytes: "QWB" without the two control bytes after
  // it, and just "P" from a file of one byte.
  struct Caso {
    std::string bytes;
    std::string assinatura;
  } casos[] = {{"QWB\x01\x02", "QWB"}, {"P", "P"}};
  for (const auto& c : casos) {
    escreverArquivo(dump, c.bytes);
    TRestauracaoVORN r({}, pasta.path());
    r.setPausa([] {});
    r.setArquivo(dump.string());
    r.restaurar();
    EXPECT_TRUE(terminaCom(
        r.getProgresso(),
        blocoDeErro("Arquivo com formato inválido para este padrão de restauração. \nAssinatura: " + c.assinatura)))
        << juntar(r.getProgresso());
  }
  // With no file chosen the path is empty, which is reported as a file that cannot be opened, its
  // name shown as ''.
  TRestauracaoVORN semArquivo({}, pasta.path());
  semArquivo.setPausa([] {});
  semArquivo.restaurar();
  EXPECT_TRUE(terminaCom(semArquivo.getProgresso(), blocoDeErro("Não foi possível abrir o arquivo ''.")));
  EXPECT_EQ(nome(), "alterado");
}

TEST_F(RestauracaoDb, LowerCaseSignatureIsAccepted) {
  std::string bytes = vorn_test::readText(dump);
  ASSERT_EQ(bytes.substr(0, 3), "PGD");
  // Changes only the first three characters, "PGD" to "pgd", and keeps the rest of the archive as
  // it was.
  escreverArquivo(pasta.path() / "minusculo.qwb", "pgd" + bytes.substr(3));
  TRestauracaoVORN r({}, pasta.path());
  r.setPausa([] {});
  r.setArquivo((pasta.path() / "minusculo.qwb").string());
  // Calls this step alone, so neither the database nor pg_restore takes part; a refusal would
  // throw and fail the test.
  r.validarArquivo();  // no exception
}

TEST_F(RestauracaoDb, OpenConnectionsStopTheRestoreUnlessTheyCloseInTime) {
  // Held open through the first two runs and closed only inside the third one's pause.
  auto aberta = std::make_unique<plat::db::Connection>(s);
  escreverArquivo(pasta.path() / "estranho.qwb", "XYZ");
  int pausas = 0;
  TRestauracaoVORN manual({}, pasta.path());
  manual.setPausa([&] { ++pausas; });
  manual.setArquivo(dump.string());
  manual.restaurar();
  // Manual mode checks once and gives up without waiting.
  EXPECT_EQ(pausas, 0);
  EXPECT_TRUE(terminaCom(manual.getProgresso(),
                         blocoDeErro("Existem conexões abertas com o banco de dados do VORN.\nVerifique se todas as "
                                     "instâncias do VORN estão fechadas.")));

  TRestauracaoVORN automatico({"vorn", dump.string()}, pasta.path());
  automatico.setPausa([&] { ++pausas; });
  EXPECT_FALSE(automatico.restaurar());
  EXPECT_FALSE(automatico.getRestaurou());
  // Sixty checks have 59 pauses between them: there is none after the last check, which gives up.
  EXPECT_EQ(pausas, 59);
  EXPECT_TRUE(terminaCom(automatico.getProgresso(),
                         blocoDeErro("Existem conexões abertas com o banco de dados do VORN.\nVerifique se todas as "
                                     "instâncias do VORN estão fechadas.")));
  EXPECT_EQ(nome(), "alterado");

  // The server ends while the tool waits: the restore goes on.
  pausas = 0;
  // The file has a wrong signature on purpose. Validation is the step right after the connection
  // check, so its message proves that the wait ended well, and the run stops before any database
  // is changed.
  TRestauracaoVORN espera({"vorn", (pasta.path() / "estranho.qwb").string()}, pasta.path());
  // Checks 1 to 3 find the connection and are each followed by a pause. The third pause closes it
  // and waits for its backend to go, so check 4 passes and the count stays at 3.
  espera.setPausa([&] {
    if (++pausas != 3) return;
    aberta.reset();
    // The backend leaves pg_stat_activity a moment after its client hangs up.
    (void)semConexoes();
  });
  espera.restaurar();
  EXPECT_EQ(pausas, 3);
  EXPECT_TRUE(
      terminaCom(espera.getProgresso(),
                 blocoDeErro("Arquivo com formato inválido para este padrão de restauração. \nAssinatura: XYZ")));
}

TEST_F(RestauracaoDb, LeftoverTemporaryDatabaseKeepsTheCurrentOne) {
  {
    plat::db::Connection admin(plat::testdb::clusterSettings());
    // Takes the name to which the current database would be renamed, so the run has to stop at the
    // move.
    admin.exec("CREATE DATABASE \"" + s.database + "_tmp\"");
  }
  TRestauracaoVORN r({}, pasta.path());
  r.setPausa([] {});
  r.setArquivo(dump.string());
  r.restaurar();
  EXPECT_TRUE(
      terminaCom(r.getProgresso(), blocoDeErro("Não é possível renomear base de dados. Detalhes: Base de dados '" +
                                               s.database + "_tmp' já existe..")))
      << juntar(r.getProgresso());
  EXPECT_EQ(nome(), "alterado");
  // The restore must not drop a temporary database that it did not make: it may be the data set
  // aside by an interrupted run.
  EXPECT_TRUE(existe(s.database + "_tmp"));
}

TEST_F(RestauracaoDb, FirstRestoreWithoutDatabase) {
  // conf.ini names a database that does not exist yet.
  const std::string nova = plat::testdb::uniqueDatabaseName("novo");
  // Written after SetUp made the dump, so the dump still comes from the fixture's database while
  // the restore aims at the new name.
  escreverConf(pasta.path(), s, nova);
  // A destructor does the clean-up, so it also runs when the test ends early through an exception.
  struct Limpeza {
    std::string base;
    ~Limpeza() {
      try {
        plat::db::Connection admin(plat::testdb::clusterSettings());
        admin.exec("DROP DATABASE IF EXISTS \"" + base + "\" WITH (FORCE)");
      } catch (...) {
        // In a destructor: a database left behind goes with the test cluster.
      }
    }
  } limpeza{nova};

  const std::string bytes = vorn_test::readText(dump);
  escreverArquivo(pasta.path() / "truncado.qwb", bytes.substr(0, bytes.size() / 2));
  TRestauracaoVORN falha({}, pasta.path());
  falha.setPausa([] {});
  falha.setArquivo((pasta.path() / "truncado.qwb").string());
  falha.restaurar();
  EXPECT_EQ(falha.getProgresso().back(), "Não foi possivel restaurar a base, base não alterada.");
  // With no current database there is nothing to set aside, so the step is left out of the log,
  // not merely reported as done.
  EXPECT_FALSE(contem(falha.getProgresso(), "Movendo dados para base temporária."));
  EXPECT_FALSE(existe(nova));  // the half-restored database is not left behind

  TRestauracaoVORN r({}, pasta.path());
  r.setPausa([] {});
  r.setArquivo(dump.string());
  r.restaurar();
  EXPECT_EQ(r.getProgresso().back(), "Restauração concluída com sucesso!") << juntar(r.getProgresso());
  // A copy, because `s` must go on naming the fixture's database, which TearDown uses to build the
  // temporary name.
  auto s2 = s;
  s2.database = nova;
  plat::db::Connection c(s2);
  EXPECT_EQ(c.exec("SELECT nome FROM tb_teste")[0]["nome"].asString(), "original");
}

// The server beside the tool is a script that says it started. A restore
// refused because its connections stayed open starts none (that server still
// runs); after a restore one is started, its output in DireruziVorn.log.
TEST_F(RestauracaoDb, TheServerIsStartedAgainOnlyWhenItWasStopped) {
  const auto servidor = pasta.path() / "DireruziVorn";
  escreverArquivo(servidor, "#!/bin/sh\necho servidor iniciado\n");
  ::chmod(servidor.c_str(), 0755);
  const auto log = pasta.path() / "DireruziVorn.log";

  // Makes the first run give up at the connection check, the one case in which iniciarServidor()
  // must do nothing.
  auto aberta = std::make_unique<plat::db::Connection>(s);
  TRestauracaoVORN recusada({"vorn", dump.string()}, pasta.path());
  recusada.setPausa([] {});
  EXPECT_FALSE(recusada.restaurar());
  recusada.iniciarServidor();

  aberta.reset();
  // Needed because the pauses are instant here: the second run's 60 checks would be over in a
  // moment and could still see the closing backend.
  ASSERT_TRUE(semConexoes());
  TRestauracaoVORN r({"vorn", dump.string()}, pasta.path());
  r.setPausa([] {});
  EXPECT_TRUE(r.restaurar()) << juntar(r.getProgresso());
  r.iniciarServidor();
  // The script runs on its own after iniciarServidor() returns, so its line may arrive later and
  // has to be waited for.
  ASSERT_TRUE(vorn_test::eventually([&] { return vorn_test::readText(log) == "servidor iniciado\n"; }))
      << vorn_test::readText(log);
  // A start by the refused run would have written its line as well.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  plat::reapDetached();
  EXPECT_EQ(vorn_test::readText(log), "servidor iniciado\n");
}
