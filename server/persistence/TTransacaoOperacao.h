#pragma once
// The transaction of one data-access operation that writes more than one
// statement: every statement, its own and those of the other data-access
// objects it builds over conexao(), runs on the one connection of the
// object's query, so the rows are written together or not at all.
//
// When the query already works inside a transaction (an object built over a
// caller's connection that has one open), the operation joins it: nothing is
// begun, committed or rolled back here, the caller decides.
//
//   TTransacaoOperacao transacao(*query);
//   query->open("INSERT ... RETURNING id", {...});
//   TPersisteOutro outro(transacao.conexao());
//   outro.inserir(...);
//   transacao.commit();
//
// Used by one thread, for the length of one operation.

namespace plat::db {
class Connection;
}
class TQuery;

class TTransacaoOperacao {
 public:
  explicit TTransacaoOperacao(TQuery& query);
  // Rolls back an own transaction that was not committed (an exception left
  // the operation) and gives the connection back to the pool.
  ~TTransacaoOperacao();
  TTransacaoOperacao(const TTransacaoOperacao&) = delete;
  TTransacaoOperacao& operator=(const TTransacaoOperacao&) = delete;

  void commit();
  // The connection to build the other data-access objects of the operation on.
  plat::db::Connection& conexao();

 private:
  TQuery& fQuery;
  bool fPropria = false;
  bool fConcluida = false;
};
