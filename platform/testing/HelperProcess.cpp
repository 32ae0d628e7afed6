/*
 * Starts a program with its standard input and output on two pipes, then trades one line for one
 * line over them. Closing the pipes is what asks it to end.
 */
#include "platform/testing/HelperProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace vorn_test {

HelperProcess::HelperProcess(const char* program) {
  int toChild[2], fromChild[2];
  // Close-on-exec keeps the original pipe ends out of the child, which could otherwise hold its
  // own input open and never see it end; the dup2 copies on 0 and 1 stay open.
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  char* argv[] = {const_cast<char*>(program), nullptr};
  if (posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0) throw std::runtime_error("spawn");
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  in_ = fdopen(toChild[1], "w");
  out_ = fdopen(fromChild[0], "r");
}

std::string HelperProcess::send(const std::string& command) {
  std::fprintf(in_, "%s\n", command.c_str());
  std::fflush(in_);
  char buf[256];
  if (std::fgets(buf, sizeof buf, out_) == nullptr) return "eof";
  std::string answer = buf;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

void HelperProcess::stop() {
  if (pid_ <= 0) return;
  // Must precede waitpid, which blocks until the helper exits.
  std::fclose(in_);
  std::fclose(out_);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Makes a second stop(), such as the destructor's, return at once.
  pid_ = -1;
}

}  // namespace vorn_test
