#include "server/persistence/TLimpezaBanco.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "server/persistence/TReferenciaLimpeza.h"
#include "server/persistence/testing/RelogioTeste.h"
#include "server/persistence/tests/ApoioEstrutura.h"

using plat::db::Connection;

namespace {

const plat::TDateTime kHoje = plat::encodeDate(2026, 3, 10) + plat::encodeTime(9, 0, 0, 0);

std::string comoNumero(plat::TDateTime dia) { return plat::formatDateTime("yyyymmdd", dia); }

int inteiro(Connection& c, const std::string& sql, const plat::db::Params& p = {}) {
  const auto r = c.exec(sql, p);
  return r.empty() || r[0][0].isNull() ? 0 : r[0][0].asInt();
}

// A process started at `inicio` on its clock, with the history's reference
// taken at that start.
struct Processo {
  explicit Processo(plat::TDateTime inicio) : relogio(inicio), referencia(relogio) {}
  RelogioTeste relogio;
  TReferenciaLimpeza referencia;
};

// The weekly trim of a process started at `hoje`.
bool limparBanco(Connection& c, const std::filesystem::path& pasta, plat::TDateTime hoje,
                 TLimpezaBanco::Aviso aviso = {}) {
  Processo processo(hoje);
  return TLimpezaBanco(c, pasta, processo.referencia, std::move(aviso)).limparBanco();
}

}  // namespace

TEST(TLimpezaBancoDb, TheDateFileDecidesWhenTheTrimIsDue) {
  plat::testdb::TestDatabase db;
  Connection c(db.settings());
  const std::string hoje = comoNumero(kHoje) + "\r\n";
  struct Caso {
    const char* nome;
    std::optional<std::string> conteudo;  // none: no file
    bool devida;
  } casos[] = {
      {"no file", std::nullopt, true},
      {"empty", "", true},
      {"today", hoje, false},
      {"6 days ago", comoNumero(kHoje - 6) + "\r\n", false},
      {"7 days ago", comoNumero(kHoje - 7) + "\r\n", true},
      {"a year ago, without a line end", comoNumero(kHoje - 365), true},
      {"6 days ahead", comoNumero(kHoje + 6) + "\r\n", false},
      {"8 days ahead (clock set back)", comoNumero(kHoje + 8) + "\r\n", true},
  };
  for (const auto& caso : casos) {
    vorn_test::TempDir pasta("pasta");
    if (caso.conteudo) apoio::gravarArquivo(pasta.path() / "pdLim.QD", *caso.conteudo);
    EXPECT_EQ(limparBanco(c, pasta.path(), kHoje), caso.devida) << caso.nome;
    const std::string depois = caso.devida ? hoje : caso.conteudo.value_or("");
    EXPECT_EQ(vorn_test::readText(pasta.path() / "pdLim.QD"), depois) << caso.nome;
  }

  vorn_test::TempDir pasta("pasta");
  apoio::gravarArquivo(pasta.path() / "pdLim.QD", "ontem\r\n");
  try {
    limparBanco(c, pasta.path(), kHoje);
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "'ontem' não é um valor inteiro válido.");
  }
}

