/*
 * Runs the adjustments of TAjustesBanco against fresh copies of the template database and checks
 * the rows they leave. Two things decide what an adjustment does: the rows already present, which
 * the helpers below insert, and the marker files in a folder, which keep a one-time adjustment
 * from running again. A temporary folder therefore stands beside each database, and a test repeats
 * a call or deletes a marker to see the difference. The moment passed as the current time is
 * fixed, so stored dates and hours can be compared exactly.
 */
#include "server/persistence/TAjustesBanco.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/base/Strings.h"
#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "server/persistence/tests/ApoioEstrutura.h"

using plat::db::Connection;

namespace {

// A date-time is a sum of a day and a time of day. The seconds are not zero, so the test of the
// continuous schedule can see that the whole time is stored.
const plat::TDateTime kAgora = plat::encodeDate(2026, 3, 10) + plat::encodeTime(14, 25, 36, 0);

// Answers the first column of the first row, and 0 when there is no row or the value is null. An
// expected 0 therefore doesn't tell a missing row from a stored zero.
int inteiro(Connection& c, const std::string& sql, const plat::db::Params& p = {}) {
  const auto r = c.exec(sql, p);
  return r.empty() || r[0][0].isNull() ? 0 : r[0][0].asInt();
}

// The hour is always 08:00:00 and the date the first of January, so a test can tell an adjusted
// schedule from one left alone.
int novoAgendamento(Connection& c, int periodicidade, int tipo, const std::string& descricao) {
  return inteiro(c,
                 "INSERT INTO tb_agendamentos (tipo_periodicidade, hora, data, descricao, numero_tentativas, "
                 "tipo_agendamento) VALUES ($1, '08:00:00', '01/01/2026', $2, 0, $3) RETURNING id_agendamento",
                 {periodicidade, descricao, tipo});
}

void vincular(Connection& c, int tarefa, int agendamento) {
  c.exec("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2)", {tarefa, agendamento});
}

// The option text is passed as bytes, because the column is read back as bytes and compared
// exactly. The base links a task to distribution rows of the group with the same name.
int novaTarefa(Connection& c, int tipo, const std::string& base = {}, const std::string& campos = {}) {
  return inteiro(c,
                 "INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base, campos) VALUES ('t', $1, $2, $3) "
                 "RETURNING id_tarefa",
                 {tipo, base, plat::db::Bytes{campos}});
}

// A database without the internal schedules the template carries.
void semAgendamentosInternos(Connection& c) {
  // The links go before the schedules they refer to.
  c.exec("DELETE FROM tb_tarefas_agendamentos");
  c.exec("DELETE FROM tb_agendamentos");
}

}  // namespace

