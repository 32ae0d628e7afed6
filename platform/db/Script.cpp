#include "platform/db/Script.h"

#include "platform/base/Strings.h"

namespace plat::db {

namespace {

bool identChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Whether a piece holds anything besides blanks and comments.
bool hasCode(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const auto end = text.find("*/", i + 2);
      i = end == std::string_view::npos ? text.size() : end + 2;
    } else if (static_cast<unsigned char>(c) <= ' ') {
      ++i;
    } else {
      return true;
    }
  }
  return false;
}

// The position after the string or quoted name opening at s[open], whose
// quote doubled stands for itself; with escapes a backslash takes the next
// character. An unclosed one runs to the end.
size_t skipQuoted(std::string_view s, size_t open, bool escapes) {
  const char quote = s[open];
  size_t i = open + 1;
  while (i < s.size()) {
    if (escapes && s[i] == '\\') {
      i += 2;
    } else if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        i += 2;
      } else {
        return i + 1;
      }
    } else {
      ++i;
    }
  }
  return i;
}

}  // namespace

std::vector<std::string> splitScript(std::string_view s) {
  std::vector<std::string> out;
  size_t start = 0;
  size_t i = 0;
  auto flush = [&](size_t end) {
    const std::string_view piece = s.substr(start, end - start);
    if (hasCode(piece)) out.push_back(trim(piece));
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      // Block comments nest in PostgreSQL.
      int depth = 1;
      i += 2;
      while (i < s.size() && depth > 0) {
        if (s[i] == '/' && i + 1 < s.size() && s[i + 1] == '*') {
          ++depth;
          i += 2;
        } else if (s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/') {
          --depth;
          i += 2;
        } else {
          ++i;
        }
      }
    } else if (c == '\'' || c == '"') {
      // E'...' strings take backslash escapes; standard strings only ''.
      const bool escapes =
          c == '\'' && i > 0 && (s[i - 1] == 'E' || s[i - 1] == 'e') && (i < 2 || !identChar(s[i - 2]));
      i = skipQuoted(s, i, escapes);
    } else if (c == '$' && (i == 0 || !identChar(s[i - 1]))) {
      // $tag$ ... $tag$ (the tag may be empty); $1 parameters are not tags.
      size_t j = i + 1;
      while (j < s.size() && identChar(s[j]) && !(s[j] >= '0' && s[j] <= '9' && j == i + 1)) ++j;
      if (j < s.size() && s[j] == '$') {
        const std::string_view tag = s.substr(i, j - i + 1);
        const auto end = s.find(tag, j + 1);
        i = end == std::string_view::npos ? s.size() : end + tag.size();
      } else {
        ++i;
      }
    } else if (c == ';') {
      flush(i);
      ++i;
      start = i;
    } else {
      ++i;
    }
  }
  flush(s.size());
  return out;
}

}  // namespace plat::db