namespace {

// The office's history up to `dia` (a server at work writes each day): old
// and recent rows of the log, runs and messages, with what hangs on them.
void historico(Connection& c, plat::TDateTime dia) {
  const auto antes = [&](int dias) { return plat::dateToStr(dia - dias); };

  // Log: 31 days old goes, 29 stays; detached from runs either way.
  c.exec("INSERT INTO tb_log (data_hora, mensagem, id_agendamento_execucao, id_tarefa_execucao) VALUES "
         "($1, 'velho', 1, 1), ($2, 'novo', 1, 1), (NULL, 'sem data', NULL, NULL), ($3, 'hoje', NULL, NULL)",
         {antes(31) + " 10:00:00", antes(29) + " 10:00:00", antes(0) + " 08:00:00"});

  // Runs: an old daily one, an old yearly one, recent ones; each with a task
  // row, and a backup row on the old daily one and a recent one.
  auto execucao = [&](int diasAtras, int periodicidade, const char* descricao) {
    const int run = inteiro(c,
                            "INSERT INTO tb_agendamento_execucao (data, tipo_periodicidade, descricao) "
                            "VALUES ($1, $2, $3) RETURNING id_agendamento_execucao",
                            {antes(diasAtras), periodicidade, descricao});
    const int tarefa = inteiro(c,
                               "INSERT INTO tb_tarefa_execucao (id_agendamento_execucao, id_status, descricao) "
                               "VALUES ($1, 10004, $2) RETURNING id_tarefa_execucao",
                               {run, descricao});
    return tarefa;
  };
  const int tarefaVelha = execucao(25, 10001, "velha");
  execucao(300, 10004, "anual");
  const int tarefaNova = execucao(5, 10001, "nova");
  execucao(0, 10001, "hoje");
  c.exec("INSERT INTO tb_tarefa_backup (id_tarefa_execucao, caminho_arquivo) VALUES ($1, 'a'), ($2, 'b')",
         {tarefaVelha, tarefaNova});

  // Messages: 21 days old with its delivery goes, 19 stays.
  const int velha =
      inteiro(c, "INSERT INTO tb_mensagens (titulo, data) VALUES ('velha', $1) RETURNING id_mensagem", {antes(21)});
  const int nova =
      inteiro(c, "INSERT INTO tb_mensagens (titulo, data) VALUES ('nova', $1) RETURNING id_mensagem", {antes(19)});
  c.exec("INSERT INTO tb_mensagens (titulo, data) VALUES ('hoje', $1)", {antes(0)});
  c.exec("INSERT INTO tb_mensagens_usuarios (id_usuario, id_mensagem) VALUES (10001, $1), (10001, $2)", {velha, nova});
}

// What the trim of historico() keeps, table by table.
std::string restante(Connection& c) {
  auto textos = [&](const std::string& sql) {
    std::string out;
    for (const auto linha : c.exec(sql)) out += linha[0].asString() + ";";
    return out + "\n";
  };
  return textos("SELECT mensagem FROM tb_log WHERE tipo_log IS NULL ORDER BY id_log") +
         textos("SELECT count(*) FROM tb_log WHERE id_agendamento_execucao IS NOT NULL "
                "OR id_tarefa_execucao IS NOT NULL") +
         textos("SELECT descricao FROM tb_agendamento_execucao ORDER BY 1") +
         textos("SELECT descricao FROM tb_tarefa_execucao ORDER BY 1") +
         textos("SELECT caminho_arquivo FROM tb_tarefa_backup ORDER BY 1") +
         textos("SELECT titulo FROM tb_mensagens ORDER BY id_mensagem") +
         textos("SELECT m.titulo FROM tb_mensagens_usuarios u JOIN tb_mensagens m USING (id_mensagem)");
}

const char* const kRestante = "novo;hoje;\n0;\nanual;hoje;nova;\nanual;hoje;nova;\nb;\nnova;hoje;\nnova;\n";

}  // namespace

TEST(TLimpezaBancoDb, TheTrimKeepsRecentRowsAndYearlyRuns) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir pasta("pasta");
  Connection c(db.settings());
  historico(c, kHoje);
  std::vector<std::string> avisos;
  ASSERT_TRUE(limparBanco(c, pasta.path(), kHoje, [&](const std::string& t) { avisos.push_back(t); }));
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_EQ(avisos[0], "Executando limpeza no Banco de Dados.\nEsse processo pode demorar. Aguarde.... ");
  EXPECT_EQ(restante(c), kRestante);
}

// The clock set 400 days ahead before the start or while the process runs,
// and the process's own rows stamped by it before the trim: the history is
// measured from the newest row written before the start, advanced by the
// time the process ran, so both trims take what the right clock would have
// taken, and the log says why.
TEST(TLimpezaBancoDb, AClockSetAheadTrimsNoMoreThanTheRightClock) {
  struct Caso {
    const char* nome;
    double adiantadoNoInicio;
    double adiantadoDepois;
    bool diaria;
  } casos[] = {
      {"weekly, ahead at start", 400, 0, false},
      {"weekly, set ahead while running", 0, 400, false},
      {"daily, ahead at start", 400, 0, true},
      {"daily, set ahead while running", 0, 400, true},
  };
  for (const auto& caso : casos) {
    plat::testdb::TestDatabase db;
    vorn_test::TempDir pasta("pasta");
    Connection c(db.settings());
    historico(c, kHoje);
    // Started an hour after the last row, the day's work under way.
    Processo processo(kHoje + caso.adiantadoNoInicio);
    processo.relogio.sleep(std::chrono::hours(1));
    processo.relogio.adiantamento = caso.adiantadoDepois;
    const plat::TDateTime agora = processo.relogio.now();
    c.exec("INSERT INTO tb_log (data_hora, mensagem, tipo_log) VALUES ($1, 'do processo', 10002)",
           {plat::formatDateTime("yyyy-mm-dd hh:nn:ss", agora)});
    c.exec("INSERT INTO tb_mensagens (titulo, data) VALUES ('do processo', $1)", {plat::dateToStr(agora)});
    std::string log;
    plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& t) { log += t + "\n"; });
    TLimpezaBanco limpeza(c, pasta.path(), processo.referencia);
    if (caso.diaria)
      limpeza.limparDadosAntigos();
    else
      EXPECT_TRUE(limpeza.limparBanco()) << caso.nome;
    plat::ui::setLogSink({});
    EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_log WHERE mensagem = 'do processo'"), 1) << caso.nome;
    EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_mensagens WHERE titulo = 'do processo'"), 1) << caso.nome;
    if (caso.diaria) {
      // 30 days for everything: the 29 and 25 days old rows stay.
      EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_log WHERE mensagem IN ('novo', 'hoje')"), 2) << caso.nome;
      EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_log WHERE mensagem = 'velho'"), 0) << caso.nome;
      EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_mensagens"), 4) << caso.nome;
      EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_tarefa_execucao"), 4) << caso.nome;
    } else {
      c.exec("DELETE FROM tb_mensagens WHERE titulo = 'do processo'");
      EXPECT_EQ(restante(c), kRestante) << caso.nome;
    }
    EXPECT_NE(log.find("A data do computador (" + plat::dateTimeToStr(agora) +
                       ") e a da limpeza do histórico (10/03/2026 09:00:00, o registro mais recente de antes do "
                       "início do servidor somado ao tempo em execução) diferem em mais de um dia"),
              std::string::npos)
        << caso.nome << "\n"
        << log;
  }
}

