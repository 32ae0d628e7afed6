#pragma once
// The rows a statement answered. A Result is a cheap, shared, read-only handle:
// it stays valid after its connection went back to the pool or closed.
// Columns are found by name (as the statement names them, lower case unless
// quoted); an unknown name throws plat::Exception naming the column.
//
// Reading a NULL gives the empty text, 0, false or 0.0, which is what the
// callers expect of an empty column; isNull tells them apart.

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/DateTime.h"

namespace plat::db {

struct ResultData;
class Row;

class Field {
 public:
  Field(std::shared_ptr<const ResultData> data, int row, int column)
      : data_(std::move(data)), row_(row), column_(column) {}

  bool isNull() const;
  std::string name() const;
  // The value as the server wrote it (dates ISO, booleans t/f, bytea in hex).
  std::string asString() const;
  // Numbers as the server writes them (a point, no blanks, whatever the
  // process locale); any other text throws plat::Exception.
  int32_t asInt() const;
  int64_t asInt64() const;
  double asDouble() const;
  bool asBool() const;
  // BYTEA decoded to its bytes; a text column gives its text.
  std::string asBytes() const;
  // DATE, TIME or TIMESTAMP columns; a time alone gives the fraction of a day.
  TDateTime asDateTime() const;

 private:
  const char* raw() const;
  std::shared_ptr<const ResultData> data_;
  int row_;
  int column_;
};

class Row {
 public:
  Row(std::shared_ptr<const ResultData> data, int row) : data_(std::move(data)), row_(row) {}
  Field operator[](std::string_view column) const;
  Field operator[](int column) const;
  int index() const noexcept { return row_; }

 private:
  std::shared_ptr<const ResultData> data_;
  int row_;
};

class Result {
 public:
  Result() = default;
  explicit Result(std::shared_ptr<const ResultData> data) : data_(std::move(data)) {}

  int size() const;
  bool empty() const { return size() == 0; }
  Row operator[](int row) const;
  // Rows changed by INSERT, UPDATE or DELETE.
  int64_t affectedRows() const;
  int columns() const;
  std::string columnName(int column) const;
  bool hasColumn(std::string_view column) const;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Row;
    iterator(const Result* result, int row) : result_(result), row_(row) {}
    Row operator*() const { return (*result_)[row_]; }
    iterator& operator++() {
      ++row_;
      return *this;
    }
    iterator operator++(int) {
      auto old = *this;
      ++row_;
      return old;
    }
    bool operator==(const iterator& other) const { return row_ == other.row_; }
    bool operator!=(const iterator& other) const { return row_ != other.row_; }

   private:
    const Result* result_;
    int row_;
  };
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

 private:
  std::shared_ptr<const ResultData> data_;
};

}  // namespace plat::db
