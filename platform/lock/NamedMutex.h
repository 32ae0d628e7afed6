#pragma once
// A lock shared by every process of the machine, named like a Windows named
// mutex: one lock file per name in a lock folder (a setting; default
// /run/lock/vorn), held with flock for as long as the object lives.
//
// The file is opened close-on-exec, so programs started by the holder never
// inherit the lock (a holder restarted by a watchdog it started must not be
// locked out by that watchdog). Lock files are never deleted: deleting a held
// file would let a second process lock a fresh file of the same name.
//
// An object is used by one thread at a time.

#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

class NamedMutex {
 public:
  static constexpr const char* kDefaultFolder = "/run/lock/vorn";

  // Nothing is locked yet.
  NamedMutex(std::filesystem::path folder, std::string_view name);
  // The lock file is exactly `file` (no ".lock" is added): a guard that
  // lives beside the program it guards, named after it. Its folder must
  // exist; nothing is created but the file.
  explicit NamedMutex(std::filesystem::path file);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Takes the lock without waiting. False when another holder has it or the
  // lock file cannot be made (a lock folder is created when missing).
  bool tryLock();
  // Gives the lock up; nothing when it is not held.
  void unlock();
  bool held() const { return fd_ >= 0; }
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  bool makeFolder_ = true;
  int fd_ = -1;
};

}  // namespace plat
