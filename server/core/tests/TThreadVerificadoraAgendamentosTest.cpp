// The scheduler over days of a clock that jumps minutes at each of its
// sleeps, against a database of the test's own. Runs are recorded by a
// stand-in starter, with the moment each was started.

#include "server/core/agenda/TThreadVerificadoraAgendamentos.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/agenda/TIniciadorExecucao.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TReferenciaLimpeza.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// The moment is the test clock's reading when the scheduler asked for the start, not the hour the
// schedule was set for.
struct Inicio {
  int id;
  bool continuo;
  plat::TDateTime momento;
};

// Starts nothing: it notes the call and returns, so the scheduler goes straight on with its loop.
// The clock is held by reference and must outlive the recorder.
class IniciadorGravador : public TIniciadorExecucao {
 public:
  explicit IniciadorGravador(plat::Clock& relogio) : relogio_(relogio) {}
  void iniciarExecucao(int idAgendamento, bool continuo) override {
    inicios.push_back({idAgendamento, continuo, relogio_.now()});
  }
  std::vector<Inicio> inicios;

 private:
  plat::Clock& relogio_;
};

class AgendadorDb : public BancoTeste {
 protected:
  AgendadorDb() { semAgendamentos(); }

  int agendamento(int periodicidade, const std::string& hora, const std::string& data, const std::string& descricao) {
    // The column order is not the parameter order: $3 is the description and $4 the date. Both are
    // strings, so a swap in the value list would compile and show only in the database. The kinds
    // used below are 10001 daily, 10002 weekly, 10003 monthly and 10004 yearly.
    return inteiro("INSERT INTO tb_agendamentos (tipo_periodicidade, hora, descricao, data, numero_tentativas, "
                   "tipo_agendamento) VALUES ($1, $2::time, $3, $4::date, 1, 10001) RETURNING id_agendamento",
                   {periodicidade, hora, descricao, data});
  }

  // Runs the scheduler from `inicio` until `fim`; each of its one-second
  // sleeps lets `salto` pass; `aoPassar`, when given, runs after each sleep.
  void executar(plat::TDateTime inicio, plat::TDateTime fim, minutes salto = minutes(6),
                std::function<void()> aoPassar = {}) {
    // The scheduler runs on the test's own thread: Execute is called directly and returns once
    // Terminate has been asked for. The end is checked only after a sleep, so equal `inicio` and
    // `fim` still give the scheduler its work up to the first sleep.
    iniciarRelogio(inicio);
    TThreadVerificadoraAgendamentos agendador(pasta_, *dm_, *relogio_, *iniciador_, *referencia_);
    agendador.setPausaControle(milliseconds(0));
    // The hook refers to locals of this method and stays set in the clock after it returns.
    // Nothing may sleep on that clock again until iniciarRelogio has put a new one in its place.
    relogio_->aoDormir = [&, salto] {
      // The sleep itself accounts for one second and the hook adds the rest: for the default six
      // minutes it adds 359 seconds, so one sleep moves the clock by 360.
      relogio_->decorrido += salto - milliseconds(1000);
      if (aoPassar) aoPassar();
      if (relogio_->now() >= fim) agendador.Terminate();
    };
    agendador.Execute();
  }

  // The process's clock and what hangs on it, started at `inicio`.
  void iniciarRelogio(plat::TDateTime inicio) {
    // The clock comes first because the other three are built on it. A second call replaces the
    // recorder too, so starts recorded earlier are gone.
    relogio_ = std::make_unique<RelogioTeste>(inicio);
    referencia_ = std::make_unique<TReferenciaLimpeza>(*relogio_);
    dm_ = std::make_unique<TDMAgendamento>(*relogio_);
    iniciador_ = std::make_unique<IniciadorGravador>(*relogio_);
  }

  std::vector<Inicio> inicios(int id) const {
    std::vector<Inicio> r;
    for (const auto& i : iniciador_->inicios)
      if (i.id == id) r.push_back(i);
    return r;
  }

