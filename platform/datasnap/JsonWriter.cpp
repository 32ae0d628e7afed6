/*
 * Walks a value recursively and appends its text to a single output string, so nested values need
 * no strings of their own. Texts are copied in runs of plain ASCII, with escapes written between
 * the runs. Floating point numbers, binary values and texts with invalid UTF-8 go to the library,
 * which keeps the bytes equal to its own.
 */
#include "platform/datasnap/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>

namespace plat::datasnap {
namespace {

using Json = nlohmann::ordered_json;

void appendByLibrary(std::string& out, const Json& value) {
  out += value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// The longest 64-bit values take 20 characters, sign included, so 24 are enough. to_chars writes
// no terminator, hence the append up to its end pointer.
template <typename Number>
void appendNumber(std::string& out, Number n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// The length of the well-formed UTF-8 sequence at text[i], 0 when it is not
// one (the library's decoder accepts exactly these).
std::size_t sequenceAt(const std::string& text, std::size_t i, uint32_t& codepoint) {
  const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char c = byte(i);
  std::size_t length;
  // Bounds of the second byte, narrowed below for four lead bytes: E0 and F0 would otherwise admit
  // overlong forms, ED the surrogates, and F4 values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    codepoint = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    codepoint = c & 0x0F;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    codepoint = c & 0x07;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
    codepoint = (codepoint << 6) | (next & 0x3F);
  }
  return length;
}

void appendEscape(std::string& out, uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char escape[6] = {'\\',           'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15],
                          kHex[unit & 15]};
  out.append(escape, sizeof escape);
}

void appendString(std::string& out, const std::string& text) {
  // Taken before the opening quote, because the fallback below discards all of this text's output
  // and the library's dump brings its own quotes.
  const std::size_t mark = out.size();
  out += '"';
  std::size_t from = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text, from, i - from);
    std::size_t length = 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default: {
        uint32_t codepoint = c;
        if (c >= 0x80) {
          length = sequenceAt(text, i, codepoint);
          if (length == 0) {
            // An invalid byte: the library's replacement rules decide.
            out.resize(mark);
            out += Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
            return;
          }
        }
        if (codepoint <= 0xFFFF) {
          appendEscape(out, codepoint);
        } else {
          // A surrogate pair. 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in
          // the same sum: U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
          appendEscape(out, 0xD7C0 + (codepoint >> 10));
          appendEscape(out, 0xDC00 + (codepoint & 0x3FF));
        }
      }
    }
    // Skips the whole sequence, so continuation bytes are not examined as characters of their own.
    i += length;
    from = i;
  }
  out.append(text, from, std::string::npos);
  out += '"';
}

}  // namespace

void appendJson(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendString(out, it.key());
        out += ':';
        appendJson(out, it.value());
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        appendJson(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::string: appendString(out, value.get_ref<const Json::string_t&>()); return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::number_integer: appendNumber(out, value.get<Json::number_integer_t>()); return;
    case Json::value_t::number_unsigned: appendNumber(out, value.get<Json::number_unsigned_t>()); return;
    default:
      // Floating point numbers (the library's shortest form), binary values.
      appendByLibrary(out, value);
      return;
  }
}

}  // namespace plat::datasnap
