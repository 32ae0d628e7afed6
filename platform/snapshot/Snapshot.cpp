/*
 * Supplies a provider that refuses every request, setting the reason and returning null.
 */
#include "platform/snapshot/Snapshot.h"

namespace plat {

namespace {

class NoSnapshots final : public SnapshotProvider {
 public:
  std::unique_ptr<Snapshot> take(const std::string&, std::string& reason) override {
    reason = "Este sistema não oferece cópias de sombra de volumes.";
    return nullptr;
  }
};

}  // namespace

SnapshotProvider& systemSnapshotProvider() {
  // Built on the first call and shared by all callers.
  static NoSnapshots provider;
  return provider;
}

}  // namespace plat
