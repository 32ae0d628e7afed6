#include "platform/datasnap/RestPath.h"

namespace plat::datasnap {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool sameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must lie inside the text: "%4" at the end stays as sent, while "%41" passes with
    // 2 < 3 and gives 4 * 16 + 1 = 65, "A".
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hexValue(s[i + 1]);
      int lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // The decoded byte is not read again: "%2541" becomes "%41", not "A".
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::vector<std::string> splitTarget(std::string_view target) {
  auto end = target.find_first_of("?#");
  if (end != std::string_view::npos) target = target.substr(0, end);
  if (!target.empty() && target.front() == '/') target.remove_prefix(1);
  std::vector<std::string> segments;
  std::size_t start = 0;
  for (;;) {
    auto slash = target.find('/', start);
    // An empty target still gives one empty segment, so the result is never empty.
    segments.emplace_back(
        target.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

std::string sessionIdFromPragma(const std::vector<std::string>& pragmaValues) {
  static constexpr std::string_view kKey = "dssession";
  for (const auto& value : pragmaValues) {
    std::size_t start = 0;
    // A value ending in a comma leaves start equal to the size, which substr accepts as an empty
    // item.
    while (start <= value.size()) {
      auto comma = value.find(',', start);
      std::string_view item = trimBlanks(
          std::string_view(value).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      auto eq = item.find('=');
      // The whole key is compared, so "dssessionexpires=..." is not taken for the id.
      if (eq != std::string_view::npos && sameAscii(trimBlanks(item.substr(0, eq)), kKey)) {
        auto id = trimBlanks(item.substr(eq + 1));
        if (!id.empty()) return std::string(id);
      }
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return {};
}

}  // namespace plat::datasnap
