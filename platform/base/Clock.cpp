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
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace plat
