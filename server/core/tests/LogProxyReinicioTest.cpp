// The client log lines sent while the database restarts: answered as always,
// kept waiting in the file beside the server's log and
// stored in their order once the database is back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/UiHooks.h"
#include "platform/db/Pool.h"
#include "platform/db/testing/OwnCluster.h"
#include "platform/db/testing/TestDatabase.h"
#include "server/core/tests/ServidorRestTeste.h"
#include "server/model/TLog.h"
#include "server/persistence/TQuery.h"

using namespace rest_teste;

namespace {

// The server's database in a cluster of the test's own, which the test may
// stop: a copy of the fixture's template, registered as "pg_qw".
class BancoProprio : public ::testing::Test {
 protected:
  BancoProprio() {
    plat::testdb::TestDatabase copia;
    cluster_.copyDatabase(copia.settings(), "vorn");
    auto ajustes = cluster_.settings();
    ajustes.database = "vorn";
    plat::db::define("pg_qw", ajustes);
  }
  ~BancoProprio() override { plat::db::undefine("pg_qw"); }
  static std::vector<std::string> mensagens(const std::string& prefixo) {
    TQuery q;
    std::vector<std::string> r;
    for (const auto& l : q.open("SELECT mensagem FROM tb_log WHERE mensagem LIKE $1 ORDER BY id_log", {prefixo + "%"}))
      r.push_back(l[0].asString());
    return r;
  }
  plat::testdb::OwnCluster cluster_;
};

class LogProxyReinicioDb : public ServidorRestSobre<BancoProprio> {
 protected:
  void ajustarOpcoes(TOpcoesMetodosServidor& opcoes) override {
    opcoes.logClientesIntervalo = std::chrono::milliseconds(100);
  }
  void SetUp() override {
    plat::ui::setLogSink([this](plat::ui::LogLevel, const std::string& t) {
      std::lock_guard lock(mutexLog_);
      log_ += t + "\n";
    });
    ServidorRestSobre<BancoProprio>::SetUp();
  }
  void TearDown() override {
    ServidorRestSobre<BancoProprio>::TearDown();
    plat::ui::setLogSink({});
  }
  std::string log() {
    std::lock_guard lock(mutexLog_);
    return log_;
  }
  // Polls until `pronto` holds, up to a minute.
  template <typename F>
  static bool aguardar(F pronto) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!pronto()) {
      if (std::chrono::steady_clock::now() > limite) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  std::mutex mutexLog_;
  std::string log_;
};

}  // namespace

TEST_F(LogProxyReinicioDb, LinesSentWhileTheDatabaseIsDownAreStoredInOrderOnceItIsBack) {
  constexpr int kClientes = 4, kLinhas = 150;
  std::atomic<int> enviadas{0}, respostasErradas{0};
  std::atomic<bool> parado{false}, voltou{false};
  std::vector<std::thread> clientes;
  for (int c = 0; c < kClientes; ++c) {
    clientes.emplace_back([&, c] {
      ClienteSessao sessao(porta_);
      if (!sessao.entrar("comum", "outra")) {
        respostasErradas += kLinhas;
        return;
      }
      for (int i = 0; i < kLinhas; ++i) {
        TLog linha;
        linha.setDataHora(plat::encodeDate(2026, 12, 17) + plat::encodeTime(9, 0, 0, 0));
        linha.setMensagem("cliente " + std::to_string(c) + " linha " + std::to_string(i));
        linha.setTipo(10004);
        const auto r = sessao.post("TLogMetodos", "inserirLogProxyVORN", mjson::texto(*linha.toJSON()));
        if (r.status != 200 || r.body != R"({"result":[]})") ++respostasErradas;
        ++enviadas;
        // A third of the lines before the stop, a third while down, the rest
        // after the start.
        if (i == kLinhas / 3) aguardar([&] { return parado.load(); });
        if (i == 2 * kLinhas / 3) aguardar([&] { return voltou.load(); });
      }
    });
  }
  ASSERT_TRUE(aguardar([&] { return enviadas >= kClientes * (kLinhas / 3 + 1); }));
  // Sessions end at once; what was committed stays (a crash of a test cluster,
  // which runs without synchronous commit, could lose answered commits).
  cluster_.stop();
  parado = true;
  ASSERT_TRUE(aguardar([&] { return enviadas >= kClientes * (2 * kLinhas / 3 + 1); }));
  // The lines sent while down wait in the file.
  EXPECT_TRUE(std::filesystem::exists(pasta_ / "VORN" / "DIRERUZI" / "DireruziVorn.log.pendentes"));
  cluster_.start();
  voltou = true;
  for (auto& t : clientes) t.join();
  EXPECT_EQ(respostasErradas, 0);

  ASSERT_TRUE(aguardar([&] {
    try {
      return mensagens("cliente ").size() == static_cast<std::size_t>(kClientes * kLinhas);
    } catch (const std::exception&) {
      return false;
    }
  })) << mensagens("cliente ").size()
      << "\n"
      << log();
  // Each client's lines in the order it sent them.
  for (int c = 0; c < kClientes; ++c) {
    std::vector<std::string> esperadas, gravadas;
    for (int i = 0; i < kLinhas; ++i)
      esperadas.push_back("cliente " + std::to_string(c) + " linha " + std::to_string(i));
    gravadas = mensagens("cliente " + std::to_string(c) + " ");
    EXPECT_EQ(gravadas, esperadas) << c;
  }
  ASSERT_TRUE(aguardar([&] {
    return log().find("linha(s) do log dos clientes aguardaram o banco de dados por") != std::string::npos;
  })) << log();
  EXPECT_NE(log().find("O banco de dados não respondeu: as linhas do log dos clientes aguardam para ser gravadas."),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "VORN" / "DIRERUZI" / "DireruziVorn.log.pendentes"));
}
