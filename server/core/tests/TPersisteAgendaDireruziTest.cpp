/*
 * Runs the schedule persistence against a database: loading schedules with their tasks, choosing
 * the controller class, and the two-step dialogue for running a schedule now. In that dialogue the
 * client first asks whether a schedule may run and gets either a refusal or a question. It then
 * sends back the user's answer, and only a confirmed, permitted schedule reaches the starter,
 * which the fixture replaces by a recorder. Tasks are stored through the real insert, while
 * schedules and their past runs are written straight into the tables.
 */
#include "server/core/agenda/TPersisteAgendaDireruzi.h"

#include <typeinfo>

#include "server/core/tarefas/TPersisteTarefaDireruzi.h"
#include "server/core/tests/TarefasTeste.h"
#include "server/model/TAgendamentoContinuo.h"
#include "server/model/TMensagemAgendamento.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"

namespace {

class TPersisteAgendaDireruziDb : public TarefasTeste {
 protected:
  // The insert's answer carries no id, so the task is looked up by its description. Descriptions
  // therefore have to differ within a test.
  int novaTarefa(int tipo, const std::string& descricao, std::vector<std::string> pasta = {}) {
    TPersisteTarefaDireruzi().inserirTarefa(tarefa(tipo, descricao, "g", {"1"}, std::move(pasta)));
    return idTarefa(descricao);
  }
  int agendamento(int periodicidade, int tipo, const std::vector<int>& tarefas) {
    const int id =
        inteiro("INSERT INTO tb_agendamentos (tipo_periodicidade, hora, data, descricao, numero_tentativas, "
                "tipo_agendamento) VALUES ($1, '10:00', CURRENT_DATE, 'Agenda', 1, $2) RETURNING id_agendamento",
                {periodicidade, tipo});
    // The links are inserted in the order of the given list, which is the order the loading test
    // expects back.
    for (int t : tarefas)
      sql("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2) RETURNING 1", {t, id});
    return id;
  }
  // The date is pasted into the statement as an SQL expression, such as CURRENT_DATE - 3, so that
  // the database's own day counts. It cannot be passed as a parameter, and only fixed texts from
  // the tests belong here.
  void execucao(int idAgendamento, int status, const std::string& data) {
    const int run =
        inteiro("INSERT INTO tb_agendamento_execucao (id_agendamento, tipo_periodicidade, descricao, data, hora) "
                "VALUES ($1, 10001, 'Agenda', " +
                    data + ", LOCALTIME) RETURNING id_agendamento_execucao",
                {idAgendamento});
    sql("INSERT INTO tb_tarefa_execucao (id_tarefa, cod_empresa, id_agendamento_execucao, id_status) "
        "VALUES (10001, 1, $1, $2) RETURNING 1",
        {run, status});
  }
  // The client's copy of a schedule: it always claims to be a normal one.
  nlohmann::ordered_json copiaDoCliente(int id) {
    // Whatever type the stored schedule has, this copy says normal. An internal schedule can
    // therefore be refused only if the server reads the type from its own table by the id.
    TAgenda a;
    a.setId(id);
    a.setTipoPeriodicidade(tpDiariamente);
    a.setTipoAgendamento(taNormal);
    return *a.toJSON();
  }
  nlohmann::ordered_json admissao(int id) {
    return *TPersisteAgendaDireruzi().verificarAPossibilidadeDeExecutarEsteAgendamentoAgora(copiaDoCliente(id));
  }
  // Plays the second step: the client returns the schedule's id with the user's answer. In the
  // tests below 6 confirms and 7 declines.
  nlohmann::ordered_json resposta(int id, int retorno) {
    TMensagemAgendamento m;
    m.setIdAgendamento(id);
    m.setIdRetornoConfirmacao(retorno);
    m.setTipoMensagem(10006);
    return *TPersisteAgendaDireruzi().executarAgendamentoAgora(*m.toJSON());
  }
};

// Shared by the admission and the start tests, since both steps must refuse with the same words.
const char* const kInterno =
    "Não é possível executar.\nEste agendamento é interno, ou seja, suas execuções são controladas pelo sistema.";

}  // namespace

TEST_F(TPersisteAgendaDireruziDb, TasksLoadInLinkOrderAsTheirKindsControllers) {
  const int a = novaTarefa(10004, "A", {"C:\\"});
  const int b = novaTarefa(10001, "B");
  // The task stored second is linked first, so loading in the order of storing would fail the
  // checks below.
  const int id = agendamento(10002, 10001, {b, a});
  auto agenda = getAgendamentoById(id);
  ASSERT_NE(agenda, nullptr);
  EXPECT_EQ(typeid(*agenda), typeid(TAgendaController));
  ASSERT_EQ(agenda->getTarefas().count(), 2);
  EXPECT_EQ(agenda->getTarefas().get(0)->getId(), b);
  EXPECT_EQ(typeid(*agenda->getTarefas().get(0)), typeid(TTarefaController));
  EXPECT_EQ(agenda->getTarefas().get(1)->getId(), a);
  // typeid compares the exact class, so the plain controller would not pass here even though the
  // task's data were right.
  EXPECT_EQ(typeid(*agenda->getTarefas().get(1)), typeid(TarefaComPasta));
  EXPECT_EQ(agenda->getTarefas().get(1)->getCampoFormularioPorNome("PASTA").getValores(),
            std::vector<std::string>{"C:\\"});
  // The helper stored the group as "g"; it comes back in upper case.
  EXPECT_EQ(agenda->getTarefas().get(1)->getBase(), "G");
  EXPECT_EQ(agenda->getTarefas().get(1)->getListaCodigosEmpresas(), std::vector<std::string>{"1"});

  const auto todos = *TPersisteAgendaDireruzi().getAgendamentos();
  bool achou = false;
  // The list may hold other schedules too, so the one made here is searched by id, and the flag
  // makes its absence a failure.
  for (const auto& j : todos)
    if (j["id"] == id) {
      achou = true;
      ASSERT_EQ(j["tarefas"].size(), 2u);
      EXPECT_EQ(j["tarefas"][0]["id"], b);
    }
  EXPECT_TRUE(achou);
}

