#pragma once
// Drives a helper program from a test: a real second process that reads one
// command per line on its input and answers one line on its output (the lock
// helper of the file layer, the record engine's editing helper).
//
// The helper programs the tests share are built with this library, and their
// paths reach every test that links it as macros:
//   VORN_FAKE_CHILD   the stand-in program (FakeChild.cpp)
//   VORN_LOCK_HELPER  the lock helper of the file layer (LockHelper.cpp)

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace vorn_test {

class HelperProcess {
 public:
  // Starts `program` with no arguments; throws std::runtime_error when it
  // can't be started.
  explicit HelperProcess(const char* program);
  ~HelperProcess() { stop(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Sends one command and returns the answer line without its newline; "eof"
  // once the helper has ended.
  std::string send(const std::string& command);

  pid_t pid() const { return pid_; }

  // Ends the process (releasing whatever it holds) and reaps it.
  void stop();

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

}  // namespace vorn_test
