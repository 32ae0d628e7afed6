/*
 * Follows the history of scheduled runs from creation to cancellation. Inserting a run takes a
 * schedule held in memory and writes one row for the run plus rows for its tasks, usually one per
 * company; status changes then find their row by run, task and company. The tests read the rows
 * back as short strings to compare whole runs at once. Creating a run is all or nothing, and
 * cancelling touches just the unfinished rows of the run named.
 */
#include "server/persistence/TPersisteHistoricoAgendamento.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "server/persistence/TPersisteHistoricoTarefa.h"
#include "server/persistence/TPersisteHistoricoTarefaBackup.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

class TPersisteHistoricoDb : public BancoTeste {
 protected:
  // The schedule takes ownership of the task, and the returned reference stays usable as long as
  // the schedule keeps it. Callers use it to add form fields after the task is already in the
  // list.
  static TTarefa& tarefa(TAgenda& agenda, int id, TipoTarefa tipo, std::vector<std::string> empresas) {
    auto t = std::make_unique<TTarefa>();
    t->setId(id);
    t->setTipoTarefa(tipo);
    t->setDescricao("Tarefa d'" + std::to_string(id));
    t->setBase("GRUPO");
    t->getListaCodigosEmpresas() = std::move(empresas);
    // Taken before the move, because t is null afterwards. The task itself stays at the same
    // address when its ownership passes on.
    TTarefa& ref = *t;
    agenda.getTarefas().add(std::move(t));
    return ref;
  }
  // The number of tries and the tries already made differ (3 and 1), so a swap of the two columns
  // would be noticed.
  static void agendaPadrao(TAgenda& agenda) {
    agenda.setId(12);
    agenda.setDescricao("Noturno");
    agenda.setTipoPeriodicidade(tpDiariamente);
    agenda.setTipoAgendamento(taNormal);
    agenda.setNumeroTentativas(3);
    agenda.setTentadas(1);
  }
  // "task/company/status" of the run's rows, in insert order.
  std::vector<std::string> linhas(int idRun) {
    // Insert order comes from sorting by the generated key; without it the database may return
    // rows in a different order after an update.
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT id_tarefa, cod_empresa, id_status FROM tb_tarefa_execucao "
                             "WHERE id_agendamento_execucao = $1 ORDER BY id_tarefa_execucao",
                             {idRun}))
      r.push_back(l[0].asString() + "/" + l[1].asString() + "/" + l[2].asString());
    return r;
  }
  // Run, task and company together act as the key of a row, and the status is the value to write.
  // Lookups leave the status at its default because it does not take part in the search.
  static std::unique_ptr<THistoricoTarefa> registro(int idRun, int idTarefa, int empresa,
                                                    TipoStatusExecucao status = tseNaoIniciada) {
    auto h = std::make_unique<THistoricoTarefa>();
    h->setIdHistoricoAgendamento(idRun);
    h->setIdTarefa(idTarefa);
    h->setCodigoEmpresa(empresa);
    h->setStatus(status);
    return h;
  }
};

}  // namespace

