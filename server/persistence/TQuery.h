#pragma once
// The query object of the data-access classes: runs one statement at a time on
// a connection of the pooled definition "pg_qw" and keeps the last result.
//
// The connection is taken from the pool at the first statement and given
// back as soon as the statement's result is read (results live on the client
// side), unless a transaction is open on it: then it stays until commit() or
// rollback(). A query built over a caller's connection (to join the caller's
// transaction) never gives it back; the caller owns it.
//
// Statement pattern: execSQL for statements without rows, open for SELECT or
// INSERT ... RETURNING; every value is a parameter ($1, $2 ...). Read the
// result by column name. Used by one thread at a time.
//
// A query closes itself when destroyed. The long-lived query of a data-access
// object is closed at the end of each method by the guard of fecharAoSair().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/Params.h"
#include "platform/db/Pool.h"
#include "platform/db/Result.h"

namespace plat::db {
class Connection;
}

class TQuery {
 public:
  // On pooled connections of the definition `definicao`.
  explicit TQuery(std::string definicao = "pg_qw");
  // On the caller's connection, which must outlive the query.
  explicit TQuery(plat::db::Connection& conexaoDoChamador);
  ~TQuery();
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  // Runs a statement that answers no rows; the number of rows it changed.
  int64_t execSQL(std::string_view sql, const plat::db::Params& parametros = {});
  // Runs a statement that answers rows and keeps them as the current result.
  const plat::db::Result& open(std::string_view sql, const plat::db::Params& parametros = {});
  const plat::db::Result& resultado() const { return fResultado; }
  // Forgets the result; gives the connection back unless a transaction is open.
  // Closing a closed query does nothing; never throws, so destructors call it.
  void close() noexcept;

  // Closes the query when the returned guard goes out of scope, on every path
  // out of the caller's block, exceptions included:
  //   const auto fechar = query->fecharAoSair();
  class FechamentoAoSair {
   public:
    explicit FechamentoAoSair(TQuery& query) noexcept : fQuery(query) {}
    ~FechamentoAoSair() { fQuery.close(); }
    FechamentoAoSair(const FechamentoAoSair&) = delete;
    FechamentoAoSair& operator=(const FechamentoAoSair&) = delete;

   private:
    TQuery& fQuery;
  };
  [[nodiscard]] FechamentoAoSair fecharAoSair() noexcept { return FechamentoAoSair(*this); }

  // A transaction on this query's connection; every statement until commit
  // or rollback runs in it. Pass conexao() to other data-access objects that
  // take part.
  void startTransaction();
  void commit();
  void rollback();
  bool inTransaction() const;

  // The connection, taken from the pool now if none is held.
  plat::db::Connection& conexao();

  // Keeps the pooled connection between statements instead of giving it back
  // after each one (for the long-lived objects of the message service). A
  // kept connection that broke or that the server closed while it lay idle
  // is given up before the next statement, which then takes a fresh one.
  void setManterConexao(bool manter);

 private:
  void devolverSeLivre() noexcept;

  std::string fDefinicao;
  plat::db::Connection* fConexaoExterna = nullptr;
  plat::db::PooledConnection fConexao;
  plat::db::Result fResultado;
  bool fManterConexao = false;
};
