/*
 * Gives HTTPS client tests three kinds of peer: one that answers from a table, one that hangs up,
 * and one that speaks only TLS 1.3. TlsServer runs cpp-httplib on a thread of its own; one handler
 * records each request, looks up the answer by method and path, and sends it. The table and the
 * records share a mutex, so a test may add answers and read requests while the server runs.
 * SilentServer reads a request head from a plain socket and closes it, and Tls13OnlyServer starts
 * an openssl child process and learns its port from the output.
 */
#include "platform/http/testing/TlsTestServer.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/http/testing/LoopbackSocket.h"
#include "platform/process/ChildProcess.h"

namespace plat::http::test {

std::string RecordedRequest::header(std::string_view name) const {
  Request r;
  r.headers = headers;
  return r.header(name);
}

namespace {

// One entry of the answer table. A broken entry uses body as the part to send before the answer
// fails; otherwise maker, when set, takes the place of body.
struct Canned {
  int status = 200;
  std::string body;
  Headers headers;
  bool broken = false;
  TlsServer::Broken how = TlsServer::Broken::cutShort;
  TlsServer::BodyMaker maker;
};

// X509_NAME_oneline allocates the text when given no buffer, so it has to be released with
// OPENSSL_free. The parts come joined by slashes, as in "/O=.../CN=...".
std::string subjectOf(X509* certificate) {
  char* text = X509_NAME_oneline(X509_get_subject_name(certificate), nullptr, 0);
  std::string subject = text != nullptr ? text : "";
  OPENSSL_free(text);
  return subject;
}

}  // namespace

struct TlsServer::Impl {
  explicit Impl(const TlsServerSettings& s)
      : server([s](SSL_CTX& context) {
          if (SSL_CTX_use_certificate_chain_file(&context, s.certificate.c_str()) != 1) return false;
          // The certificate is loaded first, so a key that does not belong to it is refused at
          // this step.
          if (SSL_CTX_use_PrivateKey_file(&context, s.key.c_str(), SSL_FILETYPE_PEM) != 1) return false;
          if (s.tls12Only) SSL_CTX_set_max_proto_version(&context, TLS1_2_VERSION);
          if (!s.clientAuthority.empty()) {
            if (SSL_CTX_load_verify_locations(&context, s.clientAuthority.c_str(), nullptr) != 1) return false;
            // This list only tells the client which authorities are accepted; the check itself
            // uses the locations loaded above. The context takes ownership of the list.
            SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(s.clientAuthority.c_str()));
            // SSL_VERIFY_PEER alone asks for a certificate and lets a client without one through,
            // though one that does not verify still fails the handshake. The second flag also
            // turns away the client that presents none.
            SSL_CTX_set_verify(&context,
                               SSL_VERIFY_PEER | (s.requireClientCertificate ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0),
                               nullptr);
          }
          return true;
        }) {}

  httplib::SSLServer server;
  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Canned> answers;
  std::vector<RecordedRequest> received;
  std::atomic<bool> stopping{false};
  int port = 0;
  std::thread thread;
};

