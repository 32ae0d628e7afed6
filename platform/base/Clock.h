#pragma once
// Time as code that waits sees it: the moment now, and pauses. Code that
// stamps times or waits takes a Clock& so that tests can let minutes pass at
// once (a test clock moves its own time forward in sleep).

#include <chrono>

#include "platform/base/DateTime.h"

namespace plat {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time, as plat::now().
  virtual TDateTime now() = 0;
  // Returns after `duration` (nothing for zero or less).
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  // Time that only moves forward, at the pace of real time, whatever is done
  // to the machine's clock: compare two readings, never a reading with now().
  virtual std::chrono::milliseconds monotonic() = 0;

  // The machine's clock; stateless, so any thread may use it.
  static Clock& system();
};

}  // namespace plat
