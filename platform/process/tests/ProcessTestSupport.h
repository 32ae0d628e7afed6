#pragma once
// Helpers for tests that run real processes: a private folder others may
// enter (a process run as another user executes copies placed in it), copies
// of the stand-in program under chosen names, and a bounded poll.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace vorn_test {

class ProcTempDir {
 public:
  ProcTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-proc-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);
  }
  ~ProcTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ProcTempDir(const ProcTempDir&) = delete;
  ProcTempDir& operator=(const ProcTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // A copy of `program` named `name`, executable by everyone.
  std::filesystem::path copyProgram(const std::filesystem::path& program, const std::string& name) const {
    const auto target = path_ / name;
    std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
    return target;
  }

 private:
  std::filesystem::path path_;
};

// A name no other test process uses at the same time.
inline std::string uniqueName(const std::string& stem) { return stem + std::to_string(::getpid()); }

// Polls `condition` every few milliseconds for up to `limit`.
template <typename F>
bool eventually(F&& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vorn_test
