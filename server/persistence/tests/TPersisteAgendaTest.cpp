/*
 * Exercises the schedule persistence class against a test database. Each test prepares rows,
 * either through the JSON a client would send or through direct SQL, calls one or more persistence
 * methods and reads the tables back. Numeric codes are written out as stored, so the expectations
 * pin the database values and not just the enum names. Several tests also check a fake signal
 * object, which records in order the reload flags raised by the persistence calls; a refused or
 * failed write must add nothing to it.
 */
#include "server/persistence/TPersisteAgenda.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "server/model/TMensagem.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/persistence/testing/SinaisAgendamentoFalsos.h"

namespace {

// Googletest builds a new fixture for each test, so the two tasks and the recorded signals start
// afresh every time. Both tasks share the default kind 10001 and differ only in description and
// generated id.
class TPersisteAgendaDb : public BancoTeste {
 protected:
  TPersisteAgendaDb() {
    semAgendamentos();
    tarefaA_ = novaTarefa("A");
    tarefaB_ = novaTarefa("B");
  }

  // Returns the id generated by the database, so tests never depend on fixed task ids of their
  // own.
  int novaTarefa(const std::string& descricao, int tipo = 10001) {
    return inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base) VALUES ($1, $2, 'G') RETURNING id_tarefa",
                   {descricao, tipo});
  }

  // The JSON a client sends for a schedule with these tasks.
  static nlohmann::ordered_json json(const std::vector<int>& tarefas, const std::string& descricao = "Noturno",
                                     int id = 0, int emExecucao = 0) {
    TAgenda agenda;
    // Id 0 is used for a schedule not stored yet; update and delete tests pass the id read back
    // from the table.
    agenda.setId(id);
    agenda.setDescricao(descricao);
    agenda.setTipoPeriodicidade(tpSemanalmente);
    agenda.setTipoAgendamento(taNormal);
    agenda.setHora(plat::encodeTime(22, 30, 0, 0));
    agenda.setData(plat::encodeDate(2026, 12, 14));
    agenda.setNumeroTentativas(2);
    // The tests treat 0 as not running; a non-zero value makes alterarAgendamento refuse the
    // change.
    agenda.setIdAgendamentoTemporario(emExecucao);
    // Each task carries nothing but its id, and the order of the vector becomes the order of the
    // tasks in the JSON, which the link checks rely on.
    for (int t : tarefas) {
      auto tarefa = std::make_unique<TTarefa>();
      tarefa->setId(t);
      agenda.getTarefas().add(std::move(tarefa));
    }
    return *agenda.toJSON();
  }

  // hora and data are spliced into the statement as SQL text, not bound as parameters. That allows
  // expressions such as CURRENT_DATE - 7, but a literal must bring its own quotes, as in
  // "'10:00'". The remaining values are bound: $1 periodicity, $2 description, $3 schedule type.
  int agendamento(int periodicidade, const std::string& data, const std::string& hora, int tipo = 10001,
                  const std::string& descricao = "x") {
    return inteiro("INSERT INTO tb_agendamentos (tipo_periodicidade, hora, data, descricao, numero_tentativas, "
                   "tipo_agendamento) VALUES ($1, " +
                       hora + ", " + data + ", $2, 1, $3) RETURNING id_agendamento",
                   {periodicidade, descricao, tipo});
  }

  // A run of the schedule with one task row per (task, status).
  int execucao(int idAgendamento, int periodicidade, const std::string& descricao,
               const std::vector<std::pair<int, int>>& linhas, const std::string& data = "CURRENT_DATE") {
    // The run keeps its own periodicity and description, separate from those of the schedule, so a
    // test can make the two differ. As in agendamento, data is SQL text.
    const int run =
        inteiro("INSERT INTO tb_agendamento_execucao (id_agendamento, tipo_periodicidade, descricao, data, hora) "
                "VALUES ($1, $2, $3, " +
                    data + ", LOCALTIME) RETURNING id_agendamento_execucao",
                {idAgendamento, periodicidade, descricao});
    // One insert per pair, in list order, so that status() can return the values in the same
    // order.
    for (const auto& [tarefa, status] : linhas)
      sql("INSERT INTO tb_tarefa_execucao (id_tarefa, cod_empresa, id_agendamento_execucao, id_status) "
          "VALUES ($1, 1, $2, $3) RETURNING id_tarefa_execucao",
          {tarefa, run, status});
    return run;
  }

  // Sorted by the generated row id, hence in the order execucao inserted them; a test can compare
  // the result position by position with the pairs it passed.
  std::vector<int> status(int run) {
    return inteiros("SELECT id_status FROM tb_tarefa_execucao WHERE id_agendamento_execucao = $1 "
                    "ORDER BY id_tarefa_execucao",
                    {run});
  }

  // Constructed before the fixture's constructor body runs, so it is already in place for every
  // persistence call of the test.
  SinaisAgendamentoFalsos sinais_;
  int tarefaA_ = 0;
  int tarefaB_ = 0;
};

}  // namespace