// Whatever was there before, the result must be one continuous schedule that holds task 10001,
// with the two daily schedules beside it. Each case starts from its own database and marker
// folder, so no case sees the rows of another.
TEST(TAjustesBancoDb, TheContinuousSchedule) {
  struct Caso {
    const char* nome;
    std::function<void(Connection&)> preparar;
    int agendamentosAntes;  // schedules of other kinds that stay
  } casos[] = {
      {"nothing there", [](Connection&) {}, 0},
      {"the update check in a daily schedule",
       [](Connection& c) {
         // Task 10001 sits in a daily schedule here, which has to be removed as a whole. Task
         // 10003 shares it and loses that link too, but gets one again from the daily schedule
         // created in the same call.
         const int diario = novoAgendamento(c, 10001, 10001, "Diário");
         vincular(c, 10001, diario);
         vincular(c, 10003, diario);  // goes with it
       },
       0},
      {"a continuous schedule without the update check",
       [](Connection& c) { novoAgendamento(c, 10005, 10004, "Meu contínuo"); }, 0},
  };
  for (const auto& caso : casos) {
    plat::testdb::TestDatabase db;
    vorn_test::TempDir pasta("pasta");
    Connection c(db.settings());
    semAgendamentosInternos(c);
    caso.preparar(c);
    TAjustesBanco(c, pasta.path(), kAgora).criarAgendamentosInternos();

    const auto continuo = c.exec(
        "SELECT a.id_agendamento, a.descricao, a.tipo_periodicidade, a.hora::text AS hora, a.data::text AS data, "
        "ta.id_relacionamento FROM tb_agendamentos a JOIN tb_tarefas_agendamentos ta USING (id_agendamento) "
        "WHERE ta.id_tarefa = 10001");
    // The join gives one row for each link of task 10001, so a size of 1 also proves that no
    // second link to it was left. The checks below read row 0 and need the test to stop here
    // otherwise.
    ASSERT_EQ(continuo.size(), 1) << caso.nome;
    EXPECT_EQ(continuo[0]["tipo_periodicidade"].asInt(), 10005) << caso.nome;
    EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_agendamentos WHERE tipo_agendamento = 10004"), 1) << caso.nome;
    EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_agendamentos WHERE descricao = 'Diário'"), 0) << caso.nome;
    if (std::string(caso.nome) == "nothing there") {
      EXPECT_EQ(continuo[0]["descricao"].asString(), "Agendamento Interno - Contínuo");
      // Hour and date come from the fixed moment handed to the constructor, 14:25:36 on
      // 2026-03-10.
      EXPECT_EQ(continuo[0]["hora"].asString(), "14:25:36");
      EXPECT_EQ(continuo[0]["data"].asString(), "2026-03-10");
      // A schedule created by the adjustment gets a link with the fixed id 10001.
      EXPECT_EQ(continuo[0]["id_relacionamento"].asInt(), 10001);
    }
    if (std::string(caso.nome) == "a continuous schedule without the update check") {
      EXPECT_EQ(continuo[0]["descricao"].asString(), "Meu contínuo");
      // When an existing schedule is taken over, the link isn't given the fixed id: it stays below
      // 10000, and the user's description is kept.
      EXPECT_LT(continuo[0]["id_relacionamento"].asInt(), 10000);
    }
    // The daily ones come along, and a second run adds nothing.
    TAjustesBanco(c, pasta.path(), kAgora).criarAgendamentosInternos();
    // Three schedules in each case: the continuous one, the LGPD one and the EConsignado one, with
    // one link each. A second run that failed to recognise its own rows would raise these counts.
    EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_agendamentos"), 3) << caso.nome;
    EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_tarefas_agendamentos"), 3) << caso.nome;
  }
}

// The built-in daily schedules are recognised by their description, which the second half shows by
// renaming one.
TEST(TAjustesBancoDb, TheDailySchedulesAndARenamedOne) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir pasta("pasta");
  Connection c(db.settings());
  semAgendamentosInternos(c);
  TAjustesBanco(c, pasta.path(), kAgora).criarAgendamentosInternos();
  const auto lgpd = c.exec(
      "SELECT a.hora::text AS hora, a.tipo_periodicidade, a.tipo_agendamento, a.numero_tentativas, ta.id_tarefa, "
      "ta.id_relacionamento FROM tb_agendamentos a JOIN tb_tarefas_agendamentos ta USING (id_agendamento) "
      "WHERE a.descricao = 'Preservação dos Logs LGPD'");
  ASSERT_EQ(lgpd.size(), 1);
  EXPECT_EQ(lgpd[0]["hora"].asString(), "23:00:00");
  EXPECT_EQ(lgpd[0]["tipo_periodicidade"].asInt(), 10001);
  EXPECT_EQ(lgpd[0]["tipo_agendamento"].asInt(), 10001);
  EXPECT_EQ(lgpd[0]["numero_tentativas"].asInt(), 0);
  EXPECT_EQ(lgpd[0]["id_tarefa"].asInt(), 10003);
  EXPECT_EQ(lgpd[0]["id_relacionamento"].asInt(), 10003);
  // Hour and task are conditions of the query, so a wrong one gives no row and the helper answers
  // 0 instead of 10004.
  EXPECT_EQ(inteiro(c, "SELECT id_relacionamento FROM tb_tarefas_agendamentos ta JOIN tb_agendamentos a "
                       "USING (id_agendamento) WHERE a.descricao = 'Verificação Download EConsignado' "
                       "AND a.hora = '20:00:00' AND ta.id_tarefa = 10004"),
            10004);

  // A user renames the LGPD schedule: the built-in one comes back beside it.
  c.exec("UPDATE tb_agendamentos SET descricao = 'LGPD do escritório' WHERE descricao = 'Preservação dos Logs LGPD'");
  TAjustesBanco(c, pasta.path(), kAgora).criarAgendamentosInternos();
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_agendamentos WHERE descricao = 'Preservação dos Logs LGPD'"), 1);
  // The renamed schedule keeps its link to task 10003, and the new one adds a second.
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_tarefas_agendamentos WHERE id_tarefa = 10003"), 2);
}