// A clock that is right warns of nothing; without any row older than the
// start, the clock at the start stands in for the newest row.
TEST(TLimpezaBancoDb, ARightClockOrANewDatabaseCountFromTheClock) {
  for (const bool vazio : {false, true}) {
    plat::testdb::TestDatabase db;
    vorn_test::TempDir pasta("pasta");
    Connection c(db.settings());
    if (!vazio) historico(c, kHoje);
    Processo processo(kHoje);
    c.exec("INSERT INTO tb_log (data_hora, mensagem) VALUES ($1, 'do processo')",
           {plat::formatDateTime("yyyy-mm-dd hh:nn:ss", kHoje + 1.0 / 48)});
    processo.relogio.sleep(std::chrono::hours(31 * 24));
    std::string log;
    plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& t) { log += t + "\n"; });
    const auto momento = processo.referencia.momento(c);
    TLimpezaBanco(c, pasta.path(), processo.referencia).limparDadosAntigos();
    plat::ui::setLogSink({});
    EXPECT_EQ(plat::toMillis(momento.referencia), plat::toMillis(kHoje + 31 - (vazio ? 0 : 1.0 / 24))) << vazio;
    EXPECT_TRUE(momento.aviso.empty()) << vazio;
    EXPECT_EQ(log.find("A data do computador"), std::string::npos) << log;
    // 31 days on, the row of the process's first hour went.
    EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_log WHERE mensagem = 'do processo'"), 0) << vazio;
  }
}

TEST(TLimpezaBancoDb, WithoutOldRunsTheLogAndMessagesAreStillTrimmed) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir pasta("pasta");
  Connection c(db.settings());
  c.exec("INSERT INTO tb_log (data_hora, mensagem) VALUES ($1, 'velho'), ($2, 'hoje')",
         {plat::dateToStr(kHoje - 40), plat::dateToStr(kHoje)});
  c.exec("INSERT INTO tb_agendamento_execucao (data, tipo_periodicidade, descricao) VALUES ($1, 10001, 'nova')",
         {plat::dateToStr(kHoje - 1)});
  c.exec("INSERT INTO tb_mensagens (titulo, data) VALUES ('velha', $1), ('hoje', $2)",
         {plat::dateToStr(kHoje - 30), plat::dateToStr(kHoje)});
  ASSERT_TRUE(limparBanco(c, pasta.path(), kHoje));
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_log WHERE mensagem <> 'hoje'"), 0);
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_agendamento_execucao"), 1);
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_mensagens WHERE titulo <> 'hoje'"), 0);
}

TEST(TLimpezaBancoDb, ATrimThatFailsHalfWayDeletesNothing) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir pasta("pasta");
  Connection c(db.settings());
  c.exec("INSERT INTO tb_log (data_hora, mensagem) VALUES ($1, 'velho'), ($2, 'hoje')",
         {plat::dateToStr(kHoje - 40), plat::dateToStr(kHoje)});
  c.exec("INSERT INTO tb_mensagens (titulo, data) VALUES ('velha', $1), ('hoje', $2)",
         {plat::dateToStr(kHoje - 30), plat::dateToStr(kHoje)});
  // The last step fails.
  c.exec("CREATE FUNCTION recusar() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'recusado'; END; $$ "
         "LANGUAGE plpgsql");
  c.exec("CREATE TRIGGER recusar BEFORE DELETE ON tb_mensagens FOR EACH ROW EXECUTE FUNCTION recusar()");
  EXPECT_THROW(limparBanco(c, pasta.path(), kHoje), plat::Exception);
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_log"), 2);
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_mensagens"), 2);
  // The date was written first: the trim waits a week before trying again.
  EXPECT_EQ(vorn_test::readText(pasta.path() / "pdLim.QD"), comoNumero(kHoje) + "\r\n");
  EXPECT_FALSE(c.inTransaction());
}
