/*
 * Opens a transaction only when the query has none, so nested operations join the outer one; only
 * the object that opened it commits, or rolls back when destroyed uncommitted.
 */
#include "server/persistence/TTransacaoOperacao.h"

#include "server/persistence/TQuery.h"

TTransacaoOperacao::TTransacaoOperacao(TQuery& query) : fQuery(query) {
  if (!fQuery.inTransaction()) {
    fQuery.startTransaction();
    fPropria = true;
  }
}

TTransacaoOperacao::~TTransacaoOperacao() {
  if (fPropria && !fConcluida) fQuery.rollback();  // never throws
}

void TTransacaoOperacao::commit() {
  if (fPropria && !fConcluida) fQuery.commit();
  fConcluida = true;
}

plat::db::Connection& TTransacaoOperacao::conexao() { return fQuery.conexao(); }
