// A stand-in program for the process tests: "fake_child <mode> [arguments]".
// Every mode that waits gives up after 30 s, so a test that dies leaves
// nothing running for long. An unknown mode waits too: that is how it behaves
// when started as the interpreter of a Windows program (its first argument is
// then the program's path).

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void sleepMs(long ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }

// Writes atomically, so a test polling for the file never reads half of it.
void writeFile(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  std::ofstream(tmp) << text;
  std::rename(tmp.c_str(), path.c_str());
}

std::string statusLine(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return line;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  auto arg = [&](int i) { return std::string(argc > i ? argv[i] : ""); };

  if (mode == "exit") return std::atoi(argv[2]);
  if (mode == "sleep") {
    sleepMs(std::atol(argv[2]));
    return 0;
  }
  if (mode == "write") {  // write <bytes> <exit code>
    long left = std::atol(argv[2]);
    std::string block(4096, 'x');
    while (left > 0) {
      const long n = left < 4096 ? left : 4096;
      if (std::fwrite(block.data(), 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) return 99;
      left -= n;
    }
    std::fflush(stdout);
    return std::atoi(argv[3]);
  }
  if (mode == "stop") {
    ::raise(SIGSTOP);
    sleepMs(30000);
    return 0;
  }
  if (mode == "fds") {  // descriptors open above 2, besides the one reading the list
    DIR* dir = ::opendir("/proc/self/fd");
    const int own = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
      const int fd = std::atoi(e->d_name);
      if (e->d_name[0] != '.' && fd > 2 && fd != own) std::printf("%d ", fd);
    }
    ::closedir(dir);
    return 0;
  }
  if (mode == "ids") {
    std::printf("%d %d %d", ::getpid(), ::getsid(0), ::getpgrp());
    return 0;
  }
  if (mode == "signals") {
    std::printf("%s\n%s\n", statusLine("SigBlk:").c_str(), statusLine("SigIgn:").c_str());
    return 0;
  }
  if (mode == "env") {
    const char* value = std::getenv(argv[2]);
    std::printf("%s", value ? value : "<unset>");
    return 0;
  }
  if (mode == "args") {  // prints the arguments after the mode, separated by '|'
    for (int i = 2; i < argc; ++i) std::printf("%s%s", i > 2 ? "|" : "", argv[i]);
    return 0;
  }
  if (mode == "cwd") {
    char buffer[4096];
    std::printf("%s", ::getcwd(buffer, sizeof buffer));
    return 0;
  }
  if (mode == "ignore-term") {  // ignore-term <ready file>
    ::signal(SIGTERM, SIG_IGN);
    writeFile(arg(2), "ready");
    sleepMs(30000);
    return 0;
  }
  if (mode == "grandchild") {  // grandchild <file for the grandchild's pid>
    const pid_t child = ::fork();
    if (child == 0) {
      sleepMs(30000);
      _exit(0);
    }
    writeFile(arg(2), std::to_string(child));
    sleepMs(30000);
    return 0;
  }
  if (mode == "wine") {  // wine <windows path>: an interpreter that rewrites its command line
    char* args[] = {argv[2], const_cast<char*>("sleep"), const_cast<char*>("30000"), nullptr};
    ::execv("/proc/self/exe", args);
    return 98;
  }
  if (mode == "as-user") {  // as-user <user> <program> <arguments...>: run by root only
    const passwd* pw = ::getpwnam(argv[2]);
    if (pw == nullptr || ::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) {
      return 97;
    }
    ::execv(argv[3], argv + 3);
    return 96;
  }
  sleepMs(30000);
  return 0;
}
