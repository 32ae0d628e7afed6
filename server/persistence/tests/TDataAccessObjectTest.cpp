/*
 * Exercises the base class of the data-access objects through a small subclass that inserts and
 * reads groups in a temporary database. The fixture registers that database as the pool pg_qw,
 * from which an object without an explicit connection takes one when it runs a statement. Outside
 * a transaction the connection returns to the pool after the statement; inside one the object
 * keeps it until commit or rollback. The tests watch this through the server process id and the
 * pool's idle count, and also cover the guard that closes a query on leaving a scope.
 */
#include "server/persistence/TDataAccessObject.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"

namespace {

// A data-access class as the persistence units write them.
class TPersisteTeste : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // RETURNING hands back the new id in the same statement, so two threads inserting at once each
  // get their own. The id is copied out before close, since closing empties the result.
  int inserirGrupo(const std::string& descricao) {
    const auto& r = query->open("INSERT INTO tb_grupos (descricao) VALUES ($1) RETURNING id_grupo", {descricao});
    const int id = r[0]["id_grupo"].asInt();
    query->close();
    return id;
  }
  std::string descricao(int id) {
    const auto& r = query->open("SELECT descricao FROM tb_grupos WHERE id_grupo = $1", {id});
    // A group that does not exist gives an empty text, which the rollback test uses as its sign of
    // absence.
    std::string d = r.empty() ? "" : r[0]["descricao"].asString();
    query->close();
    return d;
  }
  // Two equal values mean the same server process, and so the same connection.
  int pid() { return query->open("SELECT pg_backend_pid() AS p")[0]["p"].asInt(); }
  // Reads `coluna` of the groups under the closing guard, as the
  // persistence units read; an unknown column throws half-way.
  int lerComFechamento(const std::string& coluna) {
    // Declared before the query is opened, so it also closes the query when the column lookup
    // throws inside the loop.
    const auto fechar = query->fecharAoSair();
    int soma = 0;
    for (const auto& linha : query->open("SELECT id_grupo, descricao FROM tb_grupos")) soma += linha[coluna].asInt();
    return soma;
  }
  TQuery& q() { return *query; }
};

class TDataAccessObjectDb : public ::testing::Test {
 protected:
  // db_ is already built when this body runs, because members are initialised first.
  TDataAccessObjectDb() { plat::db::define("pg_qw", db_.settings()); }
  // Runs before db_ is destroyed, so the pool's definition goes before its database does.
  ~TDataAccessObjectDb() override { plat::db::undefine("pg_qw"); }
  plat::testdb::TestDatabase db_;
};

}  // namespace

TEST_F(TDataAccessObjectDb, TextsWithApostrophesComeBackUnchanged) {
  TPersisteTeste dao;
  const int id = dao.inserirGrupo("Grupo d'Água; '--");
  EXPECT_EQ(dao.descricao(id), "Grupo d'Água; '--");
}

TEST_F(TDataAccessObjectDb, ObjectsOnTwoThreadsUseTheirOwnConnections) {
  int pids[2] = {0, 0};
  std::thread a([&] {
    TPersisteTeste dao;
    // Without the transaction each statement would give its connection back, and the two threads
    // could take turns on a single one.
    dao.q().startTransaction();  // holds its connection
    pids[0] = dao.pid();
    for (int i = 0; i < 20; ++i) dao.inserirGrupo("a");
    dao.q().commit();
  });
  std::thread b([&] {
    TPersisteTeste dao;
    dao.q().startTransaction();
    pids[1] = dao.pid();
    for (int i = 0; i < 20; ++i) dao.inserirGrupo("b");
    dao.q().commit();
  });
  a.join();
  b.join();
  EXPECT_NE(pids[0], pids[1]);
  TPersisteTeste dao;
  // The id filter keeps only the rows inserted here, 20 + 20 = 40, and leaves out groups with ids
  // from 10000 up.
  EXPECT_EQ(dao.q().open("SELECT count(*) AS n FROM tb_grupos WHERE id_grupo < 10000")[0]["n"].asInt(), 40);
}

