// Calls per second of the server's remote methods through the web module and
// HTTP on loopback, with keep-alive clients that logged in: handShake (no
// database) and getSistemas (one pooled connection and one query per call).
//
// Needs a database cluster prepared as the tests' fixture prepares it:
//   scripts/pg-test-fixture.sh setup /tmp/vb_estado /tmp/vb_cluster
//       build/release/server/persistence/vorn_db_template   (one command line)
//   VORN_TEST_PG=/tmp/vb_estado build/release/bench/metodos_servidor_bench
//   scripts/pg-test-fixture.sh cleanup /tmp/vb_estado /tmp/vb_cluster
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/http/HttpServer.h"
#include "platform/http/testing/HttpTestClient.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/rest/TWM.h"
#include "server/persistence/TPersisteUsuario.h"

namespace {

using Json = nlohmann::ordered_json;

struct Servidor {
  plat::testdb::TestDatabase banco;
  plat::datasnap::Registry registro;
  plat::datasnap::SessionManager sessoes;
  std::unique_ptr<plat::datasnap::RestDispatcher> despachante;
  std::unique_ptr<TWM> wm;
  plat::http::Server http{[this](const plat::http::Request& pedido, plat::http::Response& resposta) {
    wm->atender(pedido, resposta);
  }};

  Servidor() {
    plat::db::define("pg_qw", banco.settings());
    TOpcoesMetodosServidor opcoes;
    opcoes.pastaPrograma = "/tmp";
    opcoes.mapeador = plat::PathMapper();
    registrarClassesMetodos(registro, opcoes);
    plat::datasnap::DispatcherSettings ajustes;
    ajustes.methodsWithoutLogin = metodosSemLogin();
    despachante = std::make_unique<plat::datasnap::RestDispatcher>(registro, sessoes, ajustes);
    TOpcoesWM opcoesWM;
    opcoesWM.pastaPrograma = "/tmp";
    wm = std::make_unique<TWM>(registro, *despachante, opcoesWM);
    TPersisteUsuario().inserirUsuario(
        Json{{"nome", "bench"},
             {"usuario", "bench"},
             {"senha", "bench"},
             {"id", 0},
             {"grupo", {{"id", 10001}, {"descricao", ""}, {"permissoes", Json::array()}}},
             {"configuracao",
              {{"id", 0},
               {"arquivoSom", ""},
               {"tempoVerificacaoNotificacao", 5},
               {"notificar", false},
               {"utilizarSom", false},
               {"atualizarSistemasQw", false},
               {"sistemasNotificacao", Json::array()}}}});
    plat::http::ServerSettings ajustesHttp;
    ajustesHttp.address = "127.0.0.1";
    http.start(ajustesHttp);
  }
};

Servidor& servidor() {
  static Servidor s;
  return s;
}

void chamar(benchmark::State& state, const std::string& alvo) {
  auto& s = servidor();
  plat::http::test::Client cliente(s.http.port());
  auto login = cliente.get("/datasnap/rest/TCadastroMetodos/autenticaUsuario/bench/bench");
  const auto pragma = login.header("Pragma");
  const plat::http::Headers sessao{{"Pragma", pragma.substr(0, pragma.find(','))}};
  for (auto _ : state) {
    auto resposta = cliente.get(alvo, sessao);
    if (resposta.status != 200) state.SkipWithError("unexpected status");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_HandShake(benchmark::State& state) { chamar(state, "/datasnap/rest/TLogMetodos/handShake"); }
void BM_GetSistemas(benchmark::State& state) { chamar(state, "/datasnap/rest/TCadastroMetodos/getSistemas"); }

BENCHMARK(BM_HandShake)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
BENCHMARK(BM_GetSistemas)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
