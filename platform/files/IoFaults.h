#pragma once
// A switch for the tests that makes one chosen read, write, sync, rename or
// database statement fail as a full disk, a failing device or a dropped
// connection would, so the code above it can be shown to report the failure
// and to leave nothing half-written under a final name.
//
// The writers of data the office keeps make their system calls through the
// wrappers below (File does, and renameNoReplace); a writer that goes through
// a stream asks fails() at the point where the stream would have written or
// been synced. When nothing is armed each call costs one relaxed atomic load.
//
// The usual test walks every call an operation makes: count them once with a
// CountScope, then for n = 1..count arm the nth with a FaultScope and check
// that the operation reports the failure and loses nothing.
//
// Threading: safe from any thread; the counters are shared by all threads, so
// a test arms only around work it starts and waits for.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace plat::io {

enum class Op { Read, Write, Sync, Rename, Statement };

// True when this call of `op` is the armed one: errno is then set to the
// armed error and the caller must behave as if the system call had failed.
bool fails(Op op);

// The system calls, each failing first when armed.
ssize_t read(int fd, void* buffer, std::size_t count);
ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t write(int fd, const void* buffer, std::size_t count);
ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset);
int fsync(int fd);
int fdatasync(int fd);
// Writes all `count` bytes at the descriptor's position, going on after a
// short write or EINTR: true, or false with errno set (a write that takes
// nothing counts as EIO). Each write call can be the armed one. The one
// write-all loop of the programs' own files (File keeps its own for its
// handle).
bool writeAll(int fd, const void* buffer, std::size_t count);
// ::rename, and renameat2 with its flags (RENAME_NOREPLACE).
int rename(const char* from, const char* to);
int renameat2(const char* from, const char* to, unsigned flags);

// Arms the nth call (1-based) of `op` from now to fail with `error` (an errno
// value: ENOSPC, EIO; for Statement the connection is cut and `error` is not
// used). One fault at a time; the scope's end disarms it.
class FaultScope {
 public:
  // Every call from the nth on fails, as on a disk that stays full; for the
  // code that tries a failed write again.
  static constexpr uint64_t kFromThenOn = UINT64_MAX;

  FaultScope(Op op, uint64_t nth, int error);
  // The nth call and the `count` - 1 calls after it fail.
  FaultScope(Op op, uint64_t nth, int error, uint64_t count);
  ~FaultScope();
  FaultScope(const FaultScope&) = delete;
  FaultScope& operator=(const FaultScope&) = delete;
  // Whether the armed call was reached.
  bool fired() const;
};

// Counts the calls of every op made while it lives.
class CountScope {
 public:
  CountScope();
  ~CountScope();
  CountScope(const CountScope&) = delete;
  CountScope& operator=(const CountScope&) = delete;
  uint64_t count(Op op) const;
};

}  // namespace plat::io
