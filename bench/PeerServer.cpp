// The project's REST server as the side-by-side run (bench/peers/run.sh)
// measures it: the web module, the dispatcher and the HTTP server with the
// server program's settings, over a copy of the tests' template database
// (VORN_TEST_PG, as the tests' fixture prepares it). It logs one user in and
// prints, one per line:
//   port=<HTTP port>
//   database=<name of the database copy>
//   pragma=<Pragma header that carries the logged-in session>
//   ready
// then serves until TERM or INT, and drops its database copy.
//
// VORN_BENCH_PORT picks the port (default: a free one); VORN_BENCH_THREADS
// the HTTP threads (default: the server's). VORN_BENCH_RELEASE=0 serves as the
// server did before it gave memory back (only the fixed mmap threshold, no
// bound on the allocator's arenas, no release after large bodies), for a run
// that sets both side by side; VORN_BENCH_ARENAS overrides the arena bound.
#include <nlohmann/json.hpp>

#include <malloc.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/UsuarioBench.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/http/HttpServer.h"
#include "platform/http/MemoryRelease.h"
#include "platform/http/testing/HttpTestClient.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/rest/TWM.h"

namespace {

using Json = nlohmann::ordered_json;

int fromEnvironment(const char* name, int otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : otherwise;
}

}  // namespace

int main() {
  // As the server program: signals read here, never by a thread of the server.
  sigset_t fim;
  sigemptyset(&fim);
  sigaddset(&fim, SIGTERM);
  sigaddset(&fim, SIGINT);
  pthread_sigmask(SIG_BLOCK, &fim, nullptr);
  const bool release = fromEnvironment("VORN_BENCH_RELEASE", 1) != 0;
  if (release) {
    plat::http::configureServerAllocator();
    if (int arenas = fromEnvironment("VORN_BENCH_ARENAS", 0); arenas > 0) mallopt(M_ARENA_MAX, arenas);
  } else {
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  }

  try {
    plat::testdb::TestDatabase banco;
    plat::db::define("pg_qw", banco.settings());
    plat::datasnap::Registry registro;
    plat::datasnap::SessionManager sessoes;
    TOpcoesMetodosServidor opcoes;
    opcoes.pastaPrograma = "/tmp";
    opcoes.mapeador = plat::PathMapper();
    registrarClassesMetodos(registro, opcoes);
    plat::datasnap::DispatcherSettings ajustes;
    ajustes.methodsWithoutLogin = metodosSemLogin();
    plat::datasnap::RestDispatcher despachante(registro, sessoes, ajustes);
    TOpcoesWM opcoesWM;
    opcoesWM.pastaPrograma = "/tmp";
    TWM wm(registro, despachante, opcoesWM);
    vorn_bench::inserirUsuarioBench();

    plat::http::Server http(
        [&wm](const plat::http::Request& pedido, plat::http::Response& resposta) { wm.atender(pedido, resposta); });
    plat::http::ServerSettings ajustesHttp;
    ajustesHttp.address = "127.0.0.1";
    ajustesHttp.port = fromEnvironment("VORN_BENCH_PORT", 0);
    if (int t = fromEnvironment("VORN_BENCH_THREADS", 0); t > 0) ajustesHttp.threads = static_cast<std::size_t>(t);
    if (!release) ajustesHttp.releaseAfterBodyBytes = 0;
    ajustesHttp.bodyLimit = [&wm](const plat::http::Request& cabecalho) { return wm.limiteCorpo(cabecalho); };
    http.start(ajustesHttp);

    std::string pragma;
    {
      plat::http::test::Client cliente(http.port());
      pragma = cliente.get("/datasnap/rest/TCadastroMetodos/autenticaUsuario/bench/bench").header("Pragma");
      pragma = pragma.substr(0, pragma.find(','));
    }
    std::printf("port=%d\ndatabase=%s\npragma=%s\nready\n", http.port(), banco.name().c_str(), pragma.c_str());
    std::fflush(stdout);

    int sinal = 0;
    sigwait(&fim, &sinal);
    http.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "http_peer_server: %s\n", e.what());
    return 1;
  }
  return 0;
}