// The tasks are passed as B then A, the reverse of their creation, so links that came back sorted
// by task id would fail the comparison. The codes 10002 and 10001 are the stored forms of
// tpSemanalmente and taNormal set in json().
TEST_F(TPersisteAgendaDb, AScheduleIsStoredWithItsTasksInTheGivenOrder) {
  TPersisteAgenda().inserirAgendamento(json({tarefaB_, tarefaA_}));
  const auto r = sql("SELECT * FROM tb_agendamentos WHERE descricao = 'Noturno'");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0]["tipo_periodicidade"].asInt(), 10002);
  EXPECT_EQ(r[0]["hora"].asString(), "22:30:00");
  EXPECT_EQ(r[0]["data"].asString(), "2026-12-14");
  EXPECT_EQ(r[0]["numero_tentativas"].asInt(), 2);
  EXPECT_EQ(r[0]["tipo_agendamento"].asInt(), 10001);
  EXPECT_EQ(vinculos(r[0]["id_agendamento"].asInt()), (std::vector<int>{tarefaB_, tarefaA_}));
  EXPECT_EQ(sinais_.recarregar_, std::vector<bool>{true});
}

// A description of one blank is refused while an empty one is stored; the last two rows pin that
// difference. The row count is compared before and after each case, so a refusal must also leave
// the table unchanged.
TEST_F(TPersisteAgendaDb, InsertValidation) {
  struct Caso {
    std::vector<int> tarefas;
    std::string descricao;
    std::string erro;  // empty: stored
  };
  const Caso casos[] = {
      {{}, "Sem tarefas", "O agendamento deve possuir no mínimo uma tarefa vinculada."},
      {{1}, " ", "O campo descrição é requerido."},
      {{1}, "", ""},
  };
  for (const auto& c : casos) {
    std::vector<int> tarefas;
    // In the table of cases, 1 is a placeholder for the real id of task A.
    for (int t : c.tarefas) tarefas.push_back(t == 1 ? tarefaA_ : t);
    const int antes = inteiro("SELECT count(*) FROM tb_agendamentos");
    if (c.erro.empty()) {
      TPersisteAgenda().inserirAgendamento(json(tarefas, c.descricao));
      EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos"), antes + 1);
    } else {
      try {
        TPersisteAgenda().inserirAgendamento(json(tarefas, c.descricao));
        ADD_FAILURE() << "aceito: '" << c.descricao << "'";
      } catch (const plat::Exception& e) {
        EXPECT_EQ(std::string(e.what()), c.erro);
      }
      EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos"), antes);
    }
  }
  // Three calls but a single flag: only the stored schedule asked for a reload.
  EXPECT_EQ(sinais_.recarregar_, std::vector<bool>{true});
}

// The valid task comes first, so the schedule row and any link already written must both be undone
// when the second link fails.
TEST_F(TPersisteAgendaDb, AnInsertThatFailsHalfWayLeavesNothing) {
  // The second task does not exist: its link is refused by the database.
  EXPECT_ANY_THROW(TPersisteAgenda().inserirAgendamento(json({tarefaA_, 999999})));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE descricao = 'Noturno'"), 0);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_tarefas_agendamentos"), 0);
  EXPECT_TRUE(sinais_.recarregar_.empty());
}

TEST_F(TPersisteAgendaDb, UpdateRewritesRowAndLinks) {
  TPersisteAgenda().inserirAgendamento(json({tarefaA_}));
  const int id = inteiro("SELECT id_agendamento FROM tb_agendamentos WHERE descricao = 'Noturno'");
  // The update changes the description and goes from one link, A, to two, B then A, so the old
  // links must be replaced and not just extended at the end.
  auto alterado = json({tarefaB_, tarefaA_}, "Diurno", id);
  TPersisteAgenda().alterarAgendamento(alterado);
  EXPECT_EQ(sql("SELECT descricao FROM tb_agendamentos WHERE id_agendamento = $1", {id})[0][0].asString(), "Diurno");
  EXPECT_EQ(vinculos(id), (std::vector<int>{tarefaB_, tarefaA_}));

  // A running schedule is refused and left as it is.
  try {
    TPersisteAgenda().alterarAgendamento(json({tarefaA_}, "Outro", id, 5));
    ADD_FAILURE();
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Não é possível alterar um agendamento em execução.");
  }
  EXPECT_EQ(sql("SELECT descricao FROM tb_agendamentos WHERE id_agendamento = $1", {id})[0][0].asString(), "Diurno");
  EXPECT_EQ(vinculos(id), (std::vector<int>{tarefaB_, tarefaA_}));
  // Two flags for three calls: the insert and the accepted update. The refused update raised none.
  EXPECT_EQ(sinais_.recarregar_, (std::vector<bool>{true, true}));
}

