/*
 * Counts and, when told to, breaks file calls before they reach the kernel. Each wrapper first
 * asks fails(); a true answer makes it return -1 with errno already set. FaultScope and CountScope
 * share the file-wide atomics below: both zero the counters and switch `active` on at entry and
 * off at exit. Two scopes must therefore not overlap, since the end of one silences the other.
 */
#include "platform/files/IoFaults.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace plat::io {

namespace {

constexpr int kOps = 5;

// Off in production: `active` stays false and every call pays one load.
std::atomic<bool> active{false};
std::atomic<uint64_t> calls[kOps];
std::atomic<int> armedOp{-1};
std::atomic<uint64_t> armedNth{0};
std::atomic<uint64_t> armedCount{1};
std::atomic<int> armedError{0};
std::atomic<bool> firedFlag{false};

}  // namespace

bool fails(Op op) {
  if (!active.load(std::memory_order_relaxed)) return false;
  const int i = static_cast<int>(op);
  // fetch_add gives the old value, so n is 1-based. Calls of an op that is not armed are counted
  // too.
  const uint64_t n = calls[i].fetch_add(1) + 1;
  const uint64_t nth = armedNth.load();
  // With nth 2 and count 3, calls 2, 3 and 4 give differences 0, 1, 2 and fail; call 5 gives 3 and
  // passes. Subtracting avoids nth + count, which would wrap for kFromThenOn.
  if (armedOp.load() != i || n < nth || n - nth >= armedCount.load()) return false;
  firedFlag.store(true);
  errno = armedError.load();
  return true;
}

ssize_t read(int fd, void* buffer, std::size_t count) {
  if (fails(Op::Read)) return -1;
  return ::read(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) {
  if (fails(Op::Read)) return -1;
  return ::pread(fd, buffer, count, offset);
}

ssize_t write(int fd, const void* buffer, std::size_t count) {
  if (fails(Op::Write)) return -1;
  return ::write(fd, buffer, count);
}

ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  if (fails(Op::Write)) return -1;
  return ::pwrite(fd, buffer, count, offset);
}

bool writeAll(int fd, const void* buffer, std::size_t count) {
  const auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // The wrapper above, not ::write, so every round is counted.
    const ssize_t n = write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write returning 0 leaves errno unset.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int fsync(int fd) {
  if (fails(Op::Sync)) return -1;
  return ::fsync(fd);
}

int fdatasync(int fd) {
  if (fails(Op::Sync)) return -1;
  return ::fdatasync(fd);
}

int rename(const char* from, const char* to) {
  if (fails(Op::Rename)) return -1;
  return ::rename(from, to);
}

int renameat2(const char* from, const char* to, unsigned flags) {
  if (fails(Op::Rename)) return -1;
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

namespace {

void resetCounts() {
  for (auto& c : calls) c.store(0);
}

}  // namespace

FaultScope::FaultScope(Op op, uint64_t nth, int error) : FaultScope(op, nth, error, 1) {}

FaultScope::FaultScope(Op op, uint64_t nth, int error, uint64_t count) {
  resetCounts();
  firedFlag.store(false);
  armedError.store(error);
  armedNth.store(nth);
  armedCount.store(count);
  armedOp.store(static_cast<int>(op));
  active.store(true);
}

FaultScope::~FaultScope() {
  active.store(false);
  armedOp.store(-1);
}

bool FaultScope::fired() const { return firedFlag.load(); }

CountScope::CountScope() {
  resetCounts();
  // -1 matches no Op: calls are counted, none fails.
  armedOp.store(-1);
  active.store(true);
}

CountScope::~CountScope() { active.store(false); }

uint64_t CountScope::count(Op op) const { return calls[static_cast<int>(op)].load(); }

}  // namespace plat::io
