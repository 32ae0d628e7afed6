#include "platform/files/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"

namespace plat {

namespace {

// Sentinel bytes of the share-mode emulation, far beyond any record or record
// lock (those stay below 2^33). Each open holds a read lock on the bytes of
// what it does and denies; it then looks for another open's lock on the bytes
// that conflict with it. Taking before looking means two racing opens cannot
// both miss each other (at worst both fail and retry).
constexpr uint64_t kSentinel = uint64_t{1} << 62;
constexpr uint64_t kHasRead = kSentinel + 0;
constexpr uint64_t kHasWrite = kSentinel + 1;
constexpr uint64_t kDeniesRead = kSentinel + 2;
constexpr uint64_t kDeniesWrite = kSentinel + 3;

int setLock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  return fcntl(fd, F_OFD_SETLK, &fl);
}

// 1 when another open file description holds a lock overlapping the range,
// 0 when none does, -1 on failure.
int lockedByOther(int fd, uint64_t offset, uint64_t length) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return -1;
  return fl.l_type == F_UNLCK ? 0 : 1;
}

bool overlaps(uint64_t a, uint64_t alen, uint64_t b, uint64_t blen) { return a < b + blen && b < a + alen; }

std::string systemText(int err) { return std::strerror(err); }

}  // namespace

struct File::Locks {
  std::mutex mutex;
  std::map<uint64_t, uint64_t> held;  // offset -> length, never overlapping
};

File::File() = default;

