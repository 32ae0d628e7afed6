/*
 * Cuts folder names and trailing separators off path texts.
 */
#include "platform/base/PathText.h"

namespace plat {

std::string folderOf(std::string_view path, std::string_view separators) {
  const auto last = path.find_last_of(separators);
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

// The loop stops at one character, so "//" gives "/" and "" stays "".
std::string withoutTrailingSeparators(std::string_view path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  return std::string(path);
}

}  // namespace plat
