// The version thread against a database of the test cluster and a local
// version-history endpoint.

#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/Pool.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/http/HttpServer.h"
#include "platform/http/testing/TlsTestServer.h"
#include "server/app/TThreadControleVersao.h"
#include "server/persistence/TQuery.h"

namespace {

// Runs TThreadControleVersao against a test database and a loopback HTTP server, then checks which
// rows of tb_controle_versao ended up marked as sent. The constructor registers the pool "pg_qw"
// and empties the table before a test creates a thread. Each run is awaited with aguardar(), so
// the queries that follow see its final state. The server's handler records what was posted under
// a mutex, and the tests read a copy of it.
class ControleVersaoDb : public ::testing::Test {
 protected:
  ControleVersaoDb() {
    plat::db::define("pg_qw", db_.settings());
    sql("DELETE FROM tb_controle_versao");
  }
  ~ControleVersaoDb() override { plat::db::undefine("pg_qw"); }

  plat::db::Result sql(const std::string& texto) {
    TQuery q;
    return q.open(texto);
  }
  int enviados() { return sql("SELECT count(*) FROM tb_controle_versao WHERE enviado")[0][0].asInt(); }

  // An endpoint answering `resposta` and keeping the form bodies it got.
  std::string iniciarEndpoint(const std::string& resposta) {
    // `resposta` is captured by value because the handler runs long after this call has returned.
    // A later call replaces the previous server.
    servidor_ =
        std::make_unique<plat::http::Server>([this, resposta](const plat::http::Request& r, plat::http::Response& a) {
          std::lock_guard t(m_);
          corpos_.push_back(r.target + " " + r.body);
          a.body = resposta;
        });
    // Port 0 lets the system pick a free port, so the address can only be built after the start.
    servidor_->start({.address = "127.0.0.1", .port = 0});
    return "http://127.0.0.1:" + std::to_string(servidor_->port()) + "/historico_versoes.php";
  }
  std::vector<std::string> corpos() {
    std::lock_guard t(m_);
    return corpos_;
  }

  plat::testdb::TestDatabase db_;
  std::unique_ptr<plat::http::Server> servidor_;
  std::mutex m_;
  std::vector<std::string> corpos_;
};

TEST_F(ControleVersaoDb, RecordsEachVersionOnceAndReportsUntilTheEndpointTakesIt) {
  // The version carries a space, "ç", "&" and "=" so that the form encoding shows: they arrive as
  // "+", "%C3%A7", "%26" and "%3D". The date 2026-01-05 is posted as 05/01/2026.
  sql("INSERT INTO tb_controle_versao (versao, revisao, data, enviado) VALUES ('2.81 ç&=', '3100', '2026-01-05', "
      "false) RETURNING id_versao");
  const auto endereco = iniciarEndpoint("OK");
  TThreadControleVersao(endereco).aguardar();
  EXPECT_EQ(sql("SELECT count(*) FROM tb_controle_versao")[0][0].asInt(), 2);
  EXPECT_EQ(enviados(), 2) << "the older unreported row goes with the new one";
  const auto c = corpos();
  // Checked before indexing; the seeded row is expected first, ahead of the running version's.
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(
      c[0],
      "/historico_versoes.php versao=2.81+%C3%A7%26%3D&revisao=3100&dataAtualizacao=05%2F01%2F2026&nomeSistema=VORN");

  // The same version again: nothing new, nothing posted.
  TThreadControleVersao(endereco).aguardar();
  EXPECT_EQ(sql("SELECT count(*) FROM tb_controle_versao")[0][0].asInt(), 2);
  EXPECT_EQ(corpos().size(), 2u);
}

TEST_F(ControleVersaoDb, OnlyAnExactOkOrAnOrderlyCloseMarksTheRow) {
  struct Caso {
    std::string resposta;
    bool enviado;
  } casos[] = {{"ok", false}, {"OK\r\n", false}, {"Erro", false}, {"OK", true}};
  // Each case starts from an empty table, so the run records one row and the count is 1 only if
  // the answer marked it. The comparison neither ignores case nor trims: "ok" and "OK\r\n" both
  // leave the row unsent.
  for (const auto& caso : casos) {
    sql("DELETE FROM tb_controle_versao");
    TThreadControleVersao(iniciarEndpoint(caso.resposta)).aguardar();
    EXPECT_EQ(enviados(), caso.enviado ? 1 : 0) << caso.resposta;
    servidor_.reset();
  }
  // No endpoint at all: silent, the row waits.
  sql("DELETE FROM tb_controle_versao");
  TThreadControleVersao("http://127.0.0.1:1/historico_versoes.php").aguardar();
  EXPECT_EQ(enviados(), 0);
  // A peer that closes without an answer took the row.
  {
    // The row left unsent by the refused connection is the one reported here. One closed
    // connection also means the post was not repeated.
    plat::http::test::SilentServer calado;
    TThreadControleVersao(calado.base() + "/historico_versoes.php").aguardar();
    EXPECT_EQ(calado.closed(), 1);
    EXPECT_EQ(enviados(), 1);
  }
  // Unmarks the row, so the count below can only come from the run with the throwing sender.
  sql("UPDATE tb_controle_versao SET enviado = false");
  TThreadControleVersao("http://x/historico_versoes.php",
                        [](const std::string&, const TThreadControleVersao::Campos&) -> std::string {
                          throw TThreadControleVersao::RespostaVazia{};
                        })
      .aguardar();
  EXPECT_EQ(enviados(), 1);
  // Empty endpoint: the report is off, the row is still recorded.
  sql("DELETE FROM tb_controle_versao");
  TThreadControleVersao("").aguardar();
  EXPECT_EQ(sql("SELECT count(*) FROM tb_controle_versao")[0][0].asInt(), 1);
  EXPECT_EQ(enviados(), 0);
}

}  // namespace
