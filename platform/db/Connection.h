#pragma once
// One open database connection. Used by one thread at a time. Statements run
// with bound parameters only; without a transaction each statement commits by
// itself.
//
// A transaction belongs to the connection: begin(), then every step of the
// operation runs on this same connection (pass it to each data-access object
// involved), then commit() or rollback(). Never take a second pooled
// connection while this one holds uncommitted rows: the second would wait
// forever on a lock or foreign-key check of the first.
//
// Failures throw DatabaseError. When the connection broke (server gone,
// network cut), connectionBroken() is true and isOpen() turns false; the pool
// then drops it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db/ConnectionSettings.h"
#include "platform/db/Params.h"
#include "platform/db/Result.h"

namespace plat::db {

class Connection {
 public:
  // Connects at once; throws DatabaseError (connectionBroken) when it can't.
  explicit Connection(const ConnectionSettings& settings);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // One statement (no ';'-separated lists): $1, $2 ... are the params. A text
  // value holding a NUL character is refused (DatabaseError, SQLSTATE 22021)
  // before anything is sent: the connection stays as it was. Outside a
  // transaction the statement is prepared on its second run on this
  // connection and executed prepared after (the most recent 128 texts are
  // kept); results and errors are those of an unprepared run.
  Result exec(std::string_view sql, const Params& params = {});

  // A script of several statements without parameters, run as one text by the
  // server (used for schema and migration scripts). Stops at the first error.
  void execScript(std::string_view script);

  void begin();
  void commit();
  void rollback();  // never throws; a broken connection simply stays broken
  bool inTransaction() const noexcept;

  bool isOpen() const noexcept;
  // False when the server has closed the connection or sent something while it
  // lay idle (a shutdown notice): such a connection must not be lent again.
  bool looksUsable() const noexcept;

  const std::string& database() const noexcept;
  // Statements this connection has prepared so far (a text prepared again
  // after it was dropped counts again).
  std::size_t statementsPrepared() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat::db
