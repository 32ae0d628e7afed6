// The send-task base, the program's task factory and its schedule loading,
// against the test's own database.

#include "webservice/core/TTarefaEnvioController.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <typeinfo>

#include "platform/base/Exception.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"
#include "webservice/core/TPersisteAgendaWS.h"
#include "webservice/core/TPersisteTarefaWS.h"
#include "webservice/core/TTarefaESocialController.h"
#include "webservice/core/TTarefaReinfController.h"

namespace {

// The cast makes the call pick the base's getter, and the same object then answers 0 instead of
// 12. The id lives apart in the send task, so code holding a TTarefaController reference does not
// see the value set here.
TEST(TarefaEnvio, TheScheduleIdIsTheSendTasksOwnAndTheBasesStaysZero) {
  TTarefaESocialController tarefa;
  tarefa.setIdAgendamento(12);
  tarefa.setIdTarefa(34);
  tarefa.setIdHistoricoAgendamento(56);
  tarefa.setCodigoEmpresa(5);
  EXPECT_EQ(tarefa.getIdAgendamento(), 12);
  EXPECT_EQ(static_cast<TTarefaController&>(tarefa).getIdAgendamento(), 0);
  EXPECT_EQ(tarefa.getIdTarefa(), 34);
  EXPECT_EQ(tarefa.getIdHistoricoAgendamento(), 56);
  EXPECT_EQ(tarefa.getCodigoEmpresa(), 5);
}

TEST(TarefaEnvio, OnlyTheESocialTaskKeepsTheInitialisationCodes) {
  TTarefaESocialController esocial;
  TTarefaEnvioController& base = esocial;
  // Called through the base reference on purpose: the three codes must arrive in the eSocial
  // object by virtual dispatch, because callers may know the task just as a
  // TTarefaEnvioController.
  base.setInicializacao(789, 1, 2);
  EXPECT_EQ(esocial.getInicializacaoCodReg(), 789);
  EXPECT_EQ(esocial.getInicializacaoEnvio(), 1);
  EXPECT_EQ(esocial.getInicializacaoEventosIniciais(), 2);
  // The EFD-Reinf task has nowhere to keep them: the base's call does nothing.
  TTarefaReinfController reinf;
  // No expectation follows; the step passes when the call returns without throwing.
  static_cast<TTarefaEnvioController&>(reinf).setInicializacao(789, 1, 2);
}

TEST(TarefaEnvio, PumpAnswersTheInstalledWait) {
  TTarefaReinfController tarefa;
  // With no wait installed the answer is false, so a caller may pump a fresh task without checking
  // first.
  EXPECT_FALSE(tarefa.pump());
  int chamadas = 0;
  // True on the second call only, so the false and true below show that each pump() runs the
  // function once and hands its answer on. Two runs per pump would already give true the first
  // time.
  tarefa.setPump([&] { return ++chamadas == 2; });
  EXPECT_FALSE(tarefa.pump());
  EXPECT_TRUE(tarefa.pump());
}

class TarefaEnvioDb : public BancoTeste {
 protected:
  // The task context is reached through a static call and can outlive a test, so it is cleared
  // before each one to keep an earlier test's values out.
  TarefaEnvioDb() { TContextoTarefa::atual().limpar(); }

  int tarefa(const std::string& descricao, int tipo, const std::optional<std::string>& base) {
    plat::db::Params p{descricao, tipo};
    // Without a value the column is left out of the INSERT rather than sent as an empty string.
    // This keeps the nullopt case of the work group test apart from its "" case.
    if (base)
      return inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base) VALUES ($1, $2, $3) RETURNING id_tarefa",
                     {descricao, tipo, *base});
    return inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa) VALUES ($1, $2) RETURNING id_tarefa", p);
  }
  int agendamento() {
    return inteiro(
        "INSERT INTO tb_agendamentos (tipo_periodicidade, hora, data, descricao, numero_tentativas, "
        "tipo_agendamento) VALUES (10002, '10:00', CURRENT_DATE, 'Envios', 1, 10001) RETURNING id_agendamento");
  }
  // The caller chooses the link id, which lets a test make the order of the links differ from the
  // order in which the tasks were created. The parameters go in column order, not in the order of
  // the arguments.
  void vincular(int idAgendamento, int idTarefa, int idRelacionamento) {
    sql("INSERT INTO tb_tarefas_agendamentos (id_relacionamento, id_tarefa, id_agendamento) VALUES ($1, $2, $3) "
        "RETURNING 1",
        {idRelacionamento, idTarefa, idAgendamento});
  }
};

