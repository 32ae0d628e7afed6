/*
 * Supplies the real clock as one shared object, built on first use, that takes dates from
 * plat::now() and pauses by putting the calling thread to sleep.
 */
#include "platform/base/Clock.h"

#include <thread>

namespace plat {

namespace {

class SystemClock final : public Clock {
 public:
  TDateTime now() override { return plat::now(); }
  void sleep(std::chrono::milliseconds duration) override {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
  }
  std::chrono::milliseconds monotonic() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace plat
