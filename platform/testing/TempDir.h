#pragma once
// A folder of the test's own under the system's temporary folder: made when
// the object is built (mode 0700), removed with everything in it when it is
// destroyed. Tests of one executable run as parallel processes, so every
// folder gets a name no other process has.

#include <filesystem>
#include <string>
#include <string_view>

namespace vorn_test {

class TempDir {
 public:
  // `stem` begins the folder's name, so a folder left by a killed test tells
  // who made it. Throws std::runtime_error when the folder can't be made.
  explicit TempDir(std::string_view stem = "vorn");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path as text ending in '/', as the record engine's folder settings
  // hold folders.
  std::string pathWithSlash() const { return path_.string() + "/"; }
  // `name` inside the folder, as text (the file layer takes paths as text).
  std::string operator/(std::string_view name) const { return pathWithSlash().append(name); }

  // A copy of `program` named `name`, runnable by everyone. The folder is
  // opened to others (0755) too: a process started as another user runs the
  // copies placed here.
  std::filesystem::path copyProgram(const std::filesystem::path& program, const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vorn_test