// Deleting a schedule removes its row and its task links, but the task rows of a past run stay
// with their status, here 10004.
TEST_F(TPersisteAgendaDb, DeleteKeepsTheRecordedRuns) {
  TPersisteAgenda().inserirAgendamento(json({tarefaA_}));
  const int id = inteiro("SELECT id_agendamento FROM tb_agendamentos WHERE descricao = 'Noturno'");
  const int run = execucao(id, 10002, "Noturno", {{tarefaA_, 10004}});
  TPersisteAgenda().excluirAgendamento(json({tarefaA_}, "Noturno", id));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {id}), 0);
  EXPECT_TRUE(vinculos(id).empty());
  EXPECT_EQ(status(run), std::vector<int>{10004});
}

TEST_F(TPersisteAgendaDb, SchedulesWithoutTasksAreDeleted) {
  // Three schedules separate the two clean-ups: an empty continuous one, removed by the first
  // call; an empty normal one, which must survive it and fall to the second; and a continuous one
  // with a task, which must survive both.
  const int continuoVazio = agendamento(10005, "CURRENT_DATE", "'10:00'", 10004);
  const int normalVazio = agendamento(10001, "CURRENT_DATE", "'10:00'");
  const int continuo = agendamento(10005, "CURRENT_DATE", "'10:00'", 10004);
  sql("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2) RETURNING 1",
      {tarefaA_, continuo});
  TPersisteAgenda().excluirAgendamentosContinuosSemTarefas();
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {continuoVazio}), 0);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {normalVazio}), 1);
  EXPECT_EQ(TPersisteAgenda().getIdAgendamentoContinuo(), continuo);
  TPersisteAgenda().excluirAgendamentosSemTarefas();
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {normalVazio}), 0);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {continuo}), 1);
}

// Both lookups return 0 when nothing matches. A continuous schedule counts only once it has a
// task, and the FGTS one is found here with type 10003 and a linked task of kind 10022.
TEST_F(TPersisteAgendaDb, InternalScheduleIds) {
  TPersisteAgenda persiste;
  EXPECT_EQ(persiste.getIdAgendamentoContinuo(), 0);
  EXPECT_EQ(persiste.getIdAgendamentoFgtsDigital(), 0);
  agendamento(10005, "CURRENT_DATE", "'10:00'", 10004);  // no task: not found
  EXPECT_EQ(persiste.getIdAgendamentoContinuo(), 0);
  const int fgts = agendamento(10001, "CURRENT_DATE", "'21:00'", 10003);
  const int guia = novaTarefa("Guia", 10022);
  sql("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2) RETURNING 1", {guia, fgts});
  EXPECT_EQ(persiste.getIdAgendamentoFgtsDigital(), fgts);
}