TlsServer::TlsServer(const TlsServerSettings& settings) : impl_(std::make_unique<Impl>(settings)) {
  if (!impl_->server.is_valid()) throw std::runtime_error("TlsServer: certificate or key did not load");
  auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
    r.body = req.body;
    r.remotePort = req.remote_port;
    if (req.ssl != nullptr) {
      // The get1 call hands over a reference that must be freed, while the chain below still
      // belongs to the connection and must not be. A client sending its own certificate and one
      // intermediate is counted as 1 + 1 = 2.
      if (X509* leaf = SSL_get1_peer_certificate(req.ssl)) {
        r.clientSubject = subjectOf(leaf);
        X509_free(leaf);
        // On a server the chain leaves out the peer's own certificate.
        STACK_OF(X509)* chain = SSL_get_peer_cert_chain(req.ssl);
        r.clientCertificates = 1 + (chain != nullptr ? sk_X509_num(chain) : 0);
      }
    }
    // Held until the handler returns, so the request just added is the last one a maker sees. The
    // request is recorded before the lookup, so those answered 404 show up in requests() too.
    std::lock_guard lock(impl->mutex);
    impl->received.push_back(r);
    // The lookup uses the path without its query, while the recorded target keeps it: "/a?x=1" is
    // answered by the entry for "/a".
    auto found = impl->answers.find({req.method, req.path});
    if (found == impl->answers.end()) {
      res.status = 404;
      return;
    }
    res.status = found->second.status;
    if (found->second.broken) {
      // The provider runs after this handler has returned and released the lock, so it needs
      // copies: the entry may be replaced meanwhile.
      const std::string part = found->second.body;
      const Broken how = found->second.how;
      // The promised length is 1000 bytes more than will come: for "abc" the head says 1003 and 3
      // are sent. The client can thus tell that the body is incomplete.
      res.set_content_provider(part.size() + 1000, "application/octet-stream",
                               [impl, part, how](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The library calls again with the offset reached so far, so the
                                 // part goes out once. An empty part leaves the offset at 0, and
                                 // the second test keeps it from being written over and over.
                                 if (offset == 0 && !part.empty()) {
                                   sink.write(part.data(), part.size());
                                   return true;
                                 }
                                 // Returning false drops the connection without the rest.
                                 while (how == Broken::stall && !impl->stopping && sink.is_writable()) {
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 }
                                 return false;
                               });
      return;
    }
    Response canned;
    canned.headers = found->second.headers;
    const std::string type = canned.header("Content-Type");
    for (const auto& [name, value] : found->second.headers) {
      // set_content below sets the type itself; copying it here as well could send the header
      // twice.
      if (name != "Content-Type" && name != "content-type") res.set_header(name, value);
    }
    res.set_content(found->second.maker ? found->second.maker(impl->received) : found->second.body,
                    type.empty() ? "text/plain" : type);
  };
  impl_->server.Get(".*", handler);
  impl_->server.Post(".*", handler);
  impl_->server.Put(".*", handler);
  impl_->server.Delete(".*", handler);
  // The library's 5 s read limit also bounds the TLS handshake: on a loaded
  // test machine a client can take longer, and the server would reset it.
  impl_->server.set_read_timeout(60, 0);
  impl_->server.set_write_timeout(60, 0);
  impl_->server.set_keep_alive_timeout(settings.keepAliveSeconds);
  impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  if (impl_->port <= 0) throw std::runtime_error("TlsServer: no port");
  impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  // Requests before the loop runs would still be accepted by the bound
  // socket; waiting keeps stop() from racing the start.
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TlsServer::~TlsServer() {
  // Set before the stop so that a stalled answer leaves its waiting loop; otherwise its worker
  // could hold up the join until the client gave up. The join must come before impl_ is destroyed,
  // as the handler works through a plain pointer to it.
  impl_->stopping = true;
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void TlsServer::answer(const std::string& method, const std::string& path, int status, std::string body,
                       Headers headers) {
  std::lock_guard lock(impl_->mutex);
  Canned canned;
  canned.status = status;
  canned.body = std::move(body);
  canned.headers = std::move(headers);
  // A second answer for the same method and path replaces the first, so a test can change the
  // reply between two requests.
  impl_->answers[{method, path}] = std::move(canned);
}

void TlsServer::answerWith(const std::string& method, const std::string& path, int status, BodyMaker body) {
  std::lock_guard lock(impl_->mutex);
  Canned c;
  c.status = status;
  // No headers are set on this entry, so the body goes out as text/plain.
  c.maker = std::move(body);
  impl_->answers[{method, path}] = std::move(c);
}

void TlsServer::answerBroken(const std::string& method, const std::string& path, Broken how, std::string part) {
  std::lock_guard lock(impl_->mutex);
  Canned c;
  c.body = std::move(part);
  c.broken = true;
  c.how = how;
  impl_->answers[{method, path}] = std::move(c);
}

int TlsServer::port() const { return impl_->port; }

std::string TlsServer::base() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<RecordedRequest> TlsServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

struct SilentServer::Impl {
  LoopbackListener listener;
  std::atomic<int> closed{0};
  std::thread thread;
};

SilentServer::SilentServer() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([impl = impl_.get()] {
    for (int connection; (connection = impl->listener.accept()) >= 0;) {
      std::string head;
      char buffer[4096];
      // The blank line may arrive split over two reads, so the search covers all that was
      // gathered. A peer that closes early ends the loop too, and its connection is counted like
      // the others.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<std::size_t>(n));
      }
      // Counted before the close: the client may look as soon as it sees it.
      ++impl->closed;
      ::close(connection);
    }
  });
}

SilentServer::~SilentServer() {
  impl_->listener.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string SilentServer::base() const { return "http://127.0.0.1:" + std::to_string(impl_->listener.port()); }

int SilentServer::closed() const { return impl_->closed; }

struct Tls13OnlyServer::Impl {
  ChildProcess child;
};

Tls13OnlyServer::Tls13OnlyServer(const std::filesystem::path& certificate, const std::filesystem::path& key) {
  SpawnOptions options;
  // Port 0: the server picks a free one and prints it on its "ACCEPT" line.
  options.argv = {"openssl", "s_server",           "-tls1_3", "-www",      "-accept", "127.0.0.1:0",
                  "-cert",   certificate.string(), "-key",    key.string()};
  options.output = ChildOutput::Capture;
  impl_ = std::make_unique<Impl>(Impl{ChildProcess::spawn(options)});
  auto& child = impl_->child;
  const std::string mark = "ACCEPT 127.0.0.1:";
  // Waits at most 3000 turns of 10 ms, about 30 seconds, and stops early when the child ends.
  for (int turn = 0; turn < 3000; ++turn) {
    if (child.wait(std::chrono::milliseconds(10))) break;  // ended: failed to start
    const std::string& out = child.output();
    auto at = out.find(mark);
    // The output may arrive in pieces, so the port is read only once its line is complete;
    // otherwise "4432" could be taken for 44321.
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      port_ = std::stoi(out.substr(at + mark.size()));
      return;
    }
  }
  throw std::runtime_error("openssl s_server did not start: " + child.output());
}

// Defined here because the unique_ptr needs the full Impl to delete it, and the header only
// declares that type.
Tls13OnlyServer::~Tls13OnlyServer() = default;

}  // namespace plat::http::test