  // A date-time counts days, with the time of day as the fraction. Adding 400 therefore means 400
  // days and adding 2.0 / 24 means two hours, as a test below does.
  static plat::TDateTime dia(int a, int m, int d, int h = 0, int min = 0) {
    return plat::encodeDate(a, m, d) + plat::encodeTime(h, min, 0, 0);
  }

  vorn_test::TempDir tmp_{"agendador"};
  const std::filesystem::path pasta_ = tmp_.path();
  // Members are destroyed in reverse order, so the recorder, which refers to the clock, goes
  // before it. Keep the clock declared first of these four.
  std::unique_ptr<RelogioTeste> relogio_;
  std::unique_ptr<TReferenciaLimpeza> referencia_;
  std::unique_ptr<TDMAgendamento> dm_;
  std::unique_ptr<IniciadorGravador> iniciador_;
};

TEST_F(AgendadorDb, DailySchedulesRunOncePerDayAtTheirTimeAlsoAtMidnight) {
  const int meiaNoite = agendamento(10001, "00:00:00", "2026-01-01", "Meia-noite");
  const int nove = agendamento(10001, "09:00:00", "2026-01-01", "Nove");
  const int tarde = agendamento(10001, "18:00:00", "2026-01-01", "Tarde");
  // Four days from noon to noon in steps of about six minutes. Midnight and 09:00 fall due on the
  // 3rd to the 6th, 18:00 on the 2nd to the 5th, so each schedule has four starts.
  executar(dia(2026, 3, 2, 12), dia(2026, 3, 6, 12));

  // Started at noon of the 2nd: midnight and 09:00 of that day had passed.
  const auto m = inicios(meiaNoite);
  ASSERT_EQ(m.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(plat::dateOf(m[i].momento), plat::encodeDate(2026, 3, 3 + i)) << i;
  const auto n = inicios(nove);
  ASSERT_EQ(n.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(plat::dateOf(n[i].momento), plat::encodeDate(2026, 3, 3 + i)) << i;
    EXPECT_GE(plat::toMillis(plat::timeOf(n[i].momento)), plat::toMillis(plat::encodeTime(9, 0, 0, 0)));
    // A pass need not hit 09:00 exactly; half an hour leaves room for several six-minute steps.
    EXPECT_LT(plat::toMillis(plat::timeOf(n[i].momento)), plat::toMillis(plat::encodeTime(9, 30, 0, 0)));
  }
  const auto t = inicios(tarde);
  ASSERT_EQ(t.size(), 4u);  // the 2nd to the 5th
  EXPECT_EQ(plat::dateOf(t[0].momento), plat::encodeDate(2026, 3, 2));
  for (const auto& i : iniciador_->inicios) EXPECT_FALSE(i.continuo);
}

TEST_F(AgendadorDb, WeeklyMonthlyAndYearlySchedulesRunOnTheirDays) {
  const int semanal = agendamento(10002, "08:00:00", "2025-01-08", "Quartas");  // a Wednesday
  const int mensal = agendamento(10003, "08:00:00", "2025-06-05", "Dia cinco");
  const int anual = agendamento(10004, "08:00:00", "2020-01-20", "Vinte de janeiro");
  executar(dia(2026, 1, 1, 12), dia(2026, 2, 10, 12), minutes(30));

  std::vector<int> dias;
  for (const auto& i : inicios(semanal)) {
    // Days of the week count from Sunday as 1, so Wednesday is 4.
    EXPECT_EQ(plat::dayOfWeek(i.momento), 4);
    dias.push_back(plat::decode(i.momento).day);
  }
  // In order of start: the closing 4 is 4 February, after the four Wednesdays of January.
  EXPECT_EQ(dias, (std::vector<int>{7, 14, 21, 28, 4}));
  const auto m = inicios(mensal);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(plat::dateOf(m[0].momento), plat::encodeDate(2026, 1, 5));
  EXPECT_EQ(plat::dateOf(m[1].momento), plat::encodeDate(2026, 2, 5));
  const auto a = inicios(anual);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(plat::dateOf(a[0].momento), plat::encodeDate(2026, 1, 20));
}

TEST_F(AgendadorDb, AScheduleSavedAfterItsTimeWaitsForTheNextDay) {
  int id = 0;
  iniciarRelogio(dia(2026, 3, 2, 10));
  TThreadVerificadoraAgendamentos agendador(pasta_, *dm_, *relogio_, *iniciador_, *referencia_);
  agendador.setPausaControle(milliseconds(0));
  const auto fim = dia(2026, 3, 3, 12);
  relogio_->aoDormir = [&] {
    relogio_->decorrido += minutes(5);
    // Saved at about 10:05 for 09:00; the store asks for a reload.
    if (id == 0) {
      // Reached once, since the id is no longer 0 afterwards. The row goes in by SQL, past the
      // store, so the test raises the reload signal itself.
      id = agendamento(10001, "09:00:00", "2026-01-01", "Salvo tarde");
      sinalizarRecarregarAgendamentos(true);
    }
    if (relogio_->now() >= fim) agendador.Terminate();
  };
  agendador.Execute();
  const auto r = inicios(id);
  // One start in all: on the 2nd, 09:00 had passed before the row existed, and the run ends at
  // noon of the 3rd, after that day's 09:00.
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(plat::dateOf(r[0].momento), plat::encodeDate(2026, 3, 3));
}

TEST_F(AgendadorDb, DailyCleanupKeepsTheNewest50000MessagesAndDropsOldRows) {
  const auto hoje = dia(2026, 5, 20, 12);
  sql("DELETE FROM tb_mensagens_usuarios");
  sql("DELETE FROM tb_mensagens");
  sql("INSERT INTO tb_mensagens (id_mensagem, data, titulo) SELECT g, '2026-05-10'::date, 't' "
      "FROM generate_series(1, 60000) g");
  // The highest id but the oldest date. It must go by age without taking one of the 50000 places;
  // if it took one, 49999 rows would be left.
  sql("INSERT INTO tb_mensagens (id_mensagem, data, titulo) VALUES (60001, '2026-04-01', 'velha')");
  // Message 5 falls to the limit on the number and 20000 survives it, so one of the two links must
  // remain.
  sql("INSERT INTO tb_mensagens_usuarios (id_usuario, id_mensagem) VALUES (10001, 5), (10001, 20000)");
  sql("DELETE FROM tb_log");
  // The cut-off is the midnight 30 days back. The last line of the server
  // that ran until an hour ago says how far the history goes.
  sql("INSERT INTO tb_log (data_hora, mensagem, tipo_log) VALUES ('2026-04-19 23:59:59', 'velho', 10002), "
      "('2026-04-20 00:00:00', 'velho', 10002), ('2026-04-20 00:00:01', 'novo', 10002), "
      "('2026-05-20 11:00:00', 'parado', 10002)");
  // Start and end are equal: the first sleep already asks for the end, so the cleanup must belong
  // to the first pass.
  executar(hoje, hoje);

  EXPECT_EQ(inteiro("SELECT COUNT(*) FROM tb_mensagens"), 50000);
  EXPECT_EQ(inteiro("SELECT MIN(id_mensagem) FROM tb_mensagens"), 10001);
  EXPECT_EQ(inteiro("SELECT MAX(id_mensagem) FROM tb_mensagens"), 60000);
  EXPECT_EQ(inteiro("SELECT COUNT(*) FROM tb_mensagens_usuarios"), 1);
  // Both old rows go, the one at exactly 00:00:00 of 20 April included; the one a second later is
  // kept.
  EXPECT_EQ(inteiro("SELECT COUNT(*) FROM tb_log WHERE mensagem = 'velho'"), 0);
  EXPECT_EQ(inteiro("SELECT COUNT(*) FROM tb_log WHERE mensagem = 'novo'"), 1);
}

// A day's history, then the machine's clock 400 days ahead: at the start of
// the server, or while it runs (the change of date starts the cleanup at
// once). The cleanup counts from the newest row written before the start
// plus the time run, so it keeps what the right clock keeps, whatever rows
// the scheduler writes itself meanwhile; the log says why.
TEST_F(AgendadorDb, DailyCleanupUnderAClockSetAheadKeepsWhatTheRightClockKeeps) {
  // No message service: its rows would carry the machine's real time, not
  // the test clock's.
  std::string log;
  // The sink writes to a local of this test, so it has to be taken out again before the test
  // returns.
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& t) { log += t + "\n"; });
  const auto ontem = dia(2026, 5, 19, 18);
  for (const double adiantadoNoInicio : {400.0, 0.0}) {
    sql("DELETE FROM tb_log");
    sql("DELETE FROM tb_mensagens_usuarios");
    sql("DELETE FROM tb_mensagens");
    sql("DELETE FROM tb_tarefa_execucao");
    sql("DELETE FROM tb_agendamento_execucao");
    // Back from 19 May 18:00 these are 9 April, 20 April, 18 May and 19 May. With the right clock
    // on 20 May, 30 days back is 20 April, so only the first is too old.
    for (int dias : {40, 29, 1, 0}) {
      const std::string momento = plat::formatDateTime("yyyy-mm-dd hh:nn:ss", ontem - dias);
      sql("INSERT INTO tb_log (data_hora, mensagem, tipo_log) VALUES ($1, $2, 10002) RETURNING 1",
          {momento, "historia " + std::to_string(dias)});
      sql("INSERT INTO tb_mensagens (data, hora, titulo) VALUES ($1::timestamp::date, $1::timestamp::time, $2) "
          "RETURNING 1",
          {momento, "historia " + std::to_string(dias)});
      const int run = inteiro(
          "INSERT INTO tb_agendamento_execucao (tipo_periodicidade, descricao, data) VALUES (10001, 'r', "
          "$1::timestamp::date) RETURNING id_agendamento_execucao",
          {momento});
      sql("INSERT INTO tb_tarefa_execucao (id_agendamento_execucao, id_status, descricao) VALUES ($1, 10004, $2) "
          "RETURNING 1",
          {run, "historia " + std::to_string(dias)});
    }
    // Started the next morning; set ahead at the start, or two hours later.
    const auto inicio = dia(2026, 5, 20, 8) + adiantadoNoInicio;
    bool adiantou = adiantadoNoInicio != 0;
    // Both rounds last about four hours. The first runs from 08:00 to 12:00 with the date 400 days
    // ahead throughout; the second runs from 08:00 to 10:00 on the right date, jumps, and goes on
    // to 12:00 of the far day.
    executar(inicio, dia(2026, 5, 20, 12) + 400, minutes(6), [&] {
      if (!adiantou && relogio_->now() >= inicio + 2.0 / 24) {
        relogio_->adiantamento = 400;
        adiantou = true;
      }
    });
    const auto historia = [&](const char* tabela, const char* coluna) {
      // The prefix with its blank is nine characters, so the number begins at the tenth. The
      // filter keeps rows the scheduler wrote itself away from the cast, and the cast makes the
      // order numeric.
      return inteiros(std::string("SELECT substr(") + coluna + ", 10)::int FROM " + tabela + " WHERE " + coluna +
                      " LIKE 'historia %' ORDER BY 1");
    };
    const std::vector<int> restam{0, 1, 29};
    EXPECT_EQ(historia("tb_log", "mensagem"), restam) << adiantadoNoInicio;
    EXPECT_EQ(historia("tb_mensagens", "titulo"), restam) << adiantadoNoInicio;
    EXPECT_EQ(historia("tb_tarefa_execucao", "descricao"), restam) << adiantadoNoInicio;
    EXPECT_NE(log.find(") e a da limpeza do histórico (19/05/2026 "), std::string::npos) << log;
    // Emptied so that the second round cannot pass on the text of the first.
    log.clear();
  }
  plat::ui::setLogSink({});
}

