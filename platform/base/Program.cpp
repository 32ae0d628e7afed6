/*
 * Derives the program's folder from its file, so both share one fallback to the working folder.
 */
#include "platform/base/Program.h"

namespace plat {

std::filesystem::path programFile() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() / "programa" : exe;
}

std::filesystem::path programFolder() { return programFile().parent_path(); }

}  // namespace plat
