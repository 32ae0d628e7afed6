#pragma once
// Statement parameters. Every value reaches the database as a bound parameter
// ($1, $2 ... in the statement), never inside the statement's text. Values
// travel as text and the server reads them by the column or cast they meet:
// dates as "dd/mm/yyyy", times as "hh:nn:ss", booleans as "true"/"false".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::db {

// A name (of a database, a table) in a statement's text, where no parameter
// can stand: always double-quoted, inner quotes doubled, so the name can
// never change what the statement does.
std::string quoteIdentifier(std::string_view name);

// Raw bytes for a BYTEA column (sent in the server's hex form).
struct Bytes {
  std::string data;
};

class Param {
 public:
  Param(std::nullptr_t) {}
  Param(const char* text) : text_(text ? std::optional<std::string>(text) : std::nullopt) {}
  Param(std::string text) : text_(std::move(text)) {}
  Param(std::string_view text) : text_(std::string(text)) {}
  Param(bool value) : text_(value ? "true" : "false") {}
  Param(int value) : text_(std::to_string(value)) {}
  Param(long value) : text_(std::to_string(value)) {}
  Param(long long value) : text_(std::to_string(value)) {}
  Param(unsigned value) : text_(std::to_string(value)) {}
  Param(double value);
  Param(const Bytes& bytes);
  template <typename T>
  Param(const std::optional<T>& value) {
    if (value) *this = Param(*value);
  }

  bool isNull() const noexcept { return !text_.has_value(); }
  const std::string& text() const { return *text_; }

 private:
  std::optional<std::string> text_;
};

using Params = std::vector<Param>;

}  // namespace plat::db