TEST_F(TDataAccessObjectDb, TheConnectionGoesBackToThePoolAfterEachStatement) {
  auto pool = plat::db::pool("pg_qw");
  {
    TPersisteTeste dao;
    dao.q().open("SELECT 1");  // left open: results live on the client side
    EXPECT_EQ(pool->idleCount(), 1u);
  }
  EXPECT_EQ(pool->idleCount(), 1u);
}

TEST_F(TDataAccessObjectDb, TheClosingGuardLeavesNoRowsOnEveryPathOut) {
  TPersisteTeste dao;
  dao.inserirGrupo("um");
  // The first name takes the normal way out and the second the exception; both must end with no
  // rows and one idle connection.
  for (const std::string coluna : {"id_grupo", "nao_existe"}) {
    if (coluna == "id_grupo") {
      EXPECT_GT(dao.lerComFechamento(coluna), 0);
    } else {
      EXPECT_THROW(dao.lerComFechamento(coluna), plat::Exception);
    }
    EXPECT_TRUE(dao.q().resultado().empty()) << coluna;
    EXPECT_EQ(plat::db::pool("pg_qw")->idleCount(), 1u) << coluna;
  }
}

TEST_F(TDataAccessObjectDb, ClosingTwiceOrNeverOpenedDoesNothing) {
  TPersisteTeste nuncaAberto;
  nuncaAberto.q().close();
  nuncaAberto.q().close();
  TPersisteTeste dao;
  {
    // The inner guard closes the query first, so the outer one closes it a second time, which must
    // do nothing.
    const auto fora = dao.q().fecharAoSair();
    {
      const auto dentro = dao.q().fecharAoSair();
      dao.q().open("SELECT 1 AS um");
    }
    EXPECT_TRUE(dao.q().resultado().empty());
  }
  EXPECT_EQ(dao.q().open("SELECT 2 AS dois")[0]["dois"].asInt(), 2);
}

TEST_F(TDataAccessObjectDb, TheClosingGuardKeepsAnOpenTransaction) {
  TPersisteTeste dao;
  dao.q().startTransaction();
  // Taken inside the transaction, to show after the guard has run that the same connection is
  // still held.
  const int pid = dao.pid();
  {
    const auto fechar = dao.q().fecharAoSair();
    dao.q().execSQL("INSERT INTO tb_grupos (descricao) VALUES ('na transacao')");
  }
  ASSERT_TRUE(dao.q().inTransaction());
  EXPECT_EQ(dao.pid(), pid);
  dao.q().rollback();
  EXPECT_EQ(dao.q().open("SELECT count(*) AS n FROM tb_grupos WHERE descricao = 'na transacao'")[0]["n"].asInt(), 0);
}

TEST_F(TDataAccessObjectDb, ATransactionIsSharedByPassingItsConnection) {
  TPersisteTeste principal;
  principal.q().startTransaction();
  const int grupo = principal.inserirGrupo("novo");
  {
    // A second object inside the same transaction: the reference to the
    // uncommitted group is checked on the same connection, so nothing waits.
    TPersisteTeste participante(principal.q().conexao());
    // The row refers to a group that is not committed yet, which only the connection that inserted
    // it can see.
    participante.q().execSQL(
        "INSERT INTO tb_usuarios (nome, usuario, senha, id_grupo, id_configuracao) VALUES ('n', 'u', '', $1, 10001)",
        {grupo});
  }
  principal.q().rollback();
  TPersisteTeste leitor;
  EXPECT_EQ(leitor.descricao(grupo), "");
  EXPECT_EQ(leitor.q().open("SELECT count(*) AS n FROM tb_usuarios WHERE usuario = 'u'")[0]["n"].asInt(), 0);
}

TEST(TDataAccessObjectStoppedDb, CreatingSucceedsAndTheFirstStatementFails) {
  auto s = plat::testdb::clusterSettings();
  // Nothing is expected to listen on port 1, so the first attempt to connect fails.
  s.port = "1";
  plat::db::define("pg_qw", s);
  TPersisteTeste dao;  // no connection yet
  EXPECT_THROW(dao.descricao(1), plat::db::DatabaseError);
  plat::db::undefine("pg_qw");
}
