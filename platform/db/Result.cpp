/*
 * Converts the text values of a libpqxx result into C++ types and checks row and column access.
 * Result hands out Row, and Row hands out Field; all of them share one ResultData, and a value is
 * parsed anew at each read. The number and date readers throw an exception naming the column when
 * the text does not parse, after first settling NULL with a zero value.
 */
#include "platform/db/Result.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/base/Exception.h"
#include "platform/db/ResultData.h"

namespace plat::db {

namespace {

constexpr unsigned kByteaOid = 17;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <typename T>
T parseInteger(const char* text, const std::string& column) {
  T value{};
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  // Both tests matter: "12.5" stops at the point and is refused, and 2147483648 read as int32_t
  // reports a range error instead of wrapping.
  if (ec != std::errc() || ptr != end) {
    throw plat::Exception("Valor inválido para um número inteiro na coluna " + column + ": " + text);
  }
  return value;
}

// Reads exactly the given number of digits; pos and out change only on success.
bool readInt(std::string_view text, size_t& pos, size_t digits, int& out) {
  if (pos + digits > text.size()) return false;
  int v = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  pos += digits;
  return true;
}

// "hh:mm:ss[.ffffff]" from pos; fills the parts, rounding to milliseconds.
bool readTime(std::string_view text, size_t& pos, DateTimeParts& p, int64_t& micros) {
  if (!readInt(text, pos, 2, p.hour) || pos >= text.size() || text[pos++] != ':' || !readInt(text, pos, 2, p.minute) ||
      pos >= text.size() || text[pos++] != ':' || !readInt(text, pos, 2, p.second)) {
    return false;
  }
  micros = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // The first decimal is worth 100000 microseconds, so ".25" gives 200000 + 50000 = 250000. From
    // the seventh digit on scale is 0, and further digits are consumed without effect.
    int64_t scale = 100000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      micros += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
  }
  return true;
}

}  // namespace

// Each reader asks isNull first, since libpq gives an empty text for NULL too.
const char* Field::raw() const { return data_->result[row_][column_].c_str(); }

bool Field::isNull() const { return data_->result[row_][column_].is_null(); }

std::string Field::name() const { return data_->result.column_name(column_); }

std::string Field::asString() const { return isNull() ? std::string() : std::string(raw()); }

int32_t Field::asInt() const { return isNull() ? 0 : parseInteger<int32_t>(raw(), name()); }

int64_t Field::asInt64() const { return isNull() ? 0 : parseInteger<int64_t>(raw(), name()); }

double Field::asDouble() const {
  if (isNull()) return 0.0;
  // from_chars reads the server's point whatever the process locale (strtod
  // would want pt_BR's comma).
  const std::string_view text = raw();
  const char* last = text.data() + text.size();
  double value = 0;
  auto read = std::from_chars(text.data(), last, value);
  if (read.ec == std::errc::result_out_of_range) {
    // A numeric beyond a double's range: an infinity or a zero of its sign.
    long double wide = 0;
    // The wider type shows which end of the range was passed: 1e400 is at least 1 and becomes
    // infinity, 1e-400 becomes zero, and the sign is kept. A value too large or small even for
    // long double leaves the error set and throws below.
    read = std::from_chars(text.data(), last, wide);
    const double limit = std::fabs(wide) >= 1 ? HUGE_VAL : 0.0;
    value = std::signbit(wide) ? -limit : limit;
  }
  if (text.empty() || read.ec != std::errc() || read.ptr != last) {
    throw plat::Exception("Valor inválido para um número na coluna " + name() + ": " + std::string(text));
  }
  return value;
}

bool Field::asBool() const {
  if (isNull()) return false;
  const std::string_view v = raw();
  // Any other text reads as false, with no exception, unlike in the number readers.
  return v == "t" || v == "true" || v == "1";
}

