/*
 * Plays the receiving end of a mail delivery so that a test can look at what was sent. A thread
 * accepts one connection at a time, and atender() runs its dialogue, building one SmtpRecebida
 * from MAIL FROM to the end of DATA and then adding it to the shared list. The mutex guards the
 * settings, the messages and the command lines, which the test's thread reads as copies. Settings
 * are read at the moment a command needs them, so they should be in place before the client
 * connects.
 */
#include "platform/http/testing/SmtpTestServer.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace plat::http::testing {

namespace {

// Ignores the case of linha only: prefixo must be given in capitals, since just the line's
// characters are converted.
bool comeca(const std::string& linha, const char* prefixo) {
  const std::size_t n = std::strlen(prefixo);
  if (linha.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(linha[i])) != prefixo[i]) return false;
  return true;
}

// Parameters after the address are left out: "MAIL FROM:<a@b> SIZE=10" gives "a@b". Both "<>" and
// a line lacking either sign give an empty text.
std::string entreSinais(const std::string& linha) {
  const auto a = linha.find('<');
  const auto b = linha.find('>', a == std::string::npos ? 0 : a);
  if (a == std::string::npos || b == std::string::npos) return {};
  return linha.substr(a + 1, b - a - 1);
}

void envia(int fd, const std::string& texto) { test::sendAll(fd, texto); }

}  // namespace

std::string SmtpTestServer::base64(const std::string& texto) {
  std::string limpo;
  for (char c : texto)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') limpo += c;
  // Four characters decode to three bytes; the extra three leave room to spare and keep the buffer
  // from being empty.
  std::string out(limpo.size() / 4 * 3 + 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(limpo.data()), static_cast<int>(limpo.size()));
  // A text that is not valid base64, or whose length is not a multiple of four, comes out empty.
  if (n < 0) return {};
  out.resize(static_cast<std::size_t>(n));
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (!limpo.empty() && limpo.back() == '=') out.pop_back();
  // "TQ==" decodes to three bytes, and the two signs take off one each, which leaves "M".
  if (limpo.size() > 1 && limpo[limpo.size() - 2] == '=') out.pop_back();
  return out;
}

SmtpTestServer::SmtpTestServer() {
  thread_ = std::thread([this] { aceitar(); });
}

SmtpTestServer::~SmtpTestServer() {
  escuta_.stop();
  thread_.join();
}

void SmtpTestServer::exigirLogin(const std::string& usuario, const std::string& senha, const std::string& mecanismos) {
  std::lock_guard<std::mutex> l(mutex_);
  mecanismos_ = mecanismos;
  usuarioExigido_ = usuario;
  senhaExigida_ = senha;
}

void SmtpTestServer::recusarDestinatario(const std::string& trecho) {
  std::lock_guard<std::mutex> l(mutex_);
  recusa_ = trecho;
}

std::vector<SmtpRecebida> SmtpTestServer::mensagens() const {
  std::lock_guard<std::mutex> l(mutex_);
  return mensagens_;
}

std::vector<std::string> SmtpTestServer::comandos() const {
  std::lock_guard<std::mutex> l(mutex_);
  return comandos_;
}

void SmtpTestServer::aceitar() {
  for (int fd; (fd = escuta_.accept()) >= 0;) {
    // The count rises before the dialogue starts, so the first connection has number 1 and a test
    // sees it while it is still open.
    atender(fd, ++conexoes_);
    ::close(fd);
  }
}

