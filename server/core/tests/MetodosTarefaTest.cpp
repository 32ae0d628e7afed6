// The task and schedule methods through HTTP: an administrator stores a task
// and a schedule, lists them, and runs the schedule now; the run goes to the
// installed starter.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/core/tests/ServidorRestTeste.h"
#include "server/core/tests/TarefasTeste.h"
#include "server/model/TAgenda.h"
#include "server/model/TLog.h"
#include "server/model/TMensagemAgendamento.h"
#include "server/model/TTarefa.h"

using namespace rest_teste;

namespace {

// Starts each test without schedules, since the tests expect exact numbers of them. The starter
// and the signals are fakes that record what they are asked, so a run can be checked without being
// carried out.
class MetodosTarefaDb : public ServidorRest {
 protected:
  void SetUp() override {
    ServidorRest::SetUp();
    semAgendamentos();
  }
  IniciadorFalso iniciador_;
  SinaisAgendamentoFalsos sinais_;
};

}  // namespace

TEST_F(MetodosTarefaDb, AnAdministratorStoresATaskAndAScheduleAndRunsItNow) {
  ClienteSessao c(porta_);
  ASSERT_TRUE(c.entrar("admin2", "s3nha"));

  TTarefa t;
  t.setTipoTarefa(10001);
  t.setDescricao("Rotina");
  t.setBase("GRUPO");
  auto r = c.post("TTarefaMetodos", "inserirTarefa", mjson::texto(*t.toJSON()));
  // The answer to a stored task carries no id, so the test finds its task in the list by the
  // description.
  ASSERT_EQ(ClienteSessao::resultado(r), (Json{{"inserirTarefa", nullptr}})) << r.body;
  // The template database brings the internal tasks; ours is the new one.
  const int antes = inteiro("SELECT count(*) FROM tb_tarefas") - 1;
  Json tarefa;
  for (const auto& item : ClienteSessao::resultado(c.get("TTarefaMetodos/getTarefas")))
    if (item["descricao"] == "Rotina") tarefa = item;
  // If no task matched, tarefa is still null; stopping here keeps the id from being read out of
  // it.
  ASSERT_TRUE(tarefa.is_object());
  const int idTarefa = tarefa["id"];

  TAgenda a;
  a.setDescricao("Diária");
  a.setTipoPeriodicidade(tpDiariamente);
  a.setTipoAgendamento(taNormal);
  a.setHora(plat::encodeTime(23, 59, 0, 0));
  a.setData(plat::today());
  // The schedule refers to the stored task by id and type alone. The list takes over the object,
  // so vinculo is empty after the move.
  auto vinculo = std::make_unique<TTarefa>();
  vinculo->setId(idTarefa);
  vinculo->setTipoTarefa(10001);
  a.getTarefas().add(std::move(vinculo));
  r = c.post("TTarefaMetodos", "inserirAgendamento", mjson::texto(*a.toJSON()));
  ASSERT_EQ(ClienteSessao::resultado(r), Json::object()) << r.body;
  // Storing the schedule must signal one reload, with true.
  EXPECT_EQ(sinais_.recarregar_, std::vector<bool>{true});
  const auto agendas = ClienteSessao::resultado(c.get("TTarefaMetodos/getAgendamentos"));
  ASSERT_EQ(agendas.size(), 1u);
  const int idAgenda = agendas[0]["id"];

  // This call starts nothing: it answers a message to confirm, which the client sends back to
  // executarAgendamentoAgora with the user's choice in idRetornoConfirmacao.
  r = c.post("TTarefaMetodos", "verificarAPossibilidadeDeExecutarEsteAgendamentoAgora", agendas[0].dump());
  auto m = ClienteSessao::resultado(r);
  EXPECT_EQ(m["tipoMensagem"], 10006) << r.body;
  EXPECT_EQ(m["idAgendamento"], idAgenda);

  // With 7 the run is declined, and with 6 further down it starts, as the two answers say. The
  // starter must still be empty between them, so neither the check nor the refusal may start a
  // run.
  m["idRetornoConfirmacao"] = 7;
  r = c.post("TTarefaMetodos", "executarAgendamentoAgora", m.dump());
  EXPECT_EQ(ClienteSessao::resultado(r)["mensagem"], "O agendamento não será executado.");
  EXPECT_TRUE(iniciador_.iniciados_.empty());
  m["idRetornoConfirmacao"] = 6;
  r = c.post("TTarefaMetodos", "executarAgendamentoAgora", m.dump());
  EXPECT_EQ(ClienteSessao::resultado(r)["mensagem"], "A execução deste agendamento foi iniciada agora.");
  EXPECT_EQ(iniciador_.iniciados_, std::vector<int>{idAgenda});

  // A plain user sees the work but changes none of it.
  ClienteSessao comum(porta_);
  ASSERT_TRUE(comum.entrar("comum", "outra"));
  // antes leaves the new task out, so the full list has antes + 1 entries for the plain user as
  // well.
  EXPECT_EQ(ClienteSessao::resultado(comum.get("TTarefaMetodos/getTarefas")).size(), antes + 1u);
  r = comum.post("TTarefaMetodos", "excluirAgendamento", agendas[0].dump());
  // Deleting has an empty result when it succeeds, as the end of this test shows; its refusal
  // comes as an error status.
  EXPECT_EQ(r.status, 500);
  r = comum.post("TTarefaMetodos", "excluirTarefa", tarefa.dump());
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_tarefas"), antes + 1);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos"), 1);
  // Nor does the built-in user without the administration grant start a run.
  ClienteSessao geral(porta_);
  ASSERT_TRUE(geral.entrar("geral", "vinco"));
  // m still holds the confirming 6, so the missing grant is what stops this run.
  r = geral.post("TTarefaMetodos", "executarAgendamentoAgora", m.dump());
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"Usu\u00e1rio sem permiss\u00e3o para esta opera\u00e7\u00e3o."})");
  // Still the single run from before.
  EXPECT_EQ(iniciador_.iniciados_, std::vector<int>{idAgenda});

  r = c.post("TTarefaMetodos", "excluirAgendamento", agendas[0].dump());
  EXPECT_EQ(r.body, R"({"result":[]})");
  // The count is taken from the table because the empty answer says nothing about the row.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos"), 0);
}