// The removals work inside the caller's transaction and only note which markers are due. The
// caller writes the markers after the commit, and this order matters: a marker written before a
// rollback would stop the removal from ever being tried again.
TEST(TAjustesBancoDb, TheRemovalsRunOnceAndMarkAfterTheCommit) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir pasta("pasta");
  Connection c(db.settings());
  const int esocial = novaTarefa(c, 10025);
  const int outra = novaTarefa(c, 10010);
  // Two tasks share this schedule and only one of them is to be removed, so the test can tell what
  // happens to the rest.
  const int compartilhado = novoAgendamento(c, 10001, 10001, "Compartilhado");
  vincular(c, esocial, compartilhado);
  vincular(c, outra, compartilhado);
  // Gives the task a row in another table as well, so the removal has to cope with a task that has
  // company data.
  c.exec("INSERT INTO tb_cod_empresas (id_tarefa, cod_empresa) VALUES ($1, 7)", {esocial});
  const int interno = novoAgendamento(c, 10001, 10002, "Agendamento Interno - Download XMLs ESocial");
  vincular(c, outra, interno);

  {
    plat::db::Transaction t(c);
    TAjustesBanco ajustes(c, pasta.path(), kAgora);
    ajustes.removerTarefasDownloadXmlsEsocial();
    ajustes.removerAgendamentoDownloadXmlsEsocial();
    // Nothing may be on disk yet, since the transaction could still be rolled back.
    EXPECT_FALSE(std::filesystem::exists(pasta.path() / "RVAGTAFDE.QD"));
    t.commit();
    ajustes.gravarMarcadoresPendentes();
  }
  EXPECT_TRUE(std::filesystem::exists(pasta.path() / "RVAGTAFDE.QD"));
  EXPECT_TRUE(std::filesystem::exists(pasta.path() / "RVAGTAFDE2.QD"));
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_tarefas WHERE id_cad_tarefa = 10025"), 0);
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_tarefas WHERE id_tarefa = $1", {outra}), 1);
  // Both schedules end without links. In the shared one this includes the link of the task that
  // stays.
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_tarefas_agendamentos WHERE id_agendamento IN ($1, $2)",
                    {compartilhado, interno}),
            0);
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {interno}), 0);
  // The shared schedule itself remains, although it has no task any more; only the internal one is
  // deleted.
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {compartilhado}), 1);

  // With the markers there, nothing more is removed.
  novaTarefa(c, 10025);
  // The new task has the same type as the removed one, and survives because the marker alone
  // decides, not the content of the tables.
  TAjustesBanco(c, pasta.path(), kAgora).removerTarefasDownloadXmlsEsocial();
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_tarefas WHERE id_cad_tarefa = 10025"), 1);
}