TEST_F(TPersisteAgendaDb, TodaysSchedulesByTheDatabaseClock) {
  // Times: 23:59:59 has not passed (unless the test runs in the day's last
  // second), 00:00:00 has.
  const std::string futuro = "'23:59:59'", passado = "'00:00:00'";
  // Each periodicity gets one schedule that is due and one that is not. Yearly needs the same day
  // and month, monthly the same day number, weekly the same weekday (7 days back matches, 1 day
  // back does not). Daily ignores its date, so 2020 still matches, but drops out once its time has
  // passed. The continuous one, 10005, is never listed, even with its time still ahead.
  const int anual = agendamento(10004, "CURRENT_DATE - interval '4 years'", futuro);
  agendamento(10004, "CURRENT_DATE - interval '1 day'", futuro);
  const int mensal = agendamento(10003, "CURRENT_DATE - interval '1 month'", futuro);
  agendamento(10003, "CURRENT_DATE + interval '1 day'", futuro);
  const int semanal = agendamento(10002, "CURRENT_DATE - 7", futuro);
  agendamento(10002, "CURRENT_DATE - 1", futuro);
  const int diario = agendamento(10001, "'01/01/2020'", futuro);
  agendamento(10001, "CURRENT_DATE", passado);
  agendamento(10005, "CURRENT_DATE", futuro, 10004);

  TListaGenerica<TAgenda> lista;
  TPersisteAgenda().getAgendamentosDoDia(lista);
  std::vector<int> ids;
  for (int i = 0; i < lista.count(); ++i) ids.push_back(lista.get(i)->getId());
  // A month's date a month back can fall on another day (31 March - 1 month):
  // only then is the monthly one absent.
  const bool mesmoDia = inteiro("SELECT EXTRACT(DAY FROM CURRENT_DATE - interval '1 month')::int") ==
                        inteiro("SELECT EXTRACT(DAY FROM CURRENT_DATE)::int");
  // Four years back from 29 February is normally 29 February again. It shifts only across a
  // century year without a leap day: 2104-02-29 gives 2100-02-28.
  const bool mesmoDiaAnual = inteiro("SELECT EXTRACT(DAY FROM CURRENT_DATE - interval '4 years')::int") ==
                             inteiro("SELECT EXTRACT(DAY FROM CURRENT_DATE)::int");
  // Order matters in the comparison: yearly, monthly, weekly, daily. The last two are due on any
  // date, so the list holds two to four ids.
  std::vector<int> esperado;
  if (mesmoDiaAnual) esperado.push_back(anual);
  if (mesmoDia) esperado.push_back(mensal);
  esperado.push_back(semanal);
  esperado.push_back(diario);
  EXPECT_EQ(ids, esperado);
  // The daily schedule is always last, whichever of the others are absent. Its current date comes
  // from the database but is compared with this process's today, so both must agree on the day;
  // for the time only the length of HH:MM:SS can be checked.
  const TAgenda& d = *lista.get(lista.count() - 1);
  EXPECT_EQ(d.getDataAtual(), plat::dateToStr(plat::today()));
  EXPECT_EQ(d.getHoraAtual().size(), 8u);
  EXPECT_EQ(plat::timeToStr(d.getHora()), "23:59:59");
  // With three or four results the first is yearly or monthly and must carry no current date. With
  // two it is the weekly one, and the check passes whatever it holds.
  EXPECT_TRUE(lista.get(0)->getDataAtual().empty() || esperado.size() == 2);
  EXPECT_EQ(d.getTarefas().count(), 0);  // the plain class loads no tasks
  // Reading the day's list records false, where inserts and updates record true.
  EXPECT_EQ(sinais_.recarregar_, std::vector<bool>{false});
}

