/*
 * Runs SQL on either a caller's connection or a pooled one taken at need. Each statement goes
 * through conexao() to get the connection and ends in devolverSeLivre(), on success and on failure
 * alike, so the pool gets it back unless a transaction or the keep setting holds it.
 */
#include "server/persistence/TQuery.h"

#include "platform/db/Connection.h"

TQuery::TQuery(std::string definicao) : fDefinicao(std::move(definicao)) {}

TQuery::TQuery(plat::db::Connection& conexaoDoChamador) : fConexaoExterna(&conexaoDoChamador) {}

// A pooled connection still in a transaction goes back through the pool,
// which rolls it back.
TQuery::~TQuery() { close(); }

plat::db::Connection& TQuery::conexao() {
  if (fConexaoExterna != nullptr) return *fConexaoExterna;
  // Only outside a transaction is a dead connection swapped: a fresh one in the middle would run
  // the remaining statements without the earlier ones.
  if (fConexao && fManterConexao && !fConexao->inTransaction() && !fConexao->looksUsable()) fConexao.release();
  if (!fConexao) fConexao = plat::db::pool(fDefinicao)->acquire();
  return *fConexao;
}

void TQuery::devolverSeLivre() noexcept {
  if (fConexaoExterna != nullptr || !fConexao || fConexao->inTransaction()) return;
  if (fManterConexao && fConexao->isOpen()) return;
  fConexao.release();
}

void TQuery::setManterConexao(bool manter) {
  fManterConexao = manter;
  devolverSeLivre();
}

int64_t TQuery::execSQL(std::string_view sql, const plat::db::Params& parametros) {
  fResultado = plat::db::Result();
  try {
    const auto r = conexao().exec(sql, parametros);
    devolverSeLivre();
    return r.affectedRows();
  } catch (...) {
    devolverSeLivre();
    throw;
  }
}

const plat::db::Result& TQuery::open(std::string_view sql, const plat::db::Params& parametros) {
  // Cleared first, so a failing statement leaves no rows of the one before. The reference returned
  // is to this member, which the next statement or close() empties.
  fResultado = plat::db::Result();
  try {
    fResultado = conexao().exec(sql, parametros);
  } catch (...) {
    devolverSeLivre();
    throw;
  }
  devolverSeLivre();
  return fResultado;
}

void TQuery::close() noexcept {
  fResultado = plat::db::Result();
  devolverSeLivre();
}

void TQuery::startTransaction() { conexao().begin(); }

void TQuery::commit() {
  conexao().commit();
  devolverSeLivre();
}

void TQuery::rollback() {
  // With no connection held there is nothing to undo, and conexao() would take one from the pool
  // just for that.
  if (fConexaoExterna == nullptr && !fConexao) return;
  conexao().rollback();
  devolverSeLivre();
}

bool TQuery::inTransaction() const {
  if (fConexaoExterna != nullptr) return fConexaoExterna->inTransaction();
  return fConexao && fConexao->inTransaction();
}
