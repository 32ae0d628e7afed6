#pragma once
// The web module of a test behind a real HTTP server on a free loopback port,
// over the registry the test filled: what the program starts, without the
// program. The registry is sealed here and must outlive the server.

#include <memory>

#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/http/HttpServer.h"
#include "server/core/rest/TWM.h"

namespace vorn_test {

class ServidorWM {
 public:
  // Without settings, session checks are off: the tests call methods
  // without a login.
  explicit ServidorWM(plat::datasnap::Registry& registro, plat::datasnap::DispatcherSettings ajustes = semSessoes(),
                      TOpcoesWM opcoesWM = {}) {
    registro.seal();
    despachante_ = std::make_unique<plat::datasnap::RestDispatcher>(registro, sessoes_, std::move(ajustes));
    wm_ = std::make_unique<TWM>(registro, *despachante_, std::move(opcoesWM));
    servidor_ = std::make_unique<plat::http::Server>(
        [wm = wm_.get()](const plat::http::Request& pedido, plat::http::Response& resposta) {
          wm->atender(pedido, resposta);
        });
    plat::http::ServerSettings ajustesHttp;
    ajustesHttp.address = "127.0.0.1";
    // Tests count the connections a client opened: a client kept waiting on
    // a loaded machine (32 logins at once) must not find its connection
    // closed for idleness.
    ajustesHttp.keepAliveTimeout = std::chrono::minutes(10);
    ajustesHttp.bodyLimit = [wm = wm_.get()](const plat::http::Request& cabecalho) {
      return wm->limiteCorpo(cabecalho);
    };
    servidor_->start(ajustesHttp);
  }
  ~ServidorWM() { servidor_->stop(); }
  ServidorWM(const ServidorWM&) = delete;
  ServidorWM& operator=(const ServidorWM&) = delete;

  int porta() const { return servidor_->port(); }

 private:
  static plat::datasnap::DispatcherSettings semSessoes() {
    plat::datasnap::DispatcherSettings ajustes;
    ajustes.sessionChecks = false;
    return ajustes;
  }

  plat::datasnap::SessionManager sessoes_;
  std::unique_ptr<plat::datasnap::RestDispatcher> despachante_;
  std::unique_ptr<TWM> wm_;
  std::unique_ptr<plat::http::Server> servidor_;
};

}  // namespace vorn_test