TEST(TAjustesBancoDb, TheFixesRunOnceEvenWhenTheyFindNothing) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir pasta("pasta");
  Connection c(db.settings());
  std::vector<std::string> avisos;
  // Builds a new object for each run, so what one run did can reach the next only through the
  // database and the marker files. The last argument receives the notices meant for the user.
  auto ajustes = [&] {
    TAjustesBanco a(c, pasta.path(), kAgora, [&avisos](const std::string& t) { avisos.push_back(t); });
    a.ajustarDistribuicaoTarefa();
    a.ajustarDistribuicaoTipoDocumento();
    a.ajustarTarefasCofre();
    a.ajustarAgendamentosFgts();
  };
  ajustes();  // no distribution rows: the markers are made, the fixes never run
  for (const char* marcador : {"ajTaDist.QD", "ajTaDist2.QD", "ajTaDocCofre1.QD", "ajAgFgts.QD"}) {
    EXPECT_TRUE(std::filesystem::exists(pasta.path() / marcador)) << marcador;
  }
  EXPECT_TRUE(avisos.empty());
  const int tarefa = novaTarefa(c, 10009, "GRUPO1");
  // This row would need both distribution fixes: it has no task and no document type. With the
  // markers present it must stay that way, which the next two counts confirm.
  c.exec("INSERT INTO tb_distribuicao_sc (grupo, codigo_empresa, tipo_documento) VALUES ('GRUPO1', 1, NULL)");
  ajustes();
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_distribuicao_sc WHERE id_tarefa = $1", {tarefa}), 0);
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_distribuicao_sc WHERE tipo_documento IS NULL"), 1);

  // Without their markers they run.
  std::filesystem::remove(pasta.path() / "ajTaDist.QD");
  std::filesystem::remove(pasta.path() / "ajTaDist2.QD");
  // No task has the base "SEM", so this row tests that a task id already there is left alone. Its
  // document type is an empty string, where the first row has null.
  c.exec("INSERT INTO tb_distribuicao_sc (grupo, codigo_empresa, tipo_documento, id_tarefa) VALUES ('SEM', 2, '', 5)");
  ajustes();
  // The row of GRUPO1 gets the id of the task whose base is GRUPO1.
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_distribuicao_sc WHERE id_tarefa = $1", {tarefa}), 1);
  EXPECT_EQ(inteiro(c, "SELECT id_tarefa FROM tb_distribuicao_sc WHERE grupo = 'SEM'"), 5);
  // Null and the empty string both count as a missing type, so both rows become NFE.
  EXPECT_EQ(inteiro(c, "SELECT count(*) FROM tb_distribuicao_sc WHERE tipo_documento = 'NFE'"), 2);
  // One notice for each of the two fixes whose marker was deleted; the vault and FGTS fixes still
  // have theirs and stay silent.
  ASSERT_EQ(avisos.size(), 2u);
  EXPECT_EQ(avisos[0], "Executando ajuste no Banco de Dados.\nEsse processo pode demorar. Aguarde.... ");
}

