// Calls per second of the server's remote methods through the web module and
// HTTP on loopback, with keep-alive clients that logged in: handShake (no
// database) and getSistemas (one pooled connection and one query per call),
// beside a bare libpqxx loop running getSistemas's statement on a connection
// of its own per client (what the database alone allows). Each client
// reports the 99th percentile of its calls (p99_ms, averaged over clients).
//
// Logins: a wrong password and a login that does not exist, side by side.
//
// Messages: a page read by a user with 1,000,000 messages in the table (all
// delivered to the user once before), and the deletion of the oldest 100,000
// messages with their deliveries as the daily cleanup deletes them.
//
// Needs a database cluster prepared as the tests' fixture prepares it; from
// the repository, in one shell (the fixture names its cluster after the shell
// that starts it, and the benchmark finds it through its parent):
//   cmake --build build/release --target metodos_servidor_bench vorn_db_template
//   scripts/pg-test-fixture.sh setup /tmp/vb_estado build/release/server/persistence/vorn_db_template
//   VORN_TEST_PG=/tmp/vb_estado build/release/bench/metodos_servidor_bench
//   scripts/pg-test-fixture.sh cleanup /tmp/vb_estado
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <pqxx/pqxx>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

#include "bench/UsuarioBench.h"
#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/http/HttpServer.h"
#include "platform/http/testing/HttpTestClient.h"
#include "server/core/rest/MetodosServidor.h"
#include "server/core/rest/TWM.h"
#include "server/persistence/TPersisteSistema.h"

namespace {

using Json = nlohmann::ordered_json;

struct Servidor {
  plat::testdb::TestDatabase banco;
  plat::datasnap::Registry registro;
  plat::datasnap::SessionManager sessoes;
  std::unique_ptr<plat::datasnap::RestDispatcher> despachante;
  std::unique_ptr<TWM> wm;
  plat::http::Server http{
      [this](const plat::http::Request& pedido, plat::http::Response& resposta) { wm->atender(pedido, resposta); }};

  int idUsuario = 0;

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
    idUsuario = vorn_bench::inserirUsuarioBench();
    plat::http::ServerSettings ajustesHttp;
    ajustesHttp.address = "127.0.0.1";
    ajustesHttp.bodyLimit = [this](const plat::http::Request& cabecalho) { return wm->limiteCorpo(cabecalho); };
    http.start(ajustesHttp);
    // One login for every client: a login derives the password's key on
    // purpose slowly, and 32 of them would run beside the calls measured.
    plat::http::test::Client cliente(http.port());
    const auto pragma = cliente.get("/datasnap/rest/TCadastroMetodos/autenticaUsuario/bench/bench").header("Pragma");
    sessao = {{"Pragma", pragma.substr(0, pragma.find(','))}};
  }

  plat::http::Headers sessao;
};

Servidor& servidor() {
  static Servidor s;
  return s;
}

