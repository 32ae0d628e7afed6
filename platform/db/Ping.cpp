/*
 * Asks libpq's PQping about the server in the settings and turns its answer into a PingResult,
 * with unknown codes becoming NoAttempt.
 */
#include "platform/db/Ping.h"

#include <libpq-fe.h>

namespace plat::db {

PingResult ping(const ConnectionSettings& settings) {
  switch (PQping(connectionString(settings).c_str())) {
    case PQPING_OK: return PingResult::Ok;
    case PQPING_REJECT: return PingResult::Rejecting;
    case PQPING_NO_RESPONSE: return PingResult::NoResponse;
    case PQPING_NO_ATTEMPT:
    default: return PingResult::NoAttempt;
  }
}

}  // namespace plat::db
