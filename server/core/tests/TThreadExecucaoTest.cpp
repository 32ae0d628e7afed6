// Runs of a schedule: tasks in link order, the stop flag between tasks, an
// error that escapes a task, and the continuous run that cannot find its
// schedule.

#include "server/core/agenda/TThreadExecucao.h"

#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/Exception.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/tarefas/TPersisteTarefaDireruzi.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/core/tests/TarefasTeste.h"
#include "server/model/TAgendamentoContinuo.h"
#include "server/persistence/TDMMensagens.h"

namespace {

// Points at the live fixture's list, because the creator lambda captures nothing and the tasks are
// built out of the test's reach. The fixture sets it on construction and clears it on destruction,
// so a TarefaFalsa may run only in between.
std::vector<std::string>* executadas = nullptr;

// Records its run; "para" asks its run to stop, "falha" raises.
class TarefaFalsa : public TTarefaController {
 public:
  void Executar() override {
    executadas->push_back(getDescricao());
    // Flags only the row of its own run and then returns normally. The flag takes effect before
    // the next task, so "para" itself still appears in the list.
    if (getDescricao() == "para") {
      TQuery q;
      q.execSQL("UPDATE tb_agendamento_execucao SET parar_execucao = TRUE WHERE id_agendamento_execucao = $1",
                {getIdHistoricoAgendamento()});
    }
    if (getDescricao() == "falha") throw plat::Exception("falhou");
  }
};

class ExecucaoDb : public TarefasTeste {
 protected:
  ExecucaoDb() {
    executadas = &executadas_;
    // Type 10002 must match the one novaTarefa inserts, or the runs would not build a TarefaFalsa.
    registrarCriadorTarefa(10002, [](const std::string&) -> std::unique_ptr<TTarefaController> {
      return std::make_unique<TarefaFalsa>();
    });
  }
  ~ExecucaoDb() override { executadas = nullptr; }

  // The description selects what the fake does and is also the key for finding the id, so it
  // should be unique within a test.
  int novaTarefa(const std::string& descricao) {
    TPersisteTarefaDireruzi().inserirTarefa(tarefa(10002, descricao, "g", {"1"}));
    return idTarefa(descricao);
  }
  int agendamento(const std::vector<int>& tarefas, int periodicidade = 10001, int tipo = 10001) {
    const int id =
        inteiro("INSERT INTO tb_agendamentos (tipo_periodicidade, hora, data, descricao, numero_tentativas, "
                "tipo_agendamento) VALUES ($1, '10:00', CURRENT_DATE, 'Agenda', 1, $2) RETURNING id_agendamento",
                {periodicidade, tipo});
    // One insert per task, in vector order, makes the vector's order the link order.
    for (int t : tarefas)
      sql("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2) RETURNING 1", {t, id});
    return id;
  }
  std::vector<std::string> logs(int tipo) {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = $1 ORDER BY id_log", {tipo}))
      r.push_back(l[0].asString());
    return r;
  }
  std::string prefixo(int id) { return "O agendamento " + std::to_string(id) + " - Agenda"; }

