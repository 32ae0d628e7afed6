#include "platform/lock/NamedMutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

// A name may hold blanks and dots ("Voduzedo VORN 2.82"); only the separator
// and NUL cannot be part of a file name.
std::string fileNameFor(std::string_view name) {
  std::string out;
  for (char c : name) out += (c == '/' || c == '\0') ? '_' : c;
  return out.empty() ? std::string("_") : out + ".lock";
}

}  // namespace

NamedMutex::NamedMutex(std::filesystem::path folder, std::string_view name)
    : file_(std::move(folder) / fileNameFor(name)) {}

NamedMutex::NamedMutex(std::filesystem::path file) : file_(std::move(file)), makeFolder_(false) {}

NamedMutex::~NamedMutex() { unlock(); }

bool NamedMutex::tryLock() {
  if (fd_ >= 0) return true;
  std::error_code ec;
  // Servers of other users share the folder, as they share /run/lock: a
  // folder made here is sticky and open to them.
  if (makeFolder_ && std::filesystem::create_directories(file_.parent_path(), ec))
    ::chmod(file_.parent_path().c_str(), 01777);
  int fd;
  do {
    fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void NamedMutex::unlock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace plat
