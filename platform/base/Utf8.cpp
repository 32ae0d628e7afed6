/*
 * Decodes and writes UTF-8 one character at a time, and builds counting, slicing, validation and
 * case mapping on those two steps. Every reader walks the text with next, which moves at least one
 * byte on each call, so the loops end on malformed input too. Nothing is kept between calls; the
 * position belongs to the caller.
 */
#include "platform/base/Utf8.h"

#include "platform/base/Cp1252.h"

namespace plat::utf8 {

// The lead byte fixes how many continuation bytes follow and the smallest value that length may
// carry. C0, C1 and F5 to FF leave extra at 0 and so go straight to the one-byte fallback.
char32_t next(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra = 0;
  char32_t ch = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, ch = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, ch = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, ch = b0 & 0x07, min = 0x10000;
  }
  // The last continuation byte must lie inside s; a sequence cut off by the end falls back byte by
  // byte.
  if (extra > 0 && pos + extra < s.size()) {
    bool ok = true;
    for (int i = 1; ok && i <= extra; ++i) {
      const auto b = static_cast<unsigned char>(s[pos + i]);
      ok = (b & 0xC0) == 0x80;
      ch = (ch << 6) | (b & 0x3F);
    }
    // E0 80 AF gives 0x2F, below min 0x800, and ED A0 80 gives the surrogate 0xD800: both are
    // refused, and only the lead byte is consumed.
    if (ok && ch >= min && ch <= 0x10FFFF && !(ch >= 0xD800 && ch <= 0xDFFF)) {
      pos += extra + 1;
      return ch;
    }
  }
  ++pos;
  return cp1252::toUnicode(b0);
}

// Surrogates become U+FFFD as well. For U+20AC the three-byte branch writes E2 82 AC.
void append(std::string& out, char32_t ch) {
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  // Each character takes at least one byte, so the byte count is enough room.
  out.reserve(s.size());
  forEach(s, [&out](char32_t ch) { out.push_back(ch); });
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t ch : s) append(out, ch);
  return out;
}

bool isValid(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
      ++pos;
      continue;
    }
    std::size_t before = pos;
    next(s, pos);
    // A one-byte step over a non-ASCII byte is the Windows-1252 fallback.
    if (pos == before + 1) return false;
  }
  return true;
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    next(s, pos);
    ++n;
  }
  return n;
}

// Both loops also stop at the end of s, so the default n means "the rest". The bytes are copied as
// they stand: a raw Windows-1252 byte counts as one character but is not converted.
std::string substr(std::string_view s, std::size_t pos, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < pos && at < s.size(); ++i) next(s, at);
  std::size_t end = at;
  for (std::size_t i = 0; i < n && end < s.size(); ++i) next(s, end);
  return std::string(s.substr(at, end - at));
}

namespace {

// Takes each character through its Windows-1252 byte, where map works; a negative b marks a
// character outside that repertoire, which is kept.
template <typename Map>
std::string mapChars(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  forEach(s, [&](char32_t ch) {
    int b = cp1252::fromUnicode(ch);
    append(out, b < 0 ? ch : cp1252::toUnicode(map(static_cast<unsigned char>(b))));
  });
  return out;
}

}  // namespace

std::string upper(std::string_view s) { return mapChars(s, cp1252::upper); }
std::string lower(std::string_view s) { return mapChars(s, cp1252::lower); }
std::string foldAccents(std::string_view s) { return mapChars(s, cp1252::fold); }

}  // namespace plat::utf8
