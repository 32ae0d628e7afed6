#pragma once
// Base of every data-access class. Each object has its own query, and with it
// its own pooled connection of "pg_qw" (taken at the first statement, given
// back after each one outside a transaction), so two objects on two threads
// never share a connection and the base needs no lock. An object that takes
// part in a caller's transaction is built over the caller's connection.
//
// Errors of the database reach the caller as plat::db::DatabaseError.

#include <memory>

#include "server/persistence/TQuery.h"

namespace plat::db {
class Connection;
}

class TDataAccessObject {
 public:
  TDataAccessObject();
  // Every statement on `conexao` (the caller's, with its transaction).
  explicit TDataAccessObject(plat::db::Connection& conexao);
  virtual ~TDataAccessObject();
  TDataAccessObject(const TDataAccessObject&) = delete;
  TDataAccessObject& operator=(const TDataAccessObject&) = delete;

  // Keeps the object's pooled connection between statements (for the few
  // long-lived objects whose owner serialises their use); see TQuery.
  void setManterConexao(bool manter) { query->setManterConexao(manter); }

 protected:
  std::unique_ptr<TQuery> query;
};

// A new query on a connection of its own from "pg_qw", for a second statement
// while another result is being walked. The caller owns it.
std::unique_ptr<TQuery> getNewQueryWithConnectionParameters();
