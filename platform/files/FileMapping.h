#pragma once
// A read-only view of the first bytes of an open file, for walks over large
// record files without one read call per record.
//
// The mapping is shared: what any process writes to the mapped bytes shows in
// it at once, as it would in a fresh read. It never grows: bytes appended
// after map() are read with File::readAt. The file must not be cut below the
// mapped length while mapped (a read there would kill the process), so map
// only files whose holders append and never truncate what was there; the file
// may be closed meanwhile: the mapping is made through an open of its own,
// which holds none of the File's share modes or locks, so closing the File
// releases them as always.
#include <cstddef>
#include <cstdint>
#include <utility>

namespace plat {

class File;

class FileMapping {
 public:
  FileMapping() = default;
  ~FileMapping() { reset(); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;
  // The mapping changes hands; the one moved from maps nothing.
  FileMapping(FileMapping&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  FileMapping& operator=(FileMapping&& other) noexcept {
    if (this != &other) {
      reset();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }

  // Maps the first `length` bytes of `file` (open); false (and nothing mapped)
  // when the system refuses or `length` is 0.
  bool map(const File& file, int64_t length);
  void reset();

  const uint8_t* data() const { return data_; }
  int64_t size() const { return size_; }
  // Whether bytes [offset, offset + n) are mapped.
  bool covers(int64_t offset, std::size_t n) const {
    return data_ != nullptr && offset >= 0 && offset + static_cast<int64_t>(n) <= size_;
  }

 private:
  const uint8_t* data_ = nullptr;
  int64_t size_ = 0;
};

}  // namespace plat