TEST_F(TPersisteAgendaDireruziDb, ScheduleControllersByPeriodicity) {
  const int t = novaTarefa(10001, "T");
  // Periodicity 10005 gives the continuous controller; the four others share the ordinary one.
  EXPECT_EQ(typeid(*getAgendamentoById(agendamento(10005, 10004, {t}))), typeid(TAgendamentoContinuo));
  for (int p : {10001, 10002, 10003, 10004})
    EXPECT_EQ(typeid(*getAgendamentoById(agendamento(p, 10001, {t}))), typeid(TAgendaController)) << p;
}

TEST_F(TPersisteAgendaDireruziDb, AnUnknownScheduleIsReportedAndGivesNothing) {
  TDMMensagens servico;
  TContextoTarefa::atual().limpar();
  EXPECT_EQ(getAgendamentoById(424242), nullptr);
  // The report is read from the message table, where the newest row must be the one this lookup
  // wrote.
  const auto m = sql("SELECT titulo, mensagem FROM tb_mensagens ORDER BY id_mensagem DESC LIMIT 1");
  ASSERT_EQ(m.size(), 1);
  EXPECT_EQ(m[0]["titulo"].asString(), "Agendamento");
  EXPECT_EQ(m[0]["mensagem"].asString(), "ID da tarefa não encontrado:424242");
}

TEST_F(TPersisteAgendaDireruziDb, RunNowAdmission) {
  const int t = novaTarefa(10001, "T");
  const int interno = agendamento(10001, 10003, {t});
  const int rodando = agendamento(10001, 10001, {t});
  // The run began three days ago and is still in status 10002, so it blocks by its status and not
  // by its date.
  execucao(rodando, 10002, "CURRENT_DATE - 3");
  const int hoje = agendamento(10001, 10001, {t});
  // Same day but finished: this no longer blocks, it only changes the wording of the question.
  execucao(hoje, 10004, "CURRENT_DATE");
  const int ontem = agendamento(10001, 10001, {t});
  execucao(ontem, 10005, "CURRENT_DATE - 1");

  struct Caso {
    int id;
    int tipo;
    const char* titulo;
    const char* texto;
    int flags;
  };
  // An unknown id is answered like an internal schedule. Type 10002 is a refusal without flags,
  // type 10006 a question with flags 4.
  const Caso casos[] = {
      {interno, 10002, "Não é possível executar ", kInterno, 0},
      {424242, 10002, "Não é possível executar ", kInterno, 0},
      {rodando, 10002, "", " Não é possível executar.\n Este agendamento já está em execução.", 0},
      {hoje, 10006, "Atenção", "Este agendamento já foi executado hoje.Deseja executá-lo mesmo assim ?", 4},
      {ontem, 10006, "Atenção",
       "Este agendamento pode ser executado agora.\nPorém este processo pode requerer exclusividade e/ou "
       "comprometer o desempenho do sistema.\nDeseja executar mesmo assim ? ",
       4},
  };
  for (const auto& c : casos) {
    const auto m = admissao(c.id);
    EXPECT_EQ(m["tipoMensagem"], c.tipo) << c.id;
    EXPECT_EQ(m["titulo"], c.titulo) << c.id;
    EXPECT_EQ(m["mensagem"], c.texto) << c.id;
    EXPECT_EQ(m["flags"], c.flags) << c.id;
    // The id goes back only with a question, because only then does the client have an answer to
    // send. A refusal carries 0.
    EXPECT_EQ(m["idAgendamento"], c.flags == 4 ? c.id : 0) << c.id;
  }
  // Once the running row ends, the schedule may run again.
  sql("UPDATE tb_tarefa_execucao SET id_status = 10004 RETURNING 1");
  // The run is dated three days back, so once it has ended the schedule is neither running nor
  // done today and the question is asked.
  EXPECT_EQ(admissao(rodando)["tipoMensagem"], 10006);
}

TEST_F(TPersisteAgendaDireruziDb, RunNowStartsOnlyWhatTheUserConfirmedAndMayRun) {
  const int t = novaTarefa(10001, "T");
  const int normal = agendamento(10001, 10001, {t});
  // Type 10002 is internal as well, beside the 10003 used in the admission test.
  const int interno = agendamento(10001, 10002, {t});

  auto m = resposta(normal, 7);
  EXPECT_EQ(m["tipoMensagem"], 10002);
  EXPECT_EQ(m["mensagem"], "O agendamento não será executado.");
  EXPECT_TRUE(iniciador_.iniciados_.empty());

  // Confirming is not enough: the second step checks the stored type again, so a client that skips
  // the first step still gets the refusal and nothing starts.
  for (int id : {interno, 424242}) {
    m = resposta(id, 6);
    EXPECT_EQ(m["tipoMensagem"], 10002);
    EXPECT_EQ(m["mensagem"], kInterno);
  }
  EXPECT_TRUE(iniciador_.iniciados_.empty());

  m = resposta(normal, 6);
  EXPECT_EQ(m["tipoMensagem"], 10004);
  EXPECT_EQ(m["mensagem"], "A execução deste agendamento foi iniciada agora.");
  // Exactly one start is recorded over the whole test, so neither the declined nor the refused
  // answers left anything behind.
  EXPECT_EQ(iniciador_.iniciados_, std::vector<int>{normal});
  EXPECT_EQ(iniciador_.continuos_, std::vector<bool>{false});
}
