/*
 * Makes a uniquely named folder, copies programs into it on request and deletes the whole tree at
 * the end.
 */
#include "platform/testing/TempDir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <stdexcept>

namespace vorn_test {

TempDir::TempDir(std::string_view stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so afterwards pattern holds the real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failures without a filesystem_error leaving the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::copyProgram(const std::filesystem::path& program, const std::string& name) const {
  ::chmod(path_.c_str(), 0755);
  const auto target = path_ / name;
  std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
  ::chmod(target.c_str(), 0755);
  return target;
}

}  // namespace vorn_test
