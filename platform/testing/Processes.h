#pragma once
// Helpers for tests that watch real processes: names no other test process
// uses, and a bounded poll for what another process does in its own time.

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace vorn_test {

// A name no other test process uses at the same time.
inline std::string uniqueName(const std::string& stem) { return stem + std::to_string(::getpid()); }

// Polls `condition` every few milliseconds for up to `limit`. The limit is
// only a safety net for a condition that never comes: a loaded machine can
// take many seconds to start a process or let it write a file.
template <typename F>
bool eventually(F&& condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace vorn_test
