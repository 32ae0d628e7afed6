#pragma once
// A loopback SMTP server for the tests of every mail sender: it listens on a
// free port of 127.0.0.1, speaks EHLO/HELO, AUTH LOGIN and PLAIN, MAIL, RCPT,
// DATA, RSET, NOOP and QUIT, one connection at a time, and records what each
// message carried. It can refuse a login or the recipients holding a given
// text, so a test can make a sending fail where it wants.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/testing/LoopbackSocket.h"

namespace plat::http::testing {

struct SmtpRecebida {
  int conexao = 0;                         // 1 for the first connection accepted, and so on
  std::string usuario, senha;              // of the session's login; empty without one
  std::string remetente;                   // MAIL FROM, without the angle brackets
  std::vector<std::string> destinatarios;  // RCPT TO accepted, in order
  std::string dados;                       // DATA as sent, dot-stuffing undone, CR LF kept
};

class SmtpTestServer {
 public:
  SmtpTestServer();
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  int porta() const { return escuta_.port(); }

  // Configure before the client connects.
  // Advertises AUTH with the mechanisms (LOGIN, PLAIN or both); with usuario
  // set, other credentials get 535.
  void exigirLogin(const std::string& usuario, const std::string& senha, const std::string& mecanismos = "LOGIN PLAIN");
  // RCPT TO of an address holding the text gets 550.
  void recusarDestinatario(const std::string& trecho);

  std::vector<SmtpRecebida> mensagens() const;
  int conexoes() const { return conexoes_; }
  // Every command line received, logins included (base64 as sent).
  std::vector<std::string> comandos() const;

  // The bytes of a base64 text (line ends and blanks skipped).
  static std::string base64(const std::string& texto);

 private:
  void aceitar();
  void atender(int fd, int numero);

  test::LoopbackListener escuta_;
  std::atomic<int> conexoes_{0};
  mutable std::mutex mutex_;
  std::string mecanismos_;
  std::string usuarioExigido_, senhaExigida_, recusa_;
  std::vector<SmtpRecebida> mensagens_;
  std::vector<std::string> comandos_;
  std::thread thread_;
};

}  // namespace plat::http::testing