// A schedule is offered for a re-run only if exactly one row is pending over all interrupted runs
// and that row is not the LGPD task; otherwise the id is 0. Statuses 10001 and 10002 count as
// pending.
TEST_F(TPersisteAgendaDb, InterruptedRunsAreCancelled) {
  struct Caso {
    const char* nome;
    std::vector<std::vector<std::pair<int, int>>> execucoes;  // rows of each run
    bool reexecutar;                                          // the single schedule is kept for a re-run
  };
  // This is a task id, written to id_tarefa. It is unrelated to the status 10003 that cancelled
  // rows receive below.
  const int lgpd = 10003;
  const Caso casos[] = {
      {"one pending row of the LGPD task", {{{lgpd, 10002}}}, false},
      {"one pending row of another task", {{{tarefaA_, 10002}, {tarefaB_, 10004}}}, true},
      {"two pending rows in one run", {{{tarefaA_, 10001}, {tarefaB_, 10002}}}, false},
      {"pending rows in two runs", {{{tarefaA_, 10002}}, {{tarefaB_, 10001}, {tarefaA_, 10005}}}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Closes every earlier task row, so that pending ones counted in a case come only from that
    // case.
    sql("UPDATE tb_tarefa_execucao SET id_status = 10004 RETURNING 1");
    const int id = agendamento(10001, "CURRENT_DATE", "'10:00'");
    std::vector<int> runs;
    for (const auto& linhas : c.execucoes) runs.push_back(execucao(id, 10001, "Diário", linhas));
    // A new object per case keeps a re-run id from one case out of the next. The id is asked of
    // the same object after the cancellation.
    TPersisteAgenda persiste;
    ASSERT_TRUE(persiste.existemAgendamentosInterrompidos());
    persiste.cancelarExecucoesInterrompidas();
    EXPECT_EQ(persiste.getIdAgendamentoFinalizadoInesperadamente(), c.reexecutar ? id : 0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      // Only the rows still pending are cancelled; finished and failed rows stay.
      std::vector<int> esperado;
      // For example, the second run of the last case goes from {10001, 10005} to {10003, 10005}.
      for (const auto& [tarefa, st] : c.execucoes[i]) esperado.push_back(st == 10001 || st == 10002 ? 10003 : st);
      EXPECT_EQ(status(runs[i]), esperado);
    }
    EXPECT_FALSE(persiste.existemAgendamentosInterrompidos());
  }
}

// The row has status 10002, which would count as pending in a daily run; with periodicity 10005 it
// is not reported.
TEST_F(TPersisteAgendaDb, ContinuousRunsAreNotInterruptions) {
  const int id = agendamento(10005, "CURRENT_DATE", "'10:00'", 10004);
  execucao(id, 10005, "Contínuo", {{tarefaA_, 10002}});
  EXPECT_FALSE(TPersisteAgenda().existemAgendamentosInterrompidos());
}

TEST_F(TPersisteAgendaDb, TheInterruptionMessageLeavesOutLgpdAndEConsignadoRuns) {
  TDMMensagens servico;
  TContextoTarefa::atual().limpar();
  const int id = agendamento(10001, "CURRENT_DATE", "'10:00'");
  // Both runs belong to the same schedule and use task A, so it is the description of the run that
  // keeps this one out of the message.
  const int lgpd = execucao(id, 10001, "Agendamento Interno - LGPD", {{tarefaA_, 10002}});
  const int noturno = execucao(id, 10001, "Noturno", {{tarefaA_, 10001}, {tarefaB_, 10001}});
  TPersisteAgenda persiste;
  persiste.verificarAgendamentosInterrompidos();
  // One name per pending row, not per run: Noturno has two pending rows and so appears twice, each
  // time followed by a line break in the message.
  EXPECT_EQ(persiste.getNomeAgendamentosPendetes(), (std::vector<std::string>{"Noturno", "Noturno"}));
  const auto m = sql("SELECT titulo, mensagem FROM tb_mensagens ORDER BY id_mensagem DESC LIMIT 1");
  ASSERT_EQ(m.size(), 1);
  EXPECT_EQ(m[0]["titulo"].asString(), "Agendamentos");
  EXPECT_EQ(m[0]["mensagem"].asString(),
            "Existem agendamentos que foram finalizados inesperadamente: Noturno\r\nNoturno\r\n");
  // Being left out of the message does not spare a run: its pending row is cancelled as well.
  EXPECT_EQ(status(lgpd), std::vector<int>{10003});
  EXPECT_EQ(status(noturno), (std::vector<int>{10003, 10003}));

  // Only filtered runs: the message is still posted, ending with the colon.
  execucao(id, 10001, "Download EConsignado", {{tarefaA_, 10002}});
  // Reusing the object also shows that the names collected by the first call are not carried into
  // the second message.
  persiste.verificarAgendamentosInterrompidos();
  EXPECT_EQ(sql("SELECT mensagem FROM tb_mensagens ORDER BY id_mensagem DESC LIMIT 1")[0][0].asString(),
            "Existem agendamentos que foram finalizados inesperadamente: ");
}

TEST_F(TPersisteAgendaDb, ARecoverableErrorStopsTheRunAndTellsTheUserOfDailyRuns) {
  const int id = agendamento(10001, "CURRENT_DATE", "'10:00'");
  // The schedule stays daily in both passes and only the run's periodicity changes, so it is the
  // run's value that decides whether a message is posted. Stopping the run and cancelling its
  // pending row happen either way.
  for (int periodicidade : {10001, 10002}) {
    SCOPED_TRACE(periodicidade);
    const int run = execucao(id, periodicidade, "Noturno", {{tarefaA_, 10004}, {tarefaB_, 10001}});
    const int antes = inteiro("SELECT count(*) FROM tb_mensagens");
    TMensagem m;
    m.setTitulo("Certificado");
    m.setMensagem("Certificado vencido");
    m.setTipo(10002);
    m.setData(plat::today());
    auto j = *m.toJSON();
    // The run id travels as a string, in an extra key added to the ordinary message JSON.
    j["idHistoricoAgendamento"] = std::to_string(run);
    TPersisteAgenda().inserirErroRecuperavel(j);
    EXPECT_TRUE(
        sql("SELECT parar_execucao FROM tb_agendamento_execucao WHERE id_agendamento_execucao = $1", {run})[0][0]
            .asBool());
    // The row already at 10004 is kept; only the pending 10001 becomes 10003.
    EXPECT_EQ(status(run), (std::vector<int>{10004, 10003}));
    EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens"), antes + (periodicidade == 10001 ? 1 : 0));
  }
  // An object without idHistoricoAgendamento names no run to stop, and the call must throw.
  nlohmann::ordered_json semChave = nlohmann::ordered_json::object();
  EXPECT_THROW(TPersisteAgenda().inserirErroRecuperavel(semChave), plat::Exception);
}
