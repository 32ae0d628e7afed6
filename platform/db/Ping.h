#pragma once
// Whether a database server answers, without logging in.

#include "platform/db/ConnectionSettings.h"

namespace plat::db {

enum class PingResult { Ok, Rejecting, NoResponse, NoAttempt };

// One probe (PQping): Ok when the server accepts connections, Rejecting while it
// starts or shuts down, NoResponse when nothing answers.
PingResult ping(const ConnectionSettings& settings);

}  // namespace plat::db
