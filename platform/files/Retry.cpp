/*
 * Repeats a file open with pauses taken through a swappable sleep function, and hands back the
 * last status.
 */
#include "platform/files/Retry.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace plat {

namespace {
std::atomic<SleepFunction> sleepFunction{nullptr};
}

void setSleepFunction(SleepFunction function) { sleepFunction.store(function); }

void sleepMilliseconds(int milliseconds) {
  if (SleepFunction f = sleepFunction.load()) {
    f(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

OpenStatus openWithRetries(File& file, const std::string& path, FileAccess access, FileShare share,
                           const RetryPolicy& policy) {
  // Returned as it is when policy.attempts is below 1; the file is then not touched.
  OpenStatus status = OpenStatus::Failed;
  for (int attempt = 1; attempt <= policy.attempts; ++attempt) {
    status = file.open(path, access, share);
    if (status == OpenStatus::Ok) return status;
    // Four attempts pause three times, or four with waitAfterLast.
    if (attempt < policy.attempts || policy.waitAfterLast) sleepMilliseconds(policy.waitMilliseconds);
  }
  return status;
}

}  // namespace plat
