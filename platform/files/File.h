#pragma once
// The one way any code opens a file that the desktop programs share: data,
// memo, index and control files, backups and archives.
//
// What the desktop programs get from their platform and we give here:
// - Share modes. An open may deny others reading and/or writing. Among our own
//   processes this is emulated with open-file-description locks on sentinel
//   bytes far beyond any data (FORMAT.md of the record engine lists them): an
//   open that conflicts with another's share mode fails at once with
//   OpenStatus::SharingViolation, which callers retry. Windows programs do not
//   see these locks.
// - Byte-range locks (lock/unlock/isLocked) that never wait, belong to the
//   handle (closing it or ending the process releases them) and, as on
//   Windows, cannot overlap: not even on the same handle. An unlock must name
//   exactly a range this handle holds.
// - Names resolved without regard to case (FileNames.h), so "EMPRESAS.QD" finds
//   "Empresas.qd".
//
// A file opened for reading only is still opened read-write when permitted, so
// its record locks are exclusive locks like everyone else's; writes through
// it are refused (EBADF) all the same.
//
// One handle may be used from several threads: the lock bookkeeping has its
// own mutex. Reads, writes and seeks share the handle's position, so threads
// that use them on one handle must serialise themselves.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace plat {

enum class FileAccess { Read, ReadWrite };
enum class FileShare { DenyNone, DenyWrite, DenyAll };
enum class OpenStatus { Ok, NotFound, SharingViolation, Failed };
enum class LockStatus { Ok, Held, Failed };

class File {
 public:
  File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file; never creates one. On any status but Ok the object
  // is closed and errorText() tells why (in Portuguese, with the name).
  OpenStatus open(const std::string& path, FileAccess access, FileShare share);
  // Releases every lock of the handle and closes it. Safe when closed.
  void close();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool readOnly() const { return readOnly_; }
  const std::string& errorText() const { return error_; }

  // At the handle's position; the count moved, or -1 (errno set). A short
  // count only at the end of the file.
  int64_t read(void* buffer, std::size_t count);
  int64_t write(const void* buffer, std::size_t count);
  // At an explicit offset; the position does not move.
  int64_t readAt(void* buffer, std::size_t count, int64_t offset);
  int64_t writeAt(const void* buffer, std::size_t count, int64_t offset);
  // The new position, or -1.
  int64_t seek(int64_t offset, int whence = SEEK_SET);
  int64_t position() const;
  int64_t size() const;  // -1 on failure
  bool truncate(int64_t length);
  bool flush();

  // Takes [offset, offset + length) for this handle. Held when another handle
  // (of any process) or this handle already holds an overlapping range.
  LockStatus lock(uint64_t offset, uint64_t length);
  // Failed unless this handle holds exactly that range.
  LockStatus unlock(uint64_t offset, uint64_t length);
  // True when the range, or part of it, is held by this handle or any other.
  // Takes nothing.
  bool isLocked(uint64_t offset, uint64_t length);

 private:
  struct Locks;
  int fd_ = -1;
  bool readOnly_ = false;
  std::string path_;
  std::string error_;
  std::unique_ptr<Locks> locks_;
};

// Closes a File that outlives the scope (a member opened anew for each
// operation) on every path out of it, exceptions included. `f` must outlive
// the guard.
class CloseOnExit {
 public:
  explicit CloseOnExit(File& f) : f_(f) {}
  ~CloseOnExit() { f_.close(); }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  File& f_;
};

// Offset of the lock range of a record as the desktop programs compute it: in
// 32 bits, wrapping, then widened without sign.
inline uint64_t recordLockOffset(uint32_t base, uint32_t record, uint32_t recordSize) {
  return static_cast<uint64_t>(static_cast<uint32_t>(base + record * recordSize));
}

}  // namespace plat
