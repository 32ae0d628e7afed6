#pragma once
// A transaction on one connection for the length of a scope: rolled back by
// the destructor unless commit() ran. Every step of the operation must use the
// same connection.

#include "platform/db/Connection.h"

namespace plat::db {

class Transaction {
 public:
  explicit Transaction(Connection& connection) : connection_(connection) { connection_.begin(); }
  ~Transaction() {
    if (!done_) connection_.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit() {
    connection_.commit();
    done_ = true;
  }
  Connection& connection() noexcept { return connection_; }

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace plat::db
