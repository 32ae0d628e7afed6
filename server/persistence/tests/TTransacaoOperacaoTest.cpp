/*
 * Checks that operations spanning several data access objects are stored together or not at all,
 * and that such an operation can run inside a caller's transaction. A small test class performs
 * two inserts through two objects sharing one connection. The last test covers a kept connection
 * that the server has closed.
 */
#include "server/persistence/TTransacaoOperacao.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/db/DatabaseError.h"
#include "server/persistence/TDataAccessObject.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

class TPersisteGrupoTeste : public TDataAccessObject {
 public:
  using TDataAccessObject::TDataAccessObject;

  // Two groups in one operation; the second fails when asked to.
  void inserirDois(const std::string& descricao, bool falharNoSegundo) {
    // Leaving the method by an exception skips commit(), and the first insert is then undone.
    TTransacaoOperacao transacao(*query);
    query->execSQL("INSERT INTO tb_grupos (descricao) VALUES ($1)", {descricao});
    // Built on the transaction's connection; with one of its own, its insert would not belong to
    // this transaction.
    TPersisteGrupoTeste outro(transacao.conexao());
    outro.query->execSQL(falharNoSegundo ? "INSERT INTO tb_grupos (id_grupo) VALUES (NULL)"
                                         : "INSERT INTO tb_grupos (descricao) VALUES ($1)",
                         falharNoSegundo ? plat::db::Params{} : plat::db::Params{descricao});
    transacao.commit();
  }
  // The server process id identifies the connection in use.
  int pid() {
    const int p = query->open("SELECT pg_backend_pid() AS p")[0]["p"].asInt();
    query->close();
    return p;
  }
  TQuery& q() { return *query; }
};

class TTransacaoOperacaoDb : public BancoTeste {
 protected:
  int grupos(const std::string& descricao) {
    return inteiro("SELECT count(*) FROM tb_grupos WHERE descricao = $1", {descricao});
  }
};

}  // namespace

TEST_F(TTransacaoOperacaoDb, BothRowsOrNeither) {
  TPersisteGrupoTeste().inserirDois("ok", false);
  EXPECT_EQ(grupos("ok"), 2);
  EXPECT_THROW(TPersisteGrupoTeste().inserirDois("falha", true), plat::db::DatabaseError);
  EXPECT_EQ(grupos("falha"), 0);
  EXPECT_EQ(plat::db::pool("pg_qw")->idleCount(), 1u);  // the connection went back
}

TEST_F(TTransacaoOperacaoDb, AnOperationOnACallersTransactionJoinsIt) {
  TPersisteGrupoTeste chamador;
  chamador.q().startTransaction();
  // The commit() inside must not end a transaction it did not start, so the caller's rollback
  // still removes both rows.
  TPersisteGrupoTeste(chamador.q().conexao()).inserirDois("junto", false);
  EXPECT_TRUE(chamador.q().inTransaction());  // not committed by the operation
  chamador.q().rollback();
  EXPECT_EQ(grupos("junto"), 0);
}

TEST_F(TTransacaoOperacaoDb, AKeptConnectionSurvivesTheServerClosingIt) {
  TPersisteGrupoTeste dao;
  dao.setManterConexao(true);
  const int primeiro = dao.pid();
  EXPECT_EQ(dao.pid(), primeiro);  // kept between statements
  EXPECT_EQ(plat::db::pool("pg_qw")->idleCount(), 0u);
  sql("SELECT pg_terminate_backend($1)", {primeiro});
  // Termination is just a signal, so this waits up to 500 × 10 ms, five seconds, for the process
  // to vanish.
  for (int i = 0; i < 500 && inteiro("SELECT count(*) FROM pg_stat_activity WHERE pid = $1", {primeiro}) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The kept connection was closed by the server while idle: the next
  // statement runs on a fresh one instead of failing.
  EXPECT_NE(dao.pid(), primeiro);
}