TEST_F(MetodosTarefaDb, LogLinesFromTheClientAndThePeriodQuery) {
  ClienteSessao c(porta_);
  ASSERT_TRUE(c.entrar("comum", "outra"));
  TLog log;
  // The moment is the sum of the date and the time of day.
  log.setDataHora(plat::encodeDate(2026, 12, 16) + plat::encodeTime(10, 30, 0, 0));
  log.setMensagem("do cliente");
  log.setTipo(10004);
  auto r = c.post("TLogMetodos", "inserirLogProxyVORN", mjson::texto(*log.toJSON()));
  EXPECT_EQ(r.body, R"({"result":[]})");
  r = c.post("TLogMetodos", "inserirLogProxyVORN", R"({"mensagem":"sem data"})");
  EXPECT_EQ(r.body, R"({"result":[]})");  // dropped, never an error
  // Reading the log needs "Visualizar Log.", which the administrators have.
  ClienteSessao admin(porta_);
  ASSERT_TRUE(admin.entrar("admin2", "s3nha"));
  // The slashes of the dates are sent as %2F, or each date would split into three path segments.
  // Both ends are the same day and the line of 10:30 is found, so the last day counts in full and
  // not just from midnight.
  r = admin.get("TLogMetodos/getLogPorPeriodo/16%2F12%2F2026/16%2F12%2F2026");
  const auto linhas = ClienteSessao::resultado(r);
  // One line: the entry without a date has left nothing in this period.
  ASSERT_EQ(linhas.size(), 1u) << r.body;
  EXPECT_EQ(linhas[0]["mensagem"], "do cliente");
  r = admin.get("TLogMetodos/getLogPorPeriodo/ontem/16%2F12%2F2026");
  // A date that cannot be read is an error here, unlike the bad log line above, which is dropped
  // quietly.
  EXPECT_EQ(r.status, 500);
}
