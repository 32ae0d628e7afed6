#pragma once
// The SMTP client of the e-mail form, on libcurl: plain SMTP as the desktop
// programs' mail servers speak it (no TLS), a login only when a user name is
// given, and one connection kept for every message sent through one client
// object until disconnect() or its destruction (a group of messages travels
// over one session). It lives beside the HTTP client because it is the same
// libcurl, but SMTP has nothing of that client's verification rules to share.
//
// curl_global_init must have run in main before any thread. One object, one
// thread. The password is handed to libcurl and kept nowhere else; nothing
// here writes it to a log or into a message.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace plat::http {

struct SmtpSettings {
  std::string host;
  int port = 25;
  // Empty: no login (the server is not asked for AUTH).
  std::string user;
  std::string password;
  // Opening the connection (name, TCP, greeting and EHLO).
  std::chrono::milliseconds connectTimeout{5000};
  // A whole message (envelope and data) must go within this time.
  std::chrono::milliseconds transferTimeout{std::chrono::minutes(5)};
};

struct MailAttachment {
  std::string path;      // file to send
  std::string fileName;  // name shown to the reader (the Content-ID too)
};

// One outgoing message: multipart/mixed, the text part (text/plain, UTF-8)
// and each attachment as application/octet-stream with its file name and a
// "Content-ID: <name>" line. Texts are UTF-8; CR and LF are removed from
// every text that goes into a header or an SMTP address, so none can add a
// header line or an SMTP command.
struct MailMessage {
  std::string fromName;
  std::string fromAddress;
  std::vector<std::string> recipients;
  std::string subject;
  std::string text;
  bool highPriority = false;
  std::vector<MailAttachment> attachments;
};

class SmtpClient {
 public:
  explicit SmtpClient(SmtpSettings settings);
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // Sends one message over the kept connection (opened by the first send).
  // Throws plat::Exception with libcurl's description (and the server's last
  // answer when there is one) when the server cannot be reached, refuses the
  // login, a sender, a recipient or the data, or the time runs out.
  void send(const MailMessage& message);
  // Whether a connection is kept open.
  bool connected() const;
  // Ends the kept session (QUIT) and closes the connection.
  void disconnect();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat::http
