#pragma once
// Private to the database layer's .cpp files: what a Result shares.

#include <pqxx/result>

namespace plat::db {

struct ResultData {
  pqxx::result result;
};

}  // namespace plat::db
