/*
 * Tests names byte by byte, without decoding the UTF-8; the Windows check only narrows the plain
 * one.
 */
#include "platform/paths/PlainName.h"

namespace plat {

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and the test below 0x20 would
    // refuse every accented letter.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(name[i + 1]) >= 0x80) {
      return false;
    }
  }
  return true;
}

bool isWindowsFileName(std::string_view name) {
  return isPlainName(name) && name.find_first_of("*?\"<>|") == std::string_view::npos;
}

}  // namespace plat