std::string Field::asBytes() const {
  if (isNull()) return {};
  const std::string_view text = raw();
  // The column type is checked as well as the prefix, because a text column may hold text starting
  // with \x that must come back unchanged.
  if (data_->result.column_type(column_) != kByteaOid || text.substr(0, 2) != "\\x") return std::string(text);
  std::string out;
  out.reserve((text.size() - 2) / 2);
  // Starts after the \x and takes two digits per byte: "\x4a4b" gives 4 * 16 + 10 = 74 and then
  // 75, the text "JK".
  for (size_t i = 2; i + 1 < text.size(); i += 2) {
    const int hi = hexValue(text[i]);
    const int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) throw plat::Exception("Valor binário inválido na coluna " + name());
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

TDateTime Field::asDateTime() const {
  if (isNull()) return 0.0;
  const std::string_view text = raw();
  DateTimeParts p;
  int64_t micros = 0;
  size_t pos = 0;
  bool ok;
  // A colon at index 2 marks a time alone, as a date has a year digit there. Day 1899-12-30 is the
  // zero of TDateTime, so 06:00:00 gives 0.25.
  if (text.size() >= 8 && text[2] == ':') {
    ok = readTime(text, pos, p, micros);
    p.year = 1899, p.month = 12, p.day = 30;
  } else {
    ok = readInt(text, pos, 4, p.year) && pos < text.size() && text[pos++] == '-' && readInt(text, pos, 2, p.month) &&
         pos < text.size() && text[pos++] == '-' && readInt(text, pos, 2, p.day);
    if (ok && pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) {
      ++pos;
      ok = readTime(text, pos, p, micros);
    }
  }
  if (!ok) throw plat::Exception("Valor inválido para data ou hora na coluna " + name() + ": " + std::string(text));
  TDateTime date = 0.0;
  if (!tryEncodeDate(p.year, p.month, p.day, date)) {
    throw plat::Exception("Valor inválido para data ou hora na coluna " + name() + ": " + std::string(text));
  }
  // Rounds half up to milliseconds and lets the sum carry: 23:59:59.9996 has 999600 microseconds,
  // which become 1000 ms, so the result is midnight of the next day.
  const int64_t dayMillis =
      static_cast<int64_t>(p.hour) * 3600000 + p.minute * 60000 + p.second * 1000 + (micros + 500) / 1000;
  return fromMillis(toMillis(date) + dayMillis);
}

// The comparison is case-sensitive and the first match wins; when two columns share a name, the
// later one can be reached only by index.
Field Row::operator[](std::string_view column) const {
  const auto& r = data_->result;
  for (pqxx::row::size_type i = 0; i < r.columns(); ++i) {
    if (column == r.column_name(i)) return Field(data_, row_, static_cast<int>(i));
  }
  throw plat::Exception("Coluna não encontrada no resultado: " + std::string(column));
}

Field Row::operator[](int column) const {
  if (column < 0 || column >= static_cast<int>(data_->result.columns())) {
    throw plat::Exception("Coluna fora do resultado: " + std::to_string(column));
  }
  return Field(data_, row_, column);
}

// A Result without data counts as having no rows, so operator[] throws for any index and iteration
// ends at once.
int Result::size() const { return data_ ? static_cast<int>(data_->result.size()) : 0; }

Row Result::operator[](int row) const {
  if (row < 0 || row >= size()) throw plat::Exception("Linha fora do resultado: " + std::to_string(row));
  return Row(data_, row);
}

int64_t Result::affectedRows() const { return data_ ? static_cast<int64_t>(data_->result.affected_rows()) : 0; }

int Result::columns() const { return data_ ? static_cast<int>(data_->result.columns()) : 0; }

std::string Result::columnName(int column) const { return data_->result.column_name(column); }

bool Result::hasColumn(std::string_view column) const {
  for (int i = 0; i < columns(); ++i) {
    if (column == data_->result.column_name(i)) return true;
  }
  return false;
}

}  // namespace plat::db
