/*
 * Reads, trims, compares and rebuilds texts, returning new values and keeping no state between
 * calls. The integer readers share one template, parseInt, and differ in the type and in what they
 * do on failure: an empty optional, a fallback or an exception. The replacing and removing
 * functions build their result in a second string instead of editing the source.
 */
#include "platform/base/Strings.h"
#include "platform/base/Exception.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/base/Utf8.h"

namespace plat {

namespace {

// Without the cast, UTF-8 bytes above 0x7F could be negative and be trimmed as blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Skips leading spaces only, not the other characters trim removes, and accepts nothing after the
// digits: " 12" is 12, "12 " fails.
template <typename T>
std::optional<T> parseInt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  int base = 10;
  // The prefix comes after the sign, so "-$1F" is -31.
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches an empty text, a lone sign and a bare "$" or "0x".
  if (i >= s.size()) return std::nullopt;
  // Accumulate as a negative number so the most negative value fits.
  const T min = std::numeric_limits<T>::min();
  T value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // Tests before multiplying, as signed overflow is undefined. For 32 bits, after 214748364 the
    // digit 8 gives the limit -2147483640 / 10 = -214748364 and passes; the digit 9 gives
    // -214748363 and fails.
    if (value < (min + digit) / base) return std::nullopt;
    value = static_cast<T>(value * base - digit);
  }
  if (negative) return value;
  // The lowest value has no positive counterpart, so "2147483648" and "$80000000" fail for 32 bits
  // instead of wrapping.
  if (value == min) return std::nullopt;
  return static_cast<T>(-value);
}

}  // namespace

std::string trimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string trimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && isBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string trim(std::string_view s) { return trimLeft(trimRight(s)); }

std::optional<int32_t> toInt(std::string_view s) { return parseInt<int32_t>(s); }
std::optional<int64_t> toInt64(std::string_view s) { return parseInt<int64_t>(s); }

int32_t strToIntDef(std::string_view s, int32_t fallback) { return toInt(s).value_or(fallback); }

int32_t strToInt(std::string_view s) {
  if (const auto n = toInt(s)) return *n;
  throw Exception("'" + std::string(s) + "' is not a valid integer value");
}

bool sameText(std::string_view a, std::string_view b) {
  // Equal bytes need no conversion to upper case.
  if (a.size() == b.size() && a == b) return true;
  return utf8::upper(a) == utf8::upper(b);
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  std::size_t pos = s.find(from);
  if (pos == std::string::npos) return s;
  // Built in one pass: replacing in place moves the whole tail at every hit,
  // which made a text full of separators cost the square of its length.
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  do {
    out.append(s, start, pos - start);
    out.append(to);
    // The search resumes after the match in the source, so text inserted from `to` is not
    // searched: "aaa" with "aa" to "b" gives "ba".
    start = pos + from.size();
    pos = s.find(from, start);
  } while (pos != std::string::npos);
  out.append(s, start, std::string::npos);
  return out;
}

std::string removeAll(std::string_view s, std::string_view part) {
  if (part.empty()) return std::string(s);
  // Each character goes to the result once; whenever the result ends with
  // the part, it is taken back, which also catches the occurrences a removal
  // joins.
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    out += c;
    // With "NFNFEE" and "NFE", the result reaches "NFNFE", drops to "NF", and the last E completes
    // "NFE" again, leaving "". Comparing the last character first avoids most full comparisons.
    if (c == part.back() && out.size() >= part.size() && std::string_view(out).substr(out.size() - part.size()) == part)
      out.resize(out.size() - part.size());
  }
  return out;
}

std::vector<std::string> split(std::string_view s, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(separator, start);
    if (at == std::string_view::npos) {
      // The rest is a part even when empty, so "a;" gives "a" and "".
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, at - start));
    start = at + 1;
  }
}

std::string strprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring call uses up its argument list, so it gets a copy and the second call the
  // original.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  // An empty result and a formatting error, reported as a negative count, both give "".
  if (n > 0) {
    out.resize(static_cast<std::size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, format, args);
  }
  va_end(args);
  return out;
}

std::string floatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // "d.dddddddddddddde±x": the 15 significant digits after rounding, and the
  // decimal exponent. to_chars writes a point whatever the process locale,
  // which a Qt program takes from the environment.
  char buffer[40];
  *std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value), std::chars_format::scientific, 14).ptr = '\0';
  std::string digits;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  // Reads exponents such as "+05" and "-07", sign included.
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  // 1e15 gives "1E15", while 0.00001, with exponent -5, is still written out as "0,00001".
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += "," + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent >= 0) {
    // 1234.5 has the digits "12345" and exponent 3, so four go before the comma: "1234,5". 1200
    // has only "12" and is filled up with two zeros.
    const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits + std::string(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits) + "," + digits.substr(intDigits);
    }
  } else {
    // 0.05 has exponent -2, hence one zero after the comma: "0,05".
    out += "0," + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  }
  return out;
}

}  // namespace plat
