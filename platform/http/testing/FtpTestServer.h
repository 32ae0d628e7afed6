#pragma once
// A loopback FTP server for the tests of the FTP client: one login, a root
// folder on disk, and only the commands libcurl sends to store files in
// active mode (USER, PASS, PWD, CWD, TYPE, EPRT, PORT, STOR, DELE, QUIT);
// anything else is answered 502. One client at a time. Every command line
// is recorded, the password's as "PASS ****".
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/testing/LoopbackSocket.h"

namespace plat::http::test {

class FtpServer {
 public:
  // Serves `root` (which must exist) on a free port of 127.0.0.1 from now on.
  FtpServer(std::filesystem::path root, std::string user, std::string password);
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  int port() const { return listener_.port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
  std::vector<std::string> commands() const;
  // How many control connections were accepted.
  int connections() const;

 private:
  void serve();
  void session(int fd);

  std::filesystem::path root_;
  std::string user_, password_;
  LoopbackListener listener_;
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  int connections_ = 0;
  std::thread thread_;
};

}  // namespace plat::http::test
