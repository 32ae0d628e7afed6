#include "platform/db/Params.h"

#include <cstdio>
#include <cstdlib>

namespace plat::db {

Param::Param(double value) {
  // Shortest text that reads back as the same double.
  char buffer[40];
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  text_ = buffer;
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