void SmtpTestServer::atender(int fd, int numero) {
  test::LineReader leitor(fd, escuta_);
  SmtpRecebida atual;
  atual.conexao = numero;
  std::string usuario, senha, linha;
  auto registra = [&](const std::string& l) {
    std::lock_guard<std::mutex> g(mutex_);
    comandos_.push_back(l);
  };
  // With no required user, whatever the client presents is accepted. The lock is taken here and
  // released before the answer is sent.
  auto confere = [&]() {
    std::lock_guard<std::mutex> g(mutex_);
    return usuarioExigido_.empty() || (usuario == usuarioExigido_ && senha == senhaExigida_);
  };
  envia(fd, "220 teste ESMTP\r\n");
  while (leitor.next(linha)) {
    registra(linha);
    if (comeca(linha, "EHLO")) {
      std::string mecanismos;
      {
        std::lock_guard<std::mutex> g(mutex_);
        mecanismos = mecanismos_;
      }
      // A hyphen after the code announces another line and a space marks the last, so 8BITMIME has
      // to stay at the end. With no mechanisms set, no AUTH line is sent.
      envia(fd, "250-teste\r\n" + (mecanismos.empty() ? std::string() : "250-AUTH " + mecanismos + "\r\n") +
                    "250 8BITMIME\r\n");
    } else if (comeca(linha, "HELO")) {
      envia(fd, "250 teste\r\n");
    } else if (comeca(linha, "AUTH PLAIN")) {
      // "AUTH PLAIN" and its blank take 11 characters, so the credentials start at 11. If they are
      // not on the line, an empty 334 asks for them, and the line that follows is recorded here
      // because the main loop does not see it.
      std::string dado = linha.size() > 11 ? linha.substr(11) : std::string();
      if (dado.empty()) {
        envia(fd, "334 \r\n");
        if (!leitor.next(dado)) return;
        registra(dado);
      }
      const std::string d = base64(dado);
      const auto a = d.find('\0');
      // The decoded text is three fields split by zero bytes, the first often empty: for
      // "\0ana\0xyz" a is 0 and b is 4, which gives "ana" and "xyz". With fewer than two zero
      // bytes both stay empty.
      const auto b = a == std::string::npos ? a : d.find('\0', a + 1);
      usuario = b == std::string::npos ? std::string() : d.substr(a + 1, b - a - 1);
      senha = b == std::string::npos ? std::string() : d.substr(b + 1);
      envia(fd, confere() ? "235 2.7.0 ok\r\n" : "535 5.7.8 credenciais\r\n");
    } else if (comeca(linha, "AUTH LOGIN")) {
      std::string u = linha.size() > 11 ? linha.substr(11) : std::string();
      if (u.empty()) {
        envia(fd, "334 VXNlcm5hbWU6\r\n");
        if (!leitor.next(u)) return;
        registra(u);
      }
      envia(fd, "334 UGFzc3dvcmQ6\r\n");
      std::string p;
      if (!leitor.next(p)) return;
      registra(p);
      usuario = base64(u);
      senha = base64(p);
      envia(fd, confere() ? "235 2.7.0 ok\r\n" : "535 5.7.8 credenciais\r\n");
    } else if (comeca(linha, "MAIL FROM:")) {
      // Starting from a fresh record keeps the recipients and text of an earlier message on the
      // same connection out of this one. The login belongs to the session, so it is copied in
      // again.
      atual = SmtpRecebida{};
      atual.conexao = numero;
      atual.usuario = usuario;
      atual.senha = senha;
      atual.remetente = entreSinais(linha);
      envia(fd, "250 ok\r\n");
    } else if (comeca(linha, "RCPT TO:")) {
      const std::string d = entreSinais(linha);
      bool recusa;
      {
        std::lock_guard<std::mutex> g(mutex_);
        // The test for an empty recusa_ is needed: find() of an empty text matches at 0 and would
        // refuse every recipient.
        recusa = !recusa_.empty() && d.find(recusa_) != std::string::npos;
      }
      if (recusa) {
        envia(fd, "550 5.1.1 destinatario recusado\r\n");
      } else {
        atual.destinatarios.push_back(d);
        envia(fd, "250 ok\r\n");
      }
    } else if (comeca(linha, "DATA")) {
      envia(fd, "354 fim com .\r\n");
      std::string l;
      while (leitor.next(l)) {
        if (l == ".") break;
        // A sender doubles a leading dot so that a text line is not taken for the end: "..x" is
        // stored as ".x", while "." alone ends the message.
        if (!l.empty() && l[0] == '.') l.erase(0, 1);
        atual.dados += l + "\r\n";
      }
      {
        std::lock_guard<std::mutex> g(mutex_);
        // Stored before the 250 goes out, so a test whose client reported success finds the
        // message in mensagens().
        mensagens_.push_back(atual);
      }
      envia(fd, "250 ok\r\n");
    } else if (comeca(linha, "RSET") || comeca(linha, "NOOP")) {
      envia(fd, "250 ok\r\n");
    } else if (comeca(linha, "QUIT")) {
      envia(fd, "221 fim\r\n");
      return;
    } else {
      envia(fd, "500 comando desconhecido\r\n");
    }
  }
}

}  // namespace plat::http::testing