TEST_F(TPersisteHistoricoDb, ARunWithThreeTasksWritesItsRowsAndMovesThem) {
  TAgenda agenda;
  agendaPadrao(agenda);
  // The task type decides the number of rows: this one gets a row for each company, 1 and 5, while
  // the backup task below gets a single row with company 0 although it lists company 3.
  TTarefa& fiscal = tarefa(agenda, 7, 10002, {"1", "5"});
  // The field must be added before the run is inserted, since its value is copied into the campos
  // column as text at that moment.
  auto campo = std::make_unique<TCampoFormulario>();
  campo->getDefinicao().setNome("PASTA");
  campo->getValores().push_back("C:\\DADOS\\");
  fiscal.getCampos().add(std::move(campo));
  tarefa(agenda, 8, 10004, {"3"});  // backup: one row, company 0
  tarefa(agenda, 9, 10003, {});     // no companies: no row

  const int run = TPersisteHistoricoAgendamento().inserirHistoricoAgendamento(agenda);
  const auto r = sql("SELECT * FROM tb_agendamento_execucao WHERE id_agendamento_execucao = $1", {run});
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0]["id_agendamento"].asInt(), 12);
  EXPECT_EQ(r[0]["tipo_periodicidade"].asInt(), 10001);
  EXPECT_EQ(r[0]["descricao"].asString(), "Noturno");
  EXPECT_EQ(r[0]["numero_tentativas"].asInt(), 3);
  EXPECT_EQ(r[0]["tentadas"].asInt(), 1);
  EXPECT_EQ(r[0]["tipo_agendamento"].asInt(), 10001);
  EXPECT_EQ(r[0]["data"].asString(), plat::formatDateTime("yyyy-mm-dd", plat::today()));
  // A new run has no stop request yet: the column is null, which a later test shows to mean that
  // the run may go on.
  EXPECT_TRUE(r[0]["parar_execucao"].isNull());
  // Three rows from three tasks: two for task 7, one for the backup and none for task 9, each with
  // the initial status 10001.
  EXPECT_EQ(linhas(run), (std::vector<std::string>{"7/1/10001", "7/5/10001", "8/0/10001"}));

  // In insert order index 0 is task 7 for company 1, index 1 the same task for company 5, and
  // index 2 the backup.
  const auto t = sql("SELECT descricao, campos, base, id_cad_tarefa FROM tb_tarefa_execucao "
                     "WHERE id_tarefa IN (7, 8) ORDER BY id_tarefa_execucao");
  EXPECT_EQ(t[0]["descricao"].asString(), "Tarefa d'7");
  EXPECT_EQ(t[0]["base"].asString(), "GRUPO");
  EXPECT_EQ(t[0]["id_cad_tarefa"].asInt(), 10002);
  const std::string campos = t[0]["campos"].asString();
  // The fields are stored like an INI section: a [CAMPOS] header, then one line per field with its
  // name and its definition and value as JSON, each line ended by CR LF. A task without fields
  // stores an empty string, with no header.
  EXPECT_TRUE(campos.starts_with("[CAMPOS]\r\nPASTA={\"definicao\":")) << campos;
  EXPECT_TRUE(campos.ends_with("\r\n"));
  EXPECT_EQ(t[2]["campos"].asString(), "");

  // A company's work: running, then finished.
  TPersisteHistoricoTarefa().atualizarStatus(*registro(run, 7, 5, tseEmExecucao));
  // The row is found by company while it is running; its id is kept because the backup record
  // below refers to it.
  const int linha = TPersisteHistoricoTarefa().getIdHistoricoTarefaEmpresa(*registro(run, 7, 5));
  EXPECT_GT(linha, 0);
  TPersisteHistoricoTarefa().atualizarStatus(*registro(run, 7, 5, tseFinalizadaSucesso));
  TPersisteHistoricoTarefa().atualizarStatus(*registro(run, 8, 0, tseFinalizadaErro));
  TPersisteHistoricoTarefa().atualizarStatus(*registro(run, 9, 0, tseFinalizadaErro));  // no row: nothing
  // Only the rows addressed have moved: company 5 ended with success (10004) and the backup with
  // an error (10005), while company 1 still has its initial status. The update for task 9 added no
  // row.
  EXPECT_EQ(linhas(run), (std::vector<std::string>{"7/1/10001", "7/5/10004", "8/0/10005"}));
  // This lookup takes no company, which suits the backup task with its single row. Both lookups
  // answer 0 when no row matches.
  EXPECT_EQ(TPersisteHistoricoTarefa().getIdHistoricoTarefa(run, 8),
            inteiro("SELECT id_tarefa_execucao FROM tb_tarefa_execucao WHERE id_tarefa = 8"));
  EXPECT_EQ(TPersisteHistoricoTarefa().getIdHistoricoTarefa(run, 9), 0);
  EXPECT_EQ(TPersisteHistoricoTarefa().getIdHistoricoTarefaEmpresa(*registro(run, 7, 99)), 0);

  TPersisteHistoricoTarefaBackup().inserirHistoricoBackup(linha, "C:\\BKP\\a'b.QWB", 10003);
  const auto b = sql("SELECT * FROM tb_tarefa_backup");
  ASSERT_EQ(b.size(), 1);
  EXPECT_EQ(b[0]["id_tarefa_execucao"].asInt(), linha);
  EXPECT_EQ(b[0]["caminho_arquivo"].asString(), "C:\\BKP\\a'b.QWB");
  EXPECT_EQ(b[0]["id_sistema"].asInt(), 10003);
  EXPECT_FALSE(b[0]["hora"].isNull());
}

TEST_F(TPersisteHistoricoDb, ACompanyCodeThatIsNoNumberLeavesNothingOfTheRun) {
  TAgenda agenda;
  agendaPadrao(agenda);
  // The first code is valid and the second is not, so the run has one good company before the bad
  // one. The empty tables below show that neither the run nor a row for company 1 remains.
  tarefa(agenda, 7, 10002, {"1", "12a"});
  try {
    TPersisteHistoricoAgendamento().inserirHistoricoAgendamento(agenda);
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "'12a' não é um valor inteiro válido");
  }
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamento_execucao"), 0);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_tarefa_execucao"), 0);
  // One idle connection means that the failed insert returned its own to the pool; if it had kept
  // it, this count would be lower.
  EXPECT_EQ(plat::db::pool("pg_qw")->idleCount(), 1u);  // rolled back and given back
}