// Three tasks cover the ways the fix can go: options present, options absent, and a task of
// another type.
TEST(TAjustesBancoDb, VaultTasksGetTheirFourOptionsOn) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir pasta("pasta");
  Connection c(db.settings());
  const std::string comOpcoes =
      "[CAMPOS]\r\ncheckNFE={\"definicao\":{\"nome\":\"checkNFE\"},\"valores\":[\"FALSE\"]}\r\n"
      "checkCTE={\"definicao\":{\"nome\":\"checkCTE\"},\"valores\":[\"TRUE\"]}\r\n"
      "checkNFCE={\"definicao\":{\"nome\":\"checkNFCE\"},\"valores\":[\"FALSE\"]}";
  const int comCheck = novaTarefa(c, 10017, "", comOpcoes);
  const int semCheck = novaTarefa(c, 10017, "", "[CAMPOS]\r\noutro={\"valores\":[\"FALSE\"]}");
  const int outroTipo = novaTarefa(c, 10010, "", "[CAMPOS]\r\ncheckNFE={\"valores\":[\"FALSE\"]}");
  TAjustesBanco(c, pasta.path(), kAgora).ajustarTarefasCofre();
  auto campos = [&](int id) {
    return c.exec("SELECT campos FROM tb_tarefas WHERE id_tarefa = $1", {id})[0][0].asBytes();
  };
  // Each "FALSE" turns into "TRUE" and nothing else moves. The text holds three of the four
  // options, and checkNFSE, which it lacks, is not added.
  std::string esperado = comOpcoes;
  esperado = plat::replaceAll(esperado, "[\"FALSE\"]", "[\"TRUE\"]");
  EXPECT_EQ(campos(comCheck), esperado);
  // With none of the options present, the text is written anew with all four, separated by CRLF
  // and without one at the end. The former entry "outro" is not part of the result.
  EXPECT_EQ(campos(semCheck),
            "[CAMPOS]\r\n"
            "checkNFE={\"definicao\":{\"nome\":\"checkNFE\",\"titulo\":\"\",\"tamanho\":0,\"tamanhoEntrada\":0,"
            "\"MaxVal\":0,\"minVal\":0,\"tabela\":\"\",\"estrutura\":\"\",\"tipo\":2,\"requerido\":false,"
            "\"opcoes\":[]},\"valores\":[\"TRUE\"]}\r\n"
            "checkCTE={\"definicao\":{\"nome\":\"checkCTE\",\"titulo\":\"\",\"tamanho\":0,\"tamanhoEntrada\":0,"
            "\"MaxVal\":0,\"minVal\":0,\"tabela\":\"\",\"estrutura\":\"\",\"tipo\":2,\"requerido\":false,"
            "\"opcoes\":[]},\"valores\":[\"TRUE\"]}\r\n"
            "checkNFCE={\"definicao\":{\"nome\":\"checkNFCE\",\"titulo\":\"\",\"tamanho\":0,\"tamanhoEntrada\":0,"
            "\"MaxVal\":0,\"minVal\":0,\"tabela\":\"\",\"estrutura\":\"\",\"tipo\":2,\"requerido\":false,"
            "\"opcoes\":[]},\"valores\":[\"TRUE\"]}\r\n"
            "checkNFSE={\"definicao\":{\"nome\":\"checkNFSE\",\"titulo\":\"\",\"tamanho\":0,\"tamanhoEntrada\":0,"
            "\"MaxVal\":0,\"minVal\":0,\"tabela\":\"\",\"estrutura\":\"\",\"tipo\":2,\"requerido\":false,"
            "\"opcoes\":[]},\"valores\":[\"TRUE\"]}");
  // Task type 10010 is not a vault task, so its option stays off.
  EXPECT_EQ(campos(outroTipo), "[CAMPOS]\r\ncheckNFE={\"valores\":[\"FALSE\"]}");
}

// Only the schedule of a task of type 10022 is changed. The second schedule starts with the same
// hour and periodicity, so a fix that ignored the task type would show.
TEST(TAjustesBancoDb, FgtsGuideSchedulesRunDailyAtNine) {
  plat::testdb::TestDatabase db;
  vorn_test::TempDir pasta("pasta");
  Connection c(db.settings());
  const int mensal = novoAgendamento(c, 10003, 10001, "FGTS");
  vincular(c, novaTarefa(c, 10022), mensal);
  const int outro = novoAgendamento(c, 10003, 10001, "Outro");
  vincular(c, novaTarefa(c, 10010), outro);
  TAjustesBanco(c, pasta.path(), kAgora).ajustarAgendamentosFgts();
  auto r = c.exec("SELECT hora::text, tipo_periodicidade FROM tb_agendamentos WHERE id_agendamento = $1", {mensal});
  EXPECT_EQ(r[0][0].asString(), "21:00:00");
  EXPECT_EQ(r[0][1].asInt(), 10001);
  // Still the hour from the insert helper and the periodicity given above.
  r = c.exec("SELECT hora::text, tipo_periodicidade FROM tb_agendamentos WHERE id_agendamento = $1", {outro});
  EXPECT_EQ(r[0][0].asString(), "08:00:00");
  EXPECT_EQ(r[0][1].asInt(), 10003);
}
