#pragma once
// A loopback HTTPS server for the tests of every HTTPS client of the system
// (cpp-httplib's TLS server): it answers canned texts per method and path,
// may ask for or require a client certificate issued by a test authority,
// and records each request it received with what the client presented.
//
// Certificates come from platform/certs/testing/CertificadosTeste.h
// (gerarAutoridade, then gerarPem with Pedido::servidor = "127.0.0.1").

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/HttpMessage.h"

namespace plat::http::test {

struct TlsServerSettings {
  std::filesystem::path certificate;  // the server's certificate, PEM
  std::filesystem::path key;          // its key, PEM, unencrypted
  // The authority client certificates must come from (PEM). Empty: the
  // server asks for no client certificate.
  std::filesystem::path clientAuthority;
  // With an authority: refuse the handshake of a client that presents none.
  bool requireClientCertificate = false;
  // Offer TLS 1.2 at most (otherwise 1.2 and 1.3).
  bool tls12Only = false;
  // How long an idle connection is kept for the client's next request. An
  // idle connection holds one of the server's few threads, so only a test
  // that checks a connection is reused raises it, above any slow moment of a
  // loaded machine between its requests.
  int keepAliveSeconds = 5;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as received
  Headers headers;
  std::string body;
  int remotePort = 0;  // the client's port: a new port means a new connection
  // Certificates the client sent in the handshake (0: none), and the
  // subject of the first one ("CN=..., O=..., C=...").
  int clientCertificates = 0;
  std::string clientSubject;

  std::string header(std::string_view name) const;
};

class TlsServer {
 public:
  // Listens on a free port of 127.0.0.1 at once. Throws std::runtime_error
  // when the certificate or key do not load or no port can be bound.
  explicit TlsServer(const TlsServerSettings& settings);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // The answer to every later request with this method and path (the
  // target without its query). Without one the answer is 404, empty.
  void answer(const std::string& method, const std::string& path, int status, std::string body, Headers headers = {});

  // Like answer, with a body made for each request from the requests
  // received so far (the current one last): a server that answers as the
  // conversation goes. Called on the server's thread under its lock: it must
  // not call back into the server.
  using BodyMaker = std::function<std::string(const std::vector<RecordedRequest>&)>;
  void answerWith(const std::string& method, const std::string& path, int status, BodyMaker body);

  // How a broken answer ends after its head (status 200, a Content-Length
  // larger than `part`) and `part` of the body: the connection is closed
  // (cutShort), or nothing more is sent until the client gives up or the
  // server ends (stall).
  enum class Broken { cutShort, stall };
  void answerBroken(const std::string& method, const std::string& path, Broken how, std::string part);

  int port() const;
  // "https://127.0.0.1:<port>"
  std::string base() const;
  // The requests received so far, in order. Thread-safe.
  std::vector<RecordedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A plain TCP listener on a free port of 127.0.0.1 that reads each request's
// head and closes the connection without answering, as a peer that took the
// request and hung up. Counts the connections it closed so.
class SilentServer {
 public:
  // Throws std::runtime_error when no port can be bound.
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  // "http://127.0.0.1:<port>"
  std::string base() const;
  int closed() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// `openssl s_server -tls1_3` on a free port of 127.0.0.1: a server that
// offers TLS 1.3 and nothing older, to show that a client limited to TLS 1.2
// fails. Ended by the destructor.
class Tls13OnlyServer {
 public:
  // Throws std::runtime_error when the server does not come up.
  Tls13OnlyServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
  ~Tls13OnlyServer();
  Tls13OnlyServer(const Tls13OnlyServer&) = delete;
  Tls13OnlyServer& operator=(const Tls13OnlyServer&) = delete;

  int port() const { return port_; }
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace plat::http::test
