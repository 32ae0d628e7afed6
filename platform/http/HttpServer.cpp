#include "platform/http/HttpServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"

namespace plat::http {
namespace {

// Every path, including ones whose decoded form holds a line break, which "."
// would not match.
constexpr const char* kAnyPath = "[\\s\\S]*";

bool isContentType(const std::string& name) {
  static constexpr std::string_view kName = "content-type";
  if (name.size() != kName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != static_cast<unsigned char>(kName[i])) return false;
  }
  return true;
}

}  // namespace

struct Server::Impl {
  Handler handler;
  std::mutex mutex;  // start and stop
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::atomic<int> port{0};
  std::atomic<bool> stopping{false};
  int listenFd = -1;

  void serve(const httplib::Request& in, std::string body, httplib::Response& out) {
    Request request;
    request.method = in.method;
    request.target = in.target;
    request.headers.assign(in.headers.begin(), in.headers.end());
    request.body = std::move(body);
    request.remoteAddress = in.remote_addr;
    request.localPort = in.local_port;

    Response response;
    try {
      handler(request, response);
    } catch (const std::exception& e) {
      response = Response{};
      response.status = 500;
      response.setHeader("Content-Type", "text/plain; charset=utf-8");
      response.body = e.what();
    }

    out.status = response.status;
    std::string contentType;
    for (auto& [name, value] : response.headers) {
      if (isContentType(name)) {
        contentType = value;
      } else {
        out.set_header(name.c_str(), value);
      }
    }
    if (contentType.empty()) {
      out.body = std::move(response.body);
    } else {
      out.set_content(response.body, contentType.c_str());
    }
  }
};

Server::Server(Handler handler) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
}

Server::~Server() { stop(); }

void Server::start(const ServerSettings& settings) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->server) throw plat::Exception("O servidor HTTP já está em execução.");

  auto server = std::make_unique<httplib::Server>();
  Impl* impl = impl_.get();

  // The library's own socket options add SO_REUSEPORT, which would let a
  // second server bind the same port and silently share the clients. Ours
  // keep only SO_REUSEADDR (a restart must not wait for TIME_WAIT), mark the
  // socket close-on-exec, and switch Nagle off: an answer goes out as two
  // writes (head, then body) and would otherwise wait for the client's
  // delayed acknowledgement.
  impl->listenFd = -1;
  server->set_socket_options([impl](int fd) {
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    impl->listenFd = fd;
  });
  server->set_tcp_nodelay(true);

  const std::size_t threads = settings.threads > 0 ? settings.threads : 1;
  server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server->set_keep_alive_max_count(settings.keepAliveMaxRequests > 0 ? settings.keepAliveMaxRequests : 1);
  server->set_keep_alive_timeout(static_cast<time_t>(settings.keepAliveTimeout.count()));
  server->set_read_timeout(static_cast<time_t>(settings.readTimeout.count()), 0);
  server->set_write_timeout(static_cast<time_t>(settings.writeTimeout.count()), 0);
  server->set_payload_max_length(settings.maxBodyBytes);

  auto serve = [impl](const httplib::Request& in, httplib::Response& out) { impl->serve(in, in.body, out); };
  // Methods with a body read it through a content reader: the library's own
  // reading refuses form-encoded bodies above 8 KB whatever the payload
  // limit, and clients may label a JSON body as a form.
  auto serveWithBody = [impl](const httplib::Request& in, httplib::Response& out,
                              const httplib::ContentReader& reader) {
    std::string body;
    bool read = reader([&body](const char* data, std::size_t size) {
      body.append(data, size);
      return true;
    });
    if (!read) {
      if (out.status == -1) out.status = 400;  // the library set 413 when the limit was passed
      return;
    }
    impl->serve(in, std::move(body), out);
  };
  server->Get(kAnyPath, serve);
  server->Post(kAnyPath, serveWithBody);
  server->Put(kAnyPath, serveWithBody);
  server->Patch(kAnyPath, serveWithBody);
  server->Delete(kAnyPath, serveWithBody);
  server->Options(kAnyPath, serve);
  server->set_exception_handler([](const httplib::Request&, httplib::Response& out, std::exception_ptr) {
    out.status = 500;
    out.set_content("Erro interno do servidor.", "text/plain; charset=utf-8");
  });

  int port = settings.port;
  bool bound;
  if (port == 0) {
    port = server->bind_to_any_port(settings.address);
    bound = port > 0;
  } else {
    bound = server->bind_to_port(settings.address, port);
  }
  if (!bound) {
    throw plat::Exception(plat::strprintf("Não foi possível abrir o servidor HTTP no endereço %s, porta %d.",
                                          settings.address.c_str(), settings.port));
  }
  // The library listens with a backlog of 5; when many clients connect at
  // once the rest would be dropped and retried a second later.
  if (impl->listenFd >= 0) ::listen(impl->listenFd, SOMAXCONN);

  httplib::Server* raw = server.get();
  impl->stopping = false;
  impl_->thread = std::thread([raw, impl] {
    raw->listen_after_bind();
    // The library gives up listening on an accept error it does not expect
    // (out of descriptors or memory); clients then find the port closed.
    if (!impl->stopping) plat::ui::log(plat::ui::LogLevel::Error, "O servidor HTTP parou de aceitar conexões.");
  });
  // stop() before the loop has started would be lost: wait until it runs.
  for (int i = 0; i < 5000 && !raw->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  impl_->server = std::move(server);
  impl_->port = port;
}

void Server::stop() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->server) return;
  impl_->stopping = true;
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.reset();
  impl_->port = 0;
}

bool Server::running() const { return impl_->port != 0; }

int Server::port() const { return impl_->port; }

}  // namespace plat::http