TEST_F(AgendadorDb, HeartbeatIsPublishedAndTheMonitorsLastReadingConsumed) {
  std::ofstream(pasta_ / "MonitorUltimaLeitura.txt") << "";
  std::ofstream(pasta_ / "DireruziVorn_iniciado_automaticamente");
  const auto agora = dia(2026, 5, 20, 12);
  executar(agora, agora);
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "MonitorUltimaLeitura.txt"));
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "MonitorUltimaLeituraLer.txt"));
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "DireruziVorn_iniciado_automaticamente"));
  // Read as binary, and getline removes only the newline, so the carriage return of the line end
  // stays visible in the comparison.
  std::ifstream arquivo(pasta_ / "EmExecucao_intermediario.txt", std::ios::binary);
  std::string linha;
  ASSERT_TRUE(std::getline(arquivo, linha));
  EXPECT_EQ(linha, "20/05/2026 12:00:00\r");
  // No continuous schedule: the cycle the first pass started is closed at once.
  EXPECT_FALSE(dm_->getEnviandoWS());
  EXPECT_TRUE(iniciador_->inicios.empty());
}

TEST_F(AgendadorDb, AfterAnAutomaticRestartTheInterruptedScheduleRunsAgain) {
  // With this service alive the scheduler's messages become rows of tb_log, which the counts at
  // the end read.
  TDMMensagens servico;
  // Due at 23:00 while the clock stands at noon, so a start can come only from the recovery of
  // yesterday's run.
  const int id = agendamento(10001, "23:00:00", "2026-01-01", "Interrompido");
  const int run =
      inteiro("INSERT INTO tb_agendamento_execucao (id_agendamento, tipo_periodicidade, descricao, data, hora) "
              "VALUES ($1, 10001, 'Interrompido', '2026-05-19', '23:00') RETURNING id_agendamento_execucao",
              {id});
  sql("INSERT INTO tb_tarefa_execucao (id_tarefa, cod_empresa, id_agendamento_execucao, id_status) "
      "VALUES (10001, 1, $1, 10002) RETURNING 1",
      {run});
  // This file marks the start as automatic; the next test leaves it out and expects no start.
  std::ofstream(pasta_ / "DireruziVorn_iniciado_automaticamente");
  const auto agora = dia(2026, 5, 20, 12);
  executar(agora, agora);

  ASSERT_EQ(iniciador_->inicios.size(), 1u);
  EXPECT_EQ(iniciador_->inicios[0].id, id);
  EXPECT_FALSE(iniciador_->inicios[0].continuo);
  EXPECT_EQ(inteiro("SELECT id_status FROM tb_tarefa_execucao WHERE id_agendamento_execucao = $1", {run}), 10003);
  const auto avisos = [&](const std::string& texto) {
    return inteiro("SELECT COUNT(*) FROM tb_log WHERE mensagem = $1", {texto});
  };
  EXPECT_EQ(
      avisos("O Agendamento " + std::to_string(id) + ", que foi finalizado inesperadamente, será executado agora."), 1);
  EXPECT_EQ(avisos("Sistema esta aberto a 0 dias"), 1);
  EXPECT_EQ(avisos("Carregando agendamentos do dia..."), 1);
  EXPECT_EQ(avisos("Voduzedo ativo: Verificação de agendamentos em execução (20/05/2026 12:00:00)."), 1);
}

TEST_F(AgendadorDb, AServerStartedByHandDoesNotRunTheInterruptedScheduleAgain) {
  TDMMensagens servico;
  const int id = agendamento(10001, "23:00:00", "2026-01-01", "Interrompido");
  const int run =
      inteiro("INSERT INTO tb_agendamento_execucao (id_agendamento, tipo_periodicidade, descricao, data, hora) "
              "VALUES ($1, 10001, 'Interrompido', '2026-05-19', '23:00') RETURNING id_agendamento_execucao",
              {id});
  sql("INSERT INTO tb_tarefa_execucao (id_tarefa, cod_empresa, id_agendamento_execucao, id_status) "
      "VALUES (10001, 1, $1, 10002) RETURNING 1",
      {run});
  const auto agora = dia(2026, 5, 20, 12);
  executar(agora, agora);
  EXPECT_TRUE(iniciador_->inicios.empty());
  // Closing the interrupted task does not depend on the marker file; only the new start does.
  EXPECT_EQ(inteiro("SELECT id_status FROM tb_tarefa_execucao WHERE id_agendamento_execucao = $1", {run}), 10003);
}

}  // namespace
