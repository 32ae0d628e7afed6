// The log display thread against a database of the test's own, with a
// stand-in grid whose calls run at once on the calling thread.

#include "server/core/TThreadMensagens.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "server/core/TJanelaLog.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

// Only sincronizar takes the mutex. The other methods may be called from inside f, and std::mutex
// is not recursive, so locking again there would block the thread on itself.
class GradeFalsa : public TJanelaLog {
 public:
  bool getMostrarMensagensDebug() const override { return debug; }
  bool getExibirMensagensAutomaticamente() const override { return exibir; }
  // Counts the stored lines, so a test can fake a full grid by filling the vector directly.
  int getQuantidadeLinhas() const override { return static_cast<int>(linhas.size()); }
  void limparGrid() override {
    linhas.clear();
    ++limpezas;
  }
  void logMensagem(const std::string&, const std::string& tipo, const std::string& mensagem) override {
    linhas.push_back(mensagem);
    tipos.push_back(tipo);
  }
  bool sincronizar(const std::function<void()>& f) override {
    std::lock_guard trava(m);
    ++chamadas;
    f();
    return true;
  }
  std::mutex m;
  bool debug = false;
  bool exibir = true;
  int chamadas = 0;
  int limpezas = 0;
  std::vector<std::string> linhas;
  std::vector<std::string> tipos;
};

class ThreadMensagensDb : public BancoTeste {
 protected:
  // Starts from an empty log, so the tests can choose their own ids and know exactly which rows
  // are the last ones.
  ThreadMensagensDb() { sql("DELETE FROM tb_log"); }
  // Rows with ids de..ate, texts "m<id>".
  void linhas(int de, int ate, int tipo = 10002) {
    // generate_series includes both ends, so linhas(1, 1) inserts a single row.
    sql("INSERT INTO tb_log (id_log, data_hora, mensagem, tipo_log) SELECT g, now(), 'm' || g, $3 "
        "FROM generate_series($1::int, $2::int) g",
        {de, ate, tipo});
  }
  static std::vector<std::string> ids(int de, int ate) {
    std::vector<std::string> r;
    for (int i = de; i <= ate; ++i) r.push_back("m" + std::to_string(i));
    return r;
  }
  GradeFalsa grade_;
  RelogioTeste relogio_;
};

TEST_F(ThreadMensagensDb, TheFirstPassShowsTheLast30RowsAndLaterPasses100AtATime) {
  linhas(1, 1000);
  TThreadMensagens t(grade_, relogio_);
  t.executarPassada();
  // The last 30 of 1000 rows are 971 to 1000, in ascending order.
  EXPECT_EQ(grade_.linhas, ids(971, 1000));
  EXPECT_EQ(grade_.chamadas, 1);  // one call for the whole batch

  grade_.linhas.clear();
  // 150 new rows need two passes: 1001 to 1100, then the remaining 50.
  linhas(1001, 1150);
  t.executarPassada();
  EXPECT_EQ(grade_.linhas, ids(1001, 1100));
  grade_.linhas.clear();
  t.executarPassada();
  EXPECT_EQ(grade_.linhas, ids(1101, 1150));
}

TEST_F(ThreadMensagensDb, DebugRowsAreSkippedForGoodAndType10008NeverRead) {
  TThreadMensagens t(grade_, relogio_);
  t.executarPassada();  // empty table: nothing, and the start is computed again
  EXPECT_EQ(t.getUltimoCodigoLog(), 0);
  linhas(1, 1);
  linhas(2, 2, 10999);
  linhas(3, 3, 10008);
  linhas(4, 4, 10006);
  t.executarPassada();
  EXPECT_EQ(grade_.linhas, (std::vector<std::string>{"m1", "m4"}));
  // Labels are padded with spaces to 21 characters, the length of the longest one.
  EXPECT_EQ(grade_.tipos, (std::vector<std::string>{"Aviso                ", "Início de Agendamento"}));
  // The position has already moved past row 2, so turning debug on does not bring it back and the
  // grid keeps its two lines.
  t.setMostrarMensagensDebug(true);
  t.executarPassada();
  EXPECT_EQ(grade_.linhas.size(), 2u);
}

TEST(ThreadMensagens, TypeLabels) {
  // 42 stands for a code without a label of its own and gets the fallback text.
  const std::pair<int, const char*> casos[] = {
      {10001, "Erro                 "}, {10003, "Início de Tarefa     "}, {10005, "Evolução             "},
      {10007, "Fim de Agendamento   "}, {10999, "------- DEBUG -------"}, {42, "Não Identificado     "},
  };
  for (const auto& [tipo, rotulo] : casos) EXPECT_EQ(TThreadMensagens::rotuloTipo(tipo), rotulo) << tipo;
}

TEST_F(ThreadMensagensDb, TheThreadShowsNewRowsWhenSignalledAndClearsABigGrid) {
  TDMMensagens servico;
  linhas(1, 5);
  // A grid of 501 lines is large enough to be cleared before the five new rows arrive, which
  // leaves exactly five.
  grade_.linhas.assign(501, "antiga");
  TThreadMensagens t(grade_, plat::Clock::system());
  // Signalled before the thread starts, so the signal has to last until the thread looks for it.
  servico.setNovaMensagemNoLog();
  t.iniciar();
  // Up to a minute, however slowly a loaded machine lets the thread run.
  for (int i = 0; i < 1200; ++i) {
    {
      // The inner block releases the lock before the sleep; holding it would keep the thread out
      // of sincronizar.
      std::lock_guard trava(grade_.m);
      if (grade_.linhas.size() == 5) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  t.Terminate();
  // Declared after t, so the lock is released before t is destroyed.
  std::lock_guard trava(grade_.m);
  EXPECT_EQ(grade_.limpezas, 1);
  EXPECT_EQ(grade_.linhas, ids(1, 5));
}

}  // namespace