// The 99th percentile of one client's calls, in milliseconds.
double p99(std::vector<double>& ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// The process's resident memory (server and clients together), in MB.
double rssMb() {
  std::ifstream statm("/proc/self/statm");
  long total = 0, residente = 0;
  statm >> total >> residente;
  return static_cast<double>(residente) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

template <typename F>
void medir(benchmark::State& state, F&& chamada) {
  std::vector<double> tempos;
  tempos.reserve(100000);
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    chamada();
    tempos.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["p99_ms"] = benchmark::Counter(p99(tempos), benchmark::Counter::kAvgThreads);
  state.counters["rss_mb"] = benchmark::Counter(rssMb(), benchmark::Counter::kAvgThreads);
}

void chamar(benchmark::State& state, const std::string& alvo) {
  auto& s = servidor();
  plat::http::test::Client cliente(s.http.port());
  medir(state, [&] {
    auto resposta = cliente.get(alvo, s.sessao);
    if (resposta.status != 200) state.SkipWithError("unexpected status");
  });
}

void BM_HandShake(benchmark::State& state) { chamar(state, "/datasnap/rest/TLogMetodos/handShake"); }
void BM_GetSistemas(benchmark::State& state) { chamar(state, "/datasnap/rest/TCadastroMetodos/getSistemas"); }

// The same statement without HTTP, JSON or pool: one libpqxx connection per
// client, every row's every field read as text.
void BM_LacoLibpqxxSistemas(benchmark::State& state) {
  auto& s = servidor();
  pqxx::connection conexao(plat::db::connectionString(s.banco.settings()));
  medir(state, [&] {
    pqxx::nontransaction tx(conexao);
    const auto linhas = tx.exec("SELECT * FROM tb_sistemas ORDER BY id_sistema");
    std::size_t bytes = 0;
    for (const auto& linha : linhas)
      for (const auto& campo : linha) bytes += campo.size();
    benchmark::DoNotOptimize(bytes);
  });
}

// The same call without HTTP: the web module answering a request built in
// the calling thread, and below it the persistence layer alone (pool hand-out
// and the query). Together with the two above they tell where a call's time
// goes.
void BM_GetSistemasSemHttp(benchmark::State& state) {
  auto& s = servidor();
  plat::http::Request pedido;
  pedido.method = "GET";
  pedido.target = "/datasnap/rest/TCadastroMetodos/getSistemas";
  pedido.headers = s.sessao;
  pedido.remoteAddress = "127.0.0.1";
  pedido.localPort = s.http.port();
  medir(state, [&] {
    plat::http::Response resposta;
    s.wm->atender(pedido, resposta);
    if (resposta.status != 200) state.SkipWithError("unexpected status");
  });
}

void BM_PersisteSistemas(benchmark::State& state) {
  servidor();
  medir(state, [&] { benchmark::DoNotOptimize(TPersisteSistema().getSistemasJSON()); });
}

// A failed login, of a user that exists (a wrong password) and of one that
// does not, through the persistence layer: the two must take the same time,
// or the time of the answer tells which logins exist.
void BM_LoginSenhaErrada(benchmark::State& state) {
  servidor();
  medir(state, [&] { benchmark::DoNotOptimize(TPersisteUsuario().autenticaUsuario("bench", "errada")); });
}
void BM_LoginInexistente(benchmark::State& state) {
  servidor();
  medir(state, [&] { benchmark::DoNotOptimize(TPersisteUsuario().autenticaUsuario("ninguem", "errada")); });
}
BENCHMARK(BM_LoginSenhaErrada)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoginInexistente)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_HandShake)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
BENCHMARK(BM_GetSistemas)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
BENCHMARK(BM_LacoLibpqxxSistemas)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
BENCHMARK(BM_GetSistemasSemHttp)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
BENCHMARK(BM_PersisteSistemas)->Threads(1)->Threads(8)->Threads(32)->UseRealTime();

constexpr int kMensagens = 1'000'000;

// Fills tb_mensagens once with a million messages to every system the bench
// user receives, and delivers them to the user once (the first read's work).
void encherMensagens() {
  static bool cheia = false;
  if (cheia) return;
  cheia = true;
  auto& s = servidor();
  auto c = plat::db::pool("pg_qw")->acquire();
  c->exec(
      "INSERT INTO tb_mensagens (id_sistema_origem, id_sistema_destino, data, hora, tipo_mensagem, titulo, mensagem) "
      "SELECT 10003, 10003, DATE '2026-12-16', TIME '10:00', 10002, 'mensagem ' || n, 'corpo' "
      "FROM generate_series(1, $1) n",
      {kMensagens});
  c->exec("ANALYZE tb_mensagens");
  plat::http::test::Client cliente(s.http.port());
  cliente.get("/datasnap/rest/TMensagemMetodos/getMensagensPaginadas/" + std::to_string(s.idUsuario) + "/1/", s.sessao);
  c->exec("ANALYZE tb_mensagens_usuarios");
}

void BM_PaginaMensagensUmMilhao(benchmark::State& state) {
  encherMensagens();
  auto& s = servidor();
  plat::http::test::Client cliente(s.http.port());
  const std::string alvo =
      "/datasnap/rest/TMensagemMetodos/getMensagensPaginadas/" + std::to_string(s.idUsuario) + "/1/";
  medir(state, [&] {
    auto resposta = cliente.get(alvo, s.sessao);
    if (resposta.status != 200) state.SkipWithError("unexpected status");
  });
}
BENCHMARK(BM_PaginaMensagensUmMilhao)->Threads(1)->Threads(32)->UseRealTime();

// The cleanup's two statements over the oldest 100,000 messages; run once.
void BM_ExcluirCemMilMensagens(benchmark::State& state) {
  encherMensagens();
  auto c = plat::db::pool("pg_qw")->acquire();
  for (auto _ : state) {
    const int ultima = c->exec("SELECT min(id_mensagem) + 99999 AS u FROM tb_mensagens")[0]["u"].asInt();
    c->exec("DELETE FROM tb_mensagens_usuarios WHERE id_mensagem IS NULL OR id_mensagem <= $1", {ultima});
    c->exec("DELETE FROM tb_mensagens WHERE id_mensagem <= $1", {ultima});
  }
}
BENCHMARK(BM_ExcluirCemMilMensagens)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