  TDMMensagens servico_;
  RelogioTeste relogio_;
  std::vector<std::string> executadas_;
};

TEST_F(ExecucaoDb, AStopFlaggedDuringTheFirstOfThreeTasksCancelsTheOthers) {
  // A braced list is evaluated left to right, so the tasks are also created in this order.
  const int id = agendamento({novaTarefa("para"), novaTarefa("dois"), novaTarefa("tres")});
  TThreadExecucao(id, false, relogio_).Execute();
  EXPECT_EQ(executadas_, std::vector<std::string>{"para"});
  EXPECT_EQ(logs(10006), std::vector<std::string>{prefixo(id) + " foi iniciado."});
  EXPECT_EQ(logs(10007), std::vector<std::string>{prefixo(id) + " foi cancelado."});
}

TEST_F(ExecucaoDb, TasksRunInLinkOrderAndTheRunIsRecorded) {
  const int a = novaTarefa("a");
  const int b = novaTarefa("b");
  // Linked in the reverse of their creation, so running by task id would give "a", "b" and fail.
  const int id = agendamento({b, a});
  TThreadExecucao(id, false, relogio_).Execute();
  EXPECT_EQ(executadas_, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(logs(10007), std::vector<std::string>{prefixo(id) + " foi finalizado."});
  EXPECT_EQ(inteiro("SELECT COUNT(*) FROM tb_agendamento_execucao WHERE id_agendamento = $1", {id}), 1);
}

TEST_F(ExecucaoDb, AnEscapingErrorIsLoggedAndTheRunsPendingRowsAreCancelled) {
  const int id = agendamento({novaTarefa("falha"), novaTarefa("depois")});
  // Execute itself does not throw: the exception ends up as a log row of type 10001, and no
  // closing message of type 10007 is written.
  TThreadExecucao(id, false, relogio_).Execute();
  EXPECT_EQ(executadas_, std::vector<std::string>{"falha"});
  EXPECT_EQ(logs(10001), std::vector<std::string>{"TThreadExecucao: falhou"});
  EXPECT_TRUE(logs(10007).empty());
  EXPECT_EQ(inteiro("SELECT COUNT(*) FROM tb_tarefa_execucao te JOIN tb_agendamento_execucao ae "
                    "ON ae.id_agendamento_execucao = te.id_agendamento_execucao "
                    "WHERE ae.id_agendamento = $1 AND te.id_status IN (10001, 10002)",
                    {id}),
            0);
  // Both rows end in status 10003: the one of the task that raised and the one of "depois", which
  // never started.
  EXPECT_EQ(inteiro("SELECT COUNT(*) FROM tb_tarefa_execucao te JOIN tb_agendamento_execucao ae "
                    "ON ae.id_agendamento_execucao = te.id_agendamento_execucao "
                    "WHERE ae.id_agendamento = $1 AND te.id_status = 10003",
                    {id}),
            2);
}

TEST_F(ExecucaoDb, AContinuousRunOfAMissingScheduleClosesItsCycle) {
  TDMAgendamento dm(plat::Clock::system());
  // Opens the cycle that the failed run has to close; without it the final check on getEnviandoWS
  // would prove nothing.
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  executarAgendamentoById(999999, true);
  // The run is on another thread, so the flag can be read only once that thread has finished.
  ASSERT_TRUE(aguardarExecucoes(std::chrono::seconds(60)));
  EXPECT_FALSE(dm.getEnviandoWS());
}

TEST_F(ExecucaoDb, TheInstalledStarterRunsTheScheduleOnAThreadOfItsOwn) {
  const int id = agendamento({novaTarefa("a")});
  TIniciadorThreadExecucao iniciador;
  iniciador.iniciarExecucao(id, false);
  // The wait comes before executadas_ is read, since the other thread writes to it, and it also
  // keeps the fixture from clearing the shared pointer during a run.
  ASSERT_TRUE(aguardarExecucoes(std::chrono::seconds(60)));
  EXPECT_EQ(executadas_, std::vector<std::string>{"a"});
}

TEST_F(ExecucaoDb, AScheduleMessageGoesFromTheServerToTheNamedSystem) {
  inserirMensagemAgenda("Certificados", "Vence amanhã", 10004, "DPQW", relogio_);
  // The database compares the row's date with the test clock's date, so r[0][6] comes back as the
  // text "t" when they match.
  const auto r = sql("SELECT titulo, mensagem, tipo_mensagem, id_operacao, id_sistema_origem, id_sistema_destino, "
                     "data = $1::date FROM tb_mensagens WHERE titulo = 'Certificados'",
                     {plat::formatDateTime("yyyy-mm-dd", relogio_.now())});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0][1].asString(), "Vence amanhã");
  EXPECT_EQ(r[0][2].asInt(), 10004);
  EXPECT_EQ(r[0][3].asInt(), 10007);
  // Only the difference between origin and destination is checked, so the test does not depend on
  // the ids of the systems.
  EXPECT_NE(r[0][4].asInt(), r[0][5].asInt());
  EXPECT_EQ(r[0][6].asString(), "t");
}

TEST_F(ExecucaoDb, TheContinuousScheduleRunsOnlyThroughItsCycleExecutor) {
  const int id = agendamento({novaTarefa("envio")}, 10005, 10004);
  TDMAgendamento dm(relogio_);
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  // With no executor installed the run executes no task and records no execution, yet it still
  // closes the cycle it was given.
  TThreadExecucao(id, true, relogio_, dm.cicloAtual()).Execute();
  EXPECT_TRUE(executadas_.empty());
  EXPECT_FALSE(dm.getEnviandoWS());
  EXPECT_EQ(inteiro("SELECT COUNT(*) FROM tb_agendamento_execucao WHERE id_agendamento = $1", {id}), 0);

  // Starts at a value the executor overwrites, so the later comparison with cicloAtual also shows
  // that the executor was called.
  int64_t cicloVisto = -1;
  instalarExecutorAgendamentoContinuo([&](TAgendamentoContinuo& agenda, plat::Clock& relogio, int64_t ciclo) {
    cicloVisto = ciclo;
    EXPECT_GT(agenda.getIdAgendamentoTemporario(), 0);
    executarAgenda(agenda, relogio);
    // The executor closes the cycle itself, passing the number it received so that the closing
    // applies to that cycle.
    DMAgendamento->setFinalEnviosWS(false, ciclo);
  });
  // The second cycle is requested 20 minutes later on the test clock.
  relogio_.sleep(std::chrono::minutes(20));
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  TThreadExecucao(id, true, relogio_, dm.cicloAtual()).Execute();
  // The lambda holds references to this test's locals, so it must be uninstalled before they go
  // out of scope.
  instalarExecutorAgendamentoContinuo({});
  EXPECT_EQ(cicloVisto, dm.cicloAtual());
  EXPECT_EQ(executadas_, std::vector<std::string>{"envio"});
  EXPECT_FALSE(dm.getEnviandoWS());
}

}  // namespace
