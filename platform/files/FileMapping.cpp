#include "platform/files/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/files/File.h"

namespace plat {

bool FileMapping::map(const File& file, int64_t length) {
  reset();
  if (!file.isOpen() || length <= 0) return false;
  // Mapped through an open of its own: a mapping keeps the open it was made
  // from alive, and with it the locks of that open (share modes and record
  // locks belong to it), which must go when the File is closed.
  const std::string propria = "/proc/self/fd/" + std::to_string(file.fd());
  const int fd = ::open(propria.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  void* p = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<const uint8_t*>(p);
  size_ = length;
  return true;
}

void FileMapping::reset() {
  if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), static_cast<std::size_t>(size_));
  data_ = nullptr;
  size_ = 0;
}

}  // namespace plat
