#pragma once
// The exception of the database layer: the database's own message, with its
// SQLSTATE when the server sent one, and whether the connection broke (a
// broken connection is dropped by the pool, never lent again).

#include <string>

#include "platform/base/Exception.h"

namespace plat::db {

class DatabaseError : public plat::Exception {
 public:
  DatabaseError(const std::string& message, std::string sqlState = {}, bool broken = false)
      : plat::Exception(message), sqlState_(std::move(sqlState)), broken_(broken) {}

  // Five characters such as "23505" (unique violation); empty when unknown.
  const std::string& sqlState() const noexcept { return sqlState_; }
  bool connectionBroken() const noexcept { return broken_; }
  bool uniqueViolation() const noexcept { return sqlState_ == "23505"; }

 private:
  std::string sqlState_;
  bool broken_;
};

}  // namespace plat::db