TEST_F(TPersisteHistoricoDb, CancellingLeavesFinishedRowsAndOtherRunsAlone) {
  TAgenda agenda;
  agendaPadrao(agenda);
  tarefa(agenda, 7, 10002, {"1", "5", "7"});
  // Two classes offer the same cancellation, and both must behave alike. The unary plus turns each
  // lambda into a plain function pointer; without it the two would have different types and could
  // not share one list.
  for (auto cancelar : {+[](int run) { TPersisteHistoricoAgendamento().cancelarTarefasPendentes(run); },
                        +[](int run) { TPersisteHistoricoTarefa().cancelarTarefasPendentes(run); }}) {
    const int run = TPersisteHistoricoAgendamento().inserirHistoricoAgendamento(agenda);
    // A second run of the same schedule has the same tasks and companies, so a cancellation that
    // filtered by task and forgot the run would show up here.
    const int outra = TPersisteHistoricoAgendamento().inserirHistoricoAgendamento(agenda);
    TPersisteHistoricoTarefa().atualizarStatus(*registro(run, 7, 1, tseFinalizadaSucesso));
    TPersisteHistoricoTarefa().atualizarStatus(*registro(run, 7, 5, tseEmExecucao));
    cancelar(run);
    // Company 1 had finished and keeps 10004; company 5 was running and company 7 had not started,
    // and both become 10003.
    EXPECT_EQ(linhas(run), (std::vector<std::string>{"7/1/10004", "7/5/10003", "7/7/10003"}));
    EXPECT_EQ(linhas(outra), (std::vector<std::string>{"7/1/10001", "7/5/10001", "7/7/10001"}));
  }
}

TEST_F(TPersisteHistoricoDb, MayARunGoOn) {
  TAgenda agenda;
  agendaPadrao(agenda);
  const int run = TPersisteHistoricoAgendamento().inserirHistoricoAgendamento(agenda);
  EXPECT_TRUE(TPersisteHistoricoAgendamento().podeContinuarExecucao(run));         // null
  EXPECT_TRUE(TPersisteHistoricoAgendamento().podeContinuarExecucao(run + 1000));  // no row
  // No WHERE is needed, as this test has inserted a single run.
  sql("UPDATE tb_agendamento_execucao SET parar_execucao = false RETURNING 1");
  // Despite its name, this method answers true when the stop flag is false, so true means that the
  // run may continue, as with podeContinuarExecucao.
  EXPECT_TRUE(TPersisteHistoricoAgendamento().getPararExecucao(run));
  sql("UPDATE tb_agendamento_execucao SET parar_execucao = true RETURNING 1");
  EXPECT_FALSE(TPersisteHistoricoAgendamento().podeContinuarExecucao(run));
}

TEST_F(TPersisteHistoricoDb, TheRunsDescriptionIsTheSchedulesCurrentOne) {
  const int agendamento = inteiro(
      "INSERT INTO tb_agendamentos (tipo_periodicidade, hora, data, descricao, numero_tentativas, tipo_agendamento) "
      "VALUES (10001, '08:00', '16/12/2026', 'Folha d''Água', 1, 10001) RETURNING id_agendamento");
  TAgenda agenda;
  agendaPadrao(agenda);
  agenda.setId(agendamento);
  // The schedule in memory is still called Noturno, and that text is copied into the run's row.
  // The description returned below is the one in tb_agendamentos instead, so a later rename shows
  // up for old runs too.
  const int run = TPersisteHistoricoAgendamento().inserirHistoricoAgendamento(agenda);
  EXPECT_EQ(TPersisteHistoricoAgendamento().getDescricaoAgendamento(run),
            "Agendamento: " + std::to_string(agendamento) + " - Folha d'Água");
  sql("UPDATE tb_agendamentos SET descricao = 'Nova' RETURNING 1");
  EXPECT_EQ(TPersisteHistoricoAgendamento().getDescricaoAgendamento(run),
            "Agendamento: " + std::to_string(agendamento) + " - Nova");
  // For a run without a row the fixed text remains, with the number and the description empty.
  EXPECT_EQ(TPersisteHistoricoAgendamento().getDescricaoAgendamento(run + 1000), "Agendamento:  - ");
}
