#pragma once
// The moment from which the history's trims count the age of a row. The
// machine's clock alone will not do: set a year ahead, before the start or
// while the server runs, it makes the whole history look old, and the rows
// the server writes under it would soon make any "newest row" look recent.
//
// So the reference is the newest log row stamped before this process
// started, advanced by the time the process has run as a monotonic count
// (which no change of the clock moves); the clock itself when it is earlier.
// Rows written by the process never move it: only rows older than its start
// count, and they are read once. Without such rows (a new database) the clock
// at the start stands in for them. After the server was stopped for some
// days the reference lags by those days until the next start: the trims then
// keep more, never less, than the right clock would.
//
// One object per process (processo()), shared by the start-up trim and the
// scheduler's daily one; tests build their own over a clock of theirs.
// Safe to use from several threads.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/DateTime.h"

namespace plat {
class Clock;
}
namespace plat::db {
class Connection;
}

class TReferenciaLimpeza {
 public:
  // The start is now: `relogio`'s now() and monotonic(). `relogio` must
  // outlive the object.
  explicit TReferenciaLimpeza(plat::Clock& relogio);
  TReferenciaLimpeza(const TReferenciaLimpeza&) = delete;
  TReferenciaLimpeza& operator=(const TReferenciaLimpeza&) = delete;

  // The process's own, over the machine's clock, started at its first call:
  // the program calls it before it writes anything.
  static TReferenciaLimpeza& processo();

  struct Momento {
    plat::TDateTime agora = 0;       // the clock's
    plat::TDateTime referencia = 0;  // what the trims count from; never later than agora
    // The log's warning when the clock and the reference differ by more than
    // a day; empty otherwise.
    std::string aviso;
  };
  // Reads the log's newest row on `conexao` at the first call that
  // succeeds (a failing read throws the database's error); later calls ask
  // the database nothing.
  Momento momento(plat::db::Connection& conexao);

  plat::Clock& relogio() const { return fRelogio; }

 private:
  plat::Clock& fRelogio;
  const plat::TDateTime fInicio;
  const std::chrono::milliseconds fInicioMonotonico;
  std::mutex fMutex;
  std::optional<plat::TDateTime> fBase;
};