File::File(File&& other) noexcept
    : fd_(other.fd_),
      readOnly_(other.readOnly_),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)),
      locks_(std::move(other.locks_)) {
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    readOnly_ = other.readOnly_;
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    locks_ = std::move(other.locks_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() { close(); }

void File::close() {
  if (fd_ >= 0) {
    ::close(fd_);  // releases every lock of this description
    fd_ = -1;
  }
  locks_.reset();
}

OpenStatus File::open(const std::string& path, FileAccess access, FileShare share) {
  close();
  error_.clear();
  const std::string resolved = resolveFileName(path);
  int fd = ::open(resolved.c_str(), O_RDWR | O_CLOEXEC);
  bool readOnly = access == FileAccess::Read;
  if (fd < 0 && access == FileAccess::Read && (errno == EACCES || errno == EROFS)) {
    fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    int err = errno;
    error_ = "Erro abrindo '" + resolved + "': " + systemText(err);
    return err == ENOENT || err == ENOTDIR ? OpenStatus::NotFound : OpenStatus::Failed;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error_ = "Erro abrindo '" + resolved + "': " + systemText(EISDIR);
    return OpenStatus::Failed;
  }

  const bool write = access == FileAccess::ReadWrite;
  const bool denyRead = share == FileShare::DenyAll;
  const bool denyWrite = share != FileShare::DenyNone;
  uint64_t holds[4];
  int nHolds = 0;
  holds[nHolds++] = kHasRead;
  if (write) holds[nHolds++] = kHasWrite;
  if (denyRead) holds[nHolds++] = kDeniesRead;
  if (denyWrite) holds[nHolds++] = kDeniesWrite;
  uint64_t checks[4];
  int nChecks = 0;
  checks[nChecks++] = kDeniesRead;
  if (write) checks[nChecks++] = kDeniesWrite;
  if (denyRead) checks[nChecks++] = kHasRead;
  if (denyWrite) checks[nChecks++] = kHasWrite;

  for (int i = 0; i < nHolds; ++i) {
    if (setLock(fd, F_RDLCK, holds[i], 1) != 0) {
      int err = errno;
      ::close(fd);
      if (err == EAGAIN || err == EACCES) {
        error_ = "Arquivo '" + resolved + "' em uso por outro processo.";
        return OpenStatus::SharingViolation;
      }
      error_ = "Erro abrindo '" + resolved + "': " + systemText(err);
      return OpenStatus::Failed;
    }
  }
  for (int i = 0; i < nChecks; ++i) {
    int r = lockedByOther(fd, checks[i], 1);
    if (r != 0) {
      int err = errno;
      ::close(fd);
      if (r > 0) {
        error_ = "Arquivo '" + resolved + "' em uso por outro processo.";
        return OpenStatus::SharingViolation;
      }
      error_ = "Erro abrindo '" + resolved + "': " + systemText(err);
      return OpenStatus::Failed;
    }
  }
  fd_ = fd;
  readOnly_ = readOnly;
  path_ = resolved;
  locks_ = std::make_unique<Locks>();
  return OpenStatus::Ok;
}

namespace {

// Repeats `step(done)` (one read or write of the bytes from `done` on) until
// `count` bytes have moved, the end of the file is reached, or a call fails;
// interrupted calls are retried. The bytes moved, or -1 with errno set.
template <typename Step>
int64_t transferAll(std::size_t count, Step step) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = step(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

int64_t File::read(void* buffer, std::size_t count) {
  auto* p = static_cast<char*>(buffer);
  return transferAll(count, [&](std::size_t done) { return io::read(fd_, p + done, count - done); });
}

int64_t File::write(const void* buffer, std::size_t count) {
  if (readOnly_) {
    errno = EBADF;
    return -1;
  }
  const auto* p = static_cast<const char*>(buffer);
  return transferAll(count, [&](std::size_t done) { return io::write(fd_, p + done, count - done); });
}

int64_t File::readAt(void* buffer, std::size_t count, int64_t offset) {
  auto* p = static_cast<char*>(buffer);
  return transferAll(count, [&](std::size_t done) {
    return io::pread(fd_, p + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
  });
}

int64_t File::writeAt(const void* buffer, std::size_t count, int64_t offset) {
  if (readOnly_) {
    errno = EBADF;
    return -1;
  }
  const auto* p = static_cast<const char*>(buffer);
  return transferAll(count, [&](std::size_t done) {
    return io::pwrite(fd_, p + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
  });
}

int64_t File::seek(int64_t offset, int whence) {
  return static_cast<int64_t>(::lseek(fd_, static_cast<off_t>(offset), whence));
}

int64_t File::position() const { return static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR)); }

int64_t File::size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool File::truncate(int64_t length) {
  if (readOnly_) {
    errno = EBADF;
    return false;
  }
  return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

bool File::flush() { return io::fdatasync(fd_) == 0; }

LockStatus File::lock(uint64_t offset, uint64_t length) {
  if (fd_ < 0 || length == 0 || offset >= kSentinel || length > kSentinel - offset) {
    errno = fd_ < 0 ? EBADF : EINVAL;
    return LockStatus::Failed;
  }
  std::lock_guard guard(locks_->mutex);
  // The kernel would merge an overlapping request into the range we hold;
  // Windows refuses it, and so do we.
  auto it = locks_->held.upper_bound(offset);
  if (it != locks_->held.end() && overlaps(offset, length, it->first, it->second)) return LockStatus::Held;
  if (it != locks_->held.begin()) {
    auto prev = std::prev(it);
    if (overlaps(offset, length, prev->first, prev->second)) return LockStatus::Held;
  }
  if (setLock(fd_, F_WRLCK, offset, length) != 0) {
    if (errno == EAGAIN || errno == EACCES) return LockStatus::Held;
    return LockStatus::Failed;
  }
  locks_->held.emplace(offset, length);
  return LockStatus::Ok;
}

LockStatus File::unlock(uint64_t offset, uint64_t length) {
  if (fd_ < 0) {
    errno = EBADF;
    return LockStatus::Failed;
  }
  std::lock_guard guard(locks_->mutex);
  auto it = locks_->held.find(offset);
  if (it == locks_->held.end() || it->second != length) {
    errno = EINVAL;
    return LockStatus::Failed;
  }
  if (setLock(fd_, F_UNLCK, offset, length) != 0) return LockStatus::Failed;
  locks_->held.erase(it);
  return LockStatus::Ok;
}

bool File::isLocked(uint64_t offset, uint64_t length) {
  if (fd_ < 0 || length == 0) return false;
  {
    std::lock_guard guard(locks_->mutex);
    for (const auto& [o, l] : locks_->held)
      if (overlaps(offset, length, o, l)) return true;
  }
  // Another description's lock, of this process or another. A failed query
  // answers "locked": the caller then keeps off the range.
  return lockedByOther(fd_, offset, length) != 0;
}

}  // namespace plat
