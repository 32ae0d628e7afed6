// A second process for the tests: holds files and locks while the test
// process tries them. Reads one command per line on stdin and answers one line
// on stdout:
//   open <path> <r|rw> <none|write|all>   -> ok | notfound | sharing | failed
//   lock <offset> <length>                -> ok | held | failed
//   unlock <offset> <length>              -> ok | failed
//   probe <offset> <length>               -> locked | free
//   close                                 -> ok
// End of input ends the process (and with it every lock).
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/files/File.h"

int main() {
  plat::File file;
  std::string line;
  auto lockText = [](plat::LockStatus s) {
    return s == plat::LockStatus::Ok ? "ok" : s == plat::LockStatus::Held ? "held" : "failed";
  };
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::string answer = "failed";
    if (cmd == "open") {
      std::string path, access, share;
      in >> path >> access >> share;
      auto a = access == "rw" ? plat::FileAccess::ReadWrite : plat::FileAccess::Read;
      auto s = share == "all"     ? plat::FileShare::DenyAll
               : share == "write" ? plat::FileShare::DenyWrite
                                  : plat::FileShare::DenyNone;
      switch (file.open(path, a, s)) {
        case plat::OpenStatus::Ok: answer = "ok"; break;
        case plat::OpenStatus::NotFound: answer = "notfound"; break;
        case plat::OpenStatus::SharingViolation: answer = "sharing"; break;
        case plat::OpenStatus::Failed: answer = "failed"; break;
      }
    } else if (cmd == "lock" || cmd == "unlock" || cmd == "probe") {
      unsigned long long offset = 0, length = 0;
      in >> offset >> length;
      if (cmd == "lock")
        answer = lockText(file.lock(offset, length));
      else if (cmd == "unlock")
        answer = lockText(file.unlock(offset, length));
      else
        answer = file.isLocked(offset, length) ? "locked" : "free";
    } else if (cmd == "close") {
      file.close();
      answer = "ok";
    }
    std::cout << answer << std::endl;
  }
  return 0;
}
