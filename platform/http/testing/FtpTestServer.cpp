/*
 * Runs a small FTP server inside the test process, on a thread the constructor starts. serve()
 * takes one control connection at a time and hands it to session(), which records each command
 * line under the mutex and then answers it. Storing a file takes two commands: EPRT or PORT keeps
 * the client's data address, and STOR connects to it and writes what arrives below the root
 * folder. The destructor stops the listener, which wakes the waits for connections and lines, and
 * joins the thread.
 */
#include "platform/http/testing/FtpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>

namespace plat::http::test {

namespace {

void envia(int fd, const std::string& linha) { sendAll(fd, linha + "\r\n"); }

// A path of the client's, from the root or from the current folder; empty
// when it leaves the root.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& atual, const std::string& caminho) {
  // Each piece between slashes is handled alone: with atual "a", "b//./c" gives "a/b/c", "/c"
  // gives "c" and an empty path gives "a". A ".." is refused wherever it stands, even in "b/..",
  // so the result has no step upwards.
  std::filesystem::path r = !caminho.empty() && caminho[0] == '/' ? std::filesystem::path() : atual;
  std::size_t i = 0;
  while (i <= caminho.size()) {
    std::size_t f = caminho.find('/', i);
    if (f == std::string::npos) f = caminho.size();
    const std::string peca = caminho.substr(i, f - i);
    if (peca == "..") return std::nullopt;
    if (!peca.empty() && peca != ".") r /= peca;
    i = f + 1;
  }
  return r;
}

}  // namespace

FtpServer::FtpServer(std::filesystem::path root, std::string user, std::string password)
    : root_(std::move(root)), user_(std::move(user)), password_(std::move(password)) {
  thread_ = std::thread([this] { serve(); });
}

FtpServer::~FtpServer() {
  // Stop comes first: without it join() would wait forever on an idle accept(). The thread uses
  // the other members until it ends, so they must outlive the join.
  listener_.stop();
  thread_.join();
}

std::vector<std::string> FtpServer::commands() const {
  std::lock_guard<std::mutex> l(mutex_);
  return commands_;
}

int FtpServer::connections() const {
  std::lock_guard<std::mutex> l(mutex_);
  return connections_;
}

void FtpServer::serve() {
  for (int fd; (fd = listener_.accept()) >= 0;) {
    {
      std::lock_guard<std::mutex> l(mutex_);
      ++connections_;
    }
    session(fd);
    ::close(fd);
  }
}

void FtpServer::session(int fd) {
  envia(fd, "220 servidor de teste");
  LineReader leitor(fd, listener_);
  std::string linha, usuario;
  bool logado = false;
  std::filesystem::path atual;  // from the root
  sockaddr_in dados{};
  bool temDados = false;
  while (leitor.next(linha)) {
    const std::size_t espaco = linha.find(' ');
    const std::string comando = linha.substr(0, espaco);
    const std::string arg = espaco == std::string::npos ? "" : linha.substr(espaco + 1);
    {
      std::lock_guard<std::mutex> l(mutex_);
      commands_.push_back(comando == "PASS" ? "PASS ****" : linha);
    }
    if (comando == "QUIT") {
      envia(fd, "221 fim");
      return;
    }
    if (comando == "USER") {
      usuario = arg;
      envia(fd, "331 senha");
    } else if (comando == "PASS") {
      logado = usuario == user_ && arg == password_;
      envia(fd, logado ? "230 entrou" : "530 recusado");
    } else if (!logado) {
      envia(fd, "530 sem login");
    } else if (comando == "PWD") {
      envia(fd, "257 \"/" + atual.generic_string() + "\"");
    } else if (comando == "CWD") {
      const auto p = resolve(atual, arg);
      if (p && std::filesystem::is_directory(root_ / *p)) {
        atual = *p;
        envia(fd, "250 ok");
      } else {
        envia(fd, "550 pasta inexistente");
      }
    } else if (comando == "TYPE") {
      envia(fd, "200 ok");
    } else if (comando == "EPRT" || comando == "PORT") {
      // EPRT |1|127.0.0.1|port| or PORT h1,h2,h3,h4,p1,p2: always loopback here.
      int porta = 0;
      if (comando == "EPRT") {
        const std::size_t u = arg.rfind('|', arg.size() - 2);
        porta = std::stoi(arg.substr(u + 1));
      } else {
        const std::size_t u = arg.rfind(','), p = arg.rfind(',', u - 1);
        // The port comes as two decimal bytes, high one first: "127,0,0,1,19,137" gives 19 * 256 +
        // 137 = 5001.
        porta = std::stoi(arg.substr(p + 1)) * 256 + std::stoi(arg.substr(u + 1));
      }
      dados = {};
      dados.sin_family = AF_INET;
      dados.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      dados.sin_port = htons(static_cast<uint16_t>(porta));
      temDados = true;
      envia(fd, "200 ok");
    } else if (comando == "STOR") {
      const auto p = resolve(atual, arg);
      if (!temDados || !p || arg.find('/') != std::string::npos) {
        envia(fd, "550 recusado");
        continue;
      }
      envia(fd, "150 recebendo");
      const int d = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // An address serves one STOR, even when the connect below fails; the next STOR needs a new
      // EPRT or PORT.
      temDados = false;
      if (::connect(d, reinterpret_cast<sockaddr*>(&dados), sizeof dados) != 0) {
        ::close(d);
        envia(fd, "425 sem conexao de dados");
        continue;
      }
      std::string conteudo;
      char b[65536];
      ssize_t k;
      while ((k = ::recv(d, b, sizeof b, 0)) > 0) conteudo.append(b, static_cast<std::size_t>(k));
      ::close(d);
      // The temporary stream closes at the end of this statement, so the file is closed before 226
      // tells the client to go on.
      std::ofstream(root_ / *p, std::ios::binary) << conteudo;
      envia(fd, "226 gravado");
    } else if (comando == "DELE") {
      const auto p = resolve(atual, arg);
      std::error_code ec;
      envia(fd, p && std::filesystem::remove(root_ / *p, ec) ? "250 apagado" : "550 inexistente");
    } else {
      envia(fd, "502 nao implementado");
    }
  }
}

}  // namespace plat::http::test
