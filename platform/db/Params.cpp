#include "platform/db/Params.h"

#include <charconv>

namespace plat::db {

Param::Param(double value) {
  // Shortest text of 15 to 17 significant digits ("%.*g") that reads back as
  // the same double. to_chars and from_chars use a point whatever the process
  // locale: PostgreSQL refuses "12,5".
  char buffer[40];
  char* end = buffer;
  for (int precision = 15; precision <= 17; ++precision) {
    end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision).ptr;
    double back = 0;
    std::from_chars(buffer, end, back);
    if (back == value) break;
  }
  text_.emplace(buffer, end);
}

Param::Param(const Bytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + bytes.data.size() * 2);
  for (unsigned char c : bytes.data) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  text_ = std::move(out);
}

std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace plat::db
