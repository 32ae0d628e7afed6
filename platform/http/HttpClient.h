#pragma once
// The one HTTP(S) client of the programs, on libcurl with OpenSSL. Every
// request verifies the peer's chain and host name against the system store
// plus the certificates of a trust folder, never signals (CURLOPT_NOSIGNAL)
// and has time limits; a client certificate is presented when one is set.
//
// curl_global_init must have run in main before any thread (DESIGN section 3).
// One client object belongs to one thread at a time; different objects may
// run on different threads.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/HttpMessage.h"

namespace plat::http {

// The certificates a client trusts beyond the system store: every file of
// one folder that holds certificates, PEM (any number per file) or DER (one
// per file); other files are skipped with a warning in the log. Read once
// when made; immutable afterwards, so clients on several threads may share
// one object.
class TrustedCertificates {
 public:
  // An empty path, or a missing folder, adds nothing to the system store.
  explicit TrustedCertificates(const std::filesystem::path& folder);
  ~TrustedCertificates();
  TrustedCertificates(const TrustedCertificates&) = delete;
  TrustedCertificates& operator=(const TrustedCertificates&) = delete;

  // How many certificates the folder gave.
  std::size_t size() const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A client certificate and its private key, taken out of PKCS#12 bytes. Only
// the holder's certificate is kept: authority certificates the file also
// carries are never sent, so the handshake presents exactly one certificate.
// The key stays in memory; neither it nor the password is ever logged.
class ClientCertificate {
 public:
  // Throws plat::Exception when the bytes do not open with the password or
  // hold no certificate with its key (the message never holds the password).
  static ClientCertificate fromPkcs12(std::string_view bytes, std::string_view password);

  const std::string& certificatePem() const { return certificatePem_; }
  const std::string& keyPem() const { return keyPem_; }

 private:
  std::string certificatePem_;
  std::string keyPem_;
};

struct ClientSettings {
  // Offer TLS 1.2 and nothing else (a server with only TLS 1.3 then fails).
  bool tls12Only = false;
  // Limit to open the connection (name, TCP and TLS handshake).
  std::chrono::milliseconds connectTimeout{30000};
  // A transfer that receives and sends nothing for this long fails. Zero: no
  // such limit.
  std::chrono::milliseconds idleTimeout{60000};
  // Limit of the whole request. Zero: none.
  std::chrono::milliseconds totalTimeout{0};
  // Longest answer body taken in; a longer one fails the transfer (the reply
  // says so in `error`) as soon as it passes the limit. Zero: no limit.
  std::size_t maxBodyBytes = 0;
  // Redirections followed, each only to an https:// address and verified as
  // the first hop was; one more than this fails the request. Zero: none is
  // followed and the redirecting answer is the reply.
  int maxRedirects = 0;
  // Beyond the system store; null: the system store alone.
  std::shared_ptr<const TrustedCertificates> trusted;
};

struct ClientRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;   // sent as given, after curl's own
  std::string body;  // sent for POST and PUT, and for any method when not empty
};

struct ClientReply {
  // True when an answer came, whatever its status; false when the transfer
  // failed (name, connection, TLS, certificate, time-out, connection lost).
  bool answered = false;
  // Status of the last response received, 0 when none came.
  long status = 0;
  Headers headers;
  std::string body;  // the bytes received
  // curl's description of a failed transfer; empty when answered.
  std::string error;
  // The status line of the last response, without its line end ("HTTP/1.1
  // 404 Not Found"); empty when none came.
  std::string statusLine;
  // Failed because the peer closed the connection: before any answer came,
  // or in the middle of the body (`body` then holds what arrived).
  bool closedWithoutAnswer = false;
  bool cutShort = false;
};

class HttpClient {
 public:
  explicit HttpClient(ClientSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The certificate presented to servers that ask for one, from the next
  // request on; null: none.
  void setClientCertificate(std::shared_ptr<const ClientCertificate> certificate);

  // One request. Keeps the connection for the next request to the same host
  // (unless disconnect is called). Never throws for a failed transfer: the
  // reply says so.
  ClientReply perform(const ClientRequest& request);

  // Closes the kept connection; the next request opens a new one.
  void disconnect();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plat::http
