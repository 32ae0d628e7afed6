#pragma once
// Storing files on an FTP server, for the report upload: one control
// connection kept for the object's life (login once, QUIT at the end),
// active data connections (the server connects back, EPRT or PORT), binary
// transfers. Over libcurl like HttpClient; only ftp:// is spoken.
//
// Plain FTP carries the user and the password in clear text: the servers the
// upload talks to speak nothing else. Neither is ever logged nor put in a
// message; they travel in libcurl's options, never in the URL.
//
// Folders are taken from the login folder on every call (libcurl goes back to
// it on a kept connection), so a relative folder names the same place each
// time; one starting with "/" is absolute. One thread at a time.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plat::http {

struct FtpSettings {
  std::string host;  // name or address, ":port" optional (21)
  std::string user;
  std::string password;
  std::chrono::milliseconds connectTimeout{30000};
  // A transfer that moves nothing for this long fails.
  std::chrono::milliseconds idleTimeout{60000};
};

struct FtpReply {
  bool ok = false;
  std::string error;  // libcurl's text when not ok
};

class FtpClient {
 public:
  explicit FtpClient(FtpSettings settings);
  ~FtpClient();
  FtpClient(const FtpClient&) = delete;
  FtpClient& operator=(const FtpClient&) = delete;

  // Logs in (the first time) and enters `folder`; ok when every step did.
  FtpReply enterFolder(const std::string& folder);
  // Stores the local file as `name` in `folder`. `after` are raw commands
  // sent once the file is stored, whose failure is ignored ("DELE x.xml").
  FtpReply store(const std::string& folder, const std::string& name, const std::filesystem::path& local,
                 const std::vector<std::string>& after = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat::http
