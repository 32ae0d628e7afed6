#pragma once
// The reader: a picture's bytes checked once, then seen as its header and its
// records. Every record lies wholly inside the data, so a record's fields are
// read through bounds-checked accessors and a damaged picture is an error,
// never a read past the end. FORMAT.md says what is accepted.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/emf/Types.h"

namespace plat::emf {

// One record: its type and its bytes (type and size fields included).
class RecordView {
 public:
  RecordView(uint32_t type, std::span<const uint8_t> bytes) : type_(type), bytes_(bytes) {}
  uint32_t type() const { return type_; }
  std::size_t size() const { return bytes_.size(); }
  std::span<const uint8_t> bytes() const { return bytes_; }
  // Fields at a byte offset from the record's start; throw plat::Exception
  // when the field does not lie wholly inside the record.
  uint32_t u32(std::size_t offset) const;
  int32_t i32(std::size_t offset) const;
  uint16_t u16(std::size_t offset) const;
  int16_t i16(std::size_t offset) const;
  float f32(std::size_t offset) const;
  // `count` bytes from `offset`, checked the same way.
  std::span<const uint8_t> slice(std::size_t offset, std::size_t count) const;

 private:
  uint32_t type_;
  std::span<const uint8_t> bytes_;
};

struct Header {
  Rect bounds;  // inclusive, as stored
  Rect frame;   // inclusive, 0.01 mm
  uint32_t nBytes = 0;
  uint32_t nRecords = 0;
  uint16_t nHandles = 0;
  int32_t deviceWidth = 0;  // reference device in pixels
  int32_t deviceHeight = 0;
  int32_t millimetersWidth = 0;  // and in millimetres
  int32_t millimetersHeight = 0;
};

class Picture {
 public:
  // Checks `data` and keeps a copy. Throws plat::Exception naming the fault
  // when the header or any record is damaged (see FORMAT.md).
  static Picture read(std::span<const uint8_t> data);

  const Header& header() const { return header_; }
  // The records in order, header first and end-of-file record last.
  const std::vector<RecordView>& records() const { return records_; }
  // The picture's size in pixels at 96 per inch, from its frame.
  int32_t widthPx() const;
  int32_t heightPx() const;
  const std::vector<uint8_t>& data() const { return data_; }

  Picture(const Picture& other);
  Picture& operator=(const Picture& other);
  Picture(Picture&&) noexcept = default;
  Picture& operator=(Picture&&) noexcept = default;

 private:
  Picture() = default;
  void index();

  std::vector<uint8_t> data_;
  Header header_;
  std::vector<RecordView> records_;
};

}  // namespace plat::emf