TEST_F(TarefaEnvioDb, TheWorkGroupIsOnePlainFolderNameOrNothing) {
  // A parent step, a separator of either kind or a drive gives an empty name, not an exception and
  // not a shortened path. "..\\x" yields "", for instance, and not "x".
  const std::pair<std::optional<std::string>, std::string> casos[] = {
      {"GRUPO1", "GRUPO1"}, {"", ""}, {"..\\x", ""}, {"..", ""}, {"a/b", ""}, {"C:", ""}, {std::nullopt, ""},
  };
  for (const auto& [base, esperado] : casos) {
    TTarefaESocialController t;
    // Each case gets its own row and its own controller, so no name read for an earlier case can
    // answer for this one.
    t.setIdTarefa(tarefa("Envio", 10007, base));
    EXPECT_EQ(t.getBaseTarefa(), esperado) << base.value_or("(null)");
  }
  // A task without a row is the command's error, not an empty work group.
  TTarefaReinfController semLinha;
  semLinha.setIdTarefa(987654);
  try {
    // The row is looked up here and not in setIdTarefa, which accepted the unknown id without
    // complaint. ADD_FAILURE catches the case where nothing is thrown.
    semLinha.getBaseTarefa();
    ADD_FAILURE() << "sem exce\u00e7\u00e3o";
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "ID da tarefa n\u00e3o encontrado:987654");
  }
}

TEST_F(TarefaEnvioDb, TheFactoryKnowsOnlyTheTwoSendTasks) {
  TPersisteTarefaWS fabrica;
  // typeid on the dereferenced pointer compares the exact dynamic type, so a class derived from
  // the expected one would fail. A type other than 10007 and 10008, here 10002, gets the plain
  // base controller and not null.
  EXPECT_EQ(typeid(*fabrica.criarTarefaController(10007)), typeid(TTarefaESocialController));
  EXPECT_EQ(typeid(*fabrica.criarTarefaController(10008)), typeid(TTarefaReinfController));
  EXPECT_EQ(typeid(*fabrica.criarTarefaController(10002)), typeid(TTarefaController));
  auto criada = fabrica.inicializarNovaTarefaPorTipo(10008);
  EXPECT_EQ(criada->getTipoTarefa(), 10008);
}

TEST_F(TarefaEnvioDb, AScheduleLoadsItsTasksInLinkOrder) {
  const int a = tarefa("A", 10007, "grupo");
  const int b = tarefa("B", 10008, "grupo");
  const int id = agendamento();
  // A was created and linked first but has link id 20 against B's 10, so B must come out at
  // position 0. Creation order would give the opposite.
  vincular(id, a, 20);
  vincular(id, b, 10);
  auto agenda = TPersisteAgendaWS::getAgendamentoById(id);
  // ASSERT rather than EXPECT, because the following lines dereference the pointer and index the
  // list.
  ASSERT_NE(agenda, nullptr);
  EXPECT_EQ(agenda->getId(), id);
  ASSERT_EQ(agenda->getTarefas().count(), 2);
  EXPECT_EQ(agenda->getTarefas().get(0)->getId(), b);
  EXPECT_EQ(typeid(*agenda->getTarefas().get(0)), typeid(TTarefaReinfController));
  EXPECT_EQ(agenda->getTarefas().get(1)->getId(), a);
  EXPECT_EQ(typeid(*agenda->getTarefas().get(1)), typeid(TTarefaESocialController));
  // Stored as "grupo" and read as "GRUPO": the loaded task carries the name in upper case.
  EXPECT_EQ(agenda->getTarefas().get(1)->getBase(), "GRUPO");

  const auto lista = TPersisteAgendaWS().getAgendamentos();
  ASSERT_NE(lista, nullptr);
  bool achou = false;
  for (const auto& item : *lista) {
    // The list may hold other schedules, so the test looks for its own id, and achou shows
    // afterwards that it was there at all.
    if (item.at("id").get<int>() != id) continue;
    achou = true;
    ASSERT_EQ(item.at("tarefas").size(), 2u);
    EXPECT_EQ(item.at("tarefas")[0].at("id").get<int>(), b);
  }
  EXPECT_TRUE(achou);
}

TEST_F(TarefaEnvioDb, AnAbsentScheduleIsReportedAndGivesNothing) {
  TDMMensagens servico;
  EXPECT_EQ(TPersisteAgendaWS::getAgendamentoById(424242), nullptr);
  // The caller gets a null pointer and no exception; the reason is left in the message table,
  // where the highest id is the newest entry.
  const auto m = sql("SELECT titulo, mensagem FROM tb_mensagens ORDER BY id_mensagem DESC LIMIT 1");
  ASSERT_EQ(m.size(), 1);
  EXPECT_EQ(m[0]["titulo"].asString(), "Agendamento");
  EXPECT_EQ(m[0]["mensagem"].asString(), "ID da tarefa não encontrado:424242");
}

}  // namespace
