/*
 * Runs the task persistence against a database: inserting, changing, deleting and listing tasks,
 * and the schedules the server keeps for some kinds by itself. A task arrives as JSON, becomes the
 * controller of its kind, is validated, and is then stored with its companies, fields and, where
 * the kind needs one, a link to an internal schedule. Refusals the user can mend come back as a
 * "validacao" answer, while a malformed call throws. The fixture counts the signals sent to the
 * cycle that handles continuous tasks, and the tests compare those counts before and after a step.
 */
#include "server/core/tarefas/TPersisteTarefaDireruzi.h"

#include <typeinfo>

#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "server/core/tests/TarefasTeste.h"
#include "server/persistence/TPersisteAgenda.h"

namespace {

class TPersisteTarefaDb : public TarefasTeste {
 protected:
  nlohmann::ordered_json inserir(const nlohmann::ordered_json& json) {
    return *TPersisteTarefaDireruzi().inserirTarefa(json);
  }
  // Schedules of type 10004 are the continuous ones. The tests compare this count with an earlier
  // one instead of expecting a fixed number.
  int agendamentosContinuos() { return inteiro("SELECT count(*) FROM tb_agendamentos WHERE tipo_agendamento = 10004"); }
};

// Success is an object with the called method's name and a null value, so a caller tells it from a
// refusal by the key.
const nlohmann::ordered_json kSucessoInsercao = {{"inserirTarefa", nullptr}};

// The steps of a client's insert, one by one.
class TarefaUmaVez : public TPersisteTarefaDireruzi {
 public:
  using TPersisteTarefa::getProximoIdTarefa;
  using TPersisteTarefa::gravarNovaTarefaComId;
};

}  // namespace

// The insert tried again under the id of a try whose commit went through
// while its answer was lost: nothing more is stored, neither the task nor
// its companies nor its link to the continuous schedule.
TEST_F(TPersisteTarefaDb, ATryAgainUnderTheSameIdStoresTheTaskOnce) {
  // Adds up the rows of the three tables an insert can touch, so one number shows any extra row.
  // The schedule table is left out, as the first insert may have to create the continuous
  // schedule.
  const auto escrito = [&] {
    return inteiro("SELECT (SELECT count(*) FROM tb_tarefas) + (SELECT count(*) FROM tb_cod_empresas) + "
                   "(SELECT count(*) FROM tb_tarefas_agendamentos)");
  };
  TarefaUmaVez persiste;
  auto nova = persiste.criarTarefaController(10013);
  nova->fromJSON(tarefa(10013, "Sincronização", "G", {"1", "2"}));
  // The id is drawn before anything is stored. That lets a second try use the same id and be
  // recognised as the same task.
  const int id = persiste.getProximoIdTarefa();
  const int antes = escrito();
  EXPECT_TRUE(persiste.gravarNovaTarefaComId(id, *nova));
  const int depois = escrito();
  EXPECT_EQ(depois - antes, 4);  // the task, two companies, the link
  // False means the id was already stored, so the repeated try is not an error.
  EXPECT_FALSE(persiste.gravarNovaTarefaComId(id, *nova));
  EXPECT_EQ(escrito(), depois);
}

TEST_F(TPersisteTarefaDb, ATaskIsStoredWithItsGroupInUpperCaseItsCompaniesAndItsFields) {
  // The apostrophe in the description would break a statement put together as text. The company
  // codes are out of numeric order, which would be 3, 7, 12, so sorting them by number would show
  // below.
  EXPECT_EQ(inserir(tarefa(10004, "Cópia d'água", "grupo", {"12", "3", "7"}, {"C:\\DADOS\\"})), kSucessoInsercao);
  const int id = idTarefa("Cópia d'água");
  const auto r = sql("SELECT * FROM tb_tarefas WHERE id_tarefa = $1", {id});
  EXPECT_EQ(r[0]["base"].asString(), "GRUPO");
  EXPECT_EQ(r[0]["id_cad_tarefa"].asInt(), 10004);
  EXPECT_TRUE(r[0]["alterada"].asBool());
  const std::string campos = r[0]["campos"].asBytes();
  // The fields are stored as INI text, one key per field, with the field's definition and values
  // as JSON behind it.
  EXPECT_EQ(campos.rfind("[CAMPOS]\r\nPASTA={\"definicao\":{", 0), 0u) << campos;
  // Each single backslash of the folder is stored as four: the model's JSON doubles it, and
  // writing that JSON as text doubles it again.
  EXPECT_NE(campos.find("\"valores\":[\"C:\\\\\\\\DADOS\\\\\\\\\"]}\r\n"), std::string::npos) << campos;

  // Read back: the kind's controller with the stored value; companies in list order.
  const auto lista = *TPersisteTarefaDireruzi().getTarefasPorTipo(10004);
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0]["base"], "GRUPO");
  EXPECT_EQ(lista[0]["listaCodigosEmpresas"], (nlohmann::ordered_json{"12", "3", "7"}));
  ASSERT_EQ(lista[0]["campos"].size(), 1u);
  // Here the JSON has been parsed, so only the model's own doubling is left and each backslash
  // shows as two.
  EXPECT_EQ(lista[0]["campos"][0]["valores"], (nlohmann::ordered_json{"C:\\\\DADOS\\\\"}));
  EXPECT_EQ(lista[0]["sistema"]["id"], 10008);

  // The plain list carries no fields.
  const auto todas = *TPersisteTarefaDireruzi().getTarefas();
  for (const auto& t : todas) {
    if (t["id"] == id) {
      EXPECT_TRUE(t["campos"].empty());
    }
  }
}

TEST_F(TPersisteTarefaDb, RefusedTasksAnswerTheReasonAndStoreNothing) {
  const int antes = inteiro("SELECT count(*) FROM tb_tarefas");
  // The folder kind refuses an empty folder before anything is written.
  EXPECT_EQ(inserir(tarefa(10004, "Sem pasta")), (nlohmann::ordered_json{{"validacao", "Informe a pasta."}}));
  // A company code that is not a number: the row and its companies are rolled back.
  const auto r = inserir(tarefa(10001, "Empresa ruim", "G", {"1", "x"}));
  EXPECT_TRUE(r.contains("validacao"));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_tarefas"), antes);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_cod_empresas"), 0);
  // A missing kind is an error of the call itself.
  auto semTipo = tarefa(10001, "x");
  semTipo.erase("tipoTarefa");
  // Without a kind no controller can be chosen to validate the task, so this throws instead of
  // answering.
  EXPECT_THROW(TPersisteTarefaDireruzi().inserirTarefa(semTipo), plat::Exception);
}

TEST_F(TPersisteTarefaDb, AKindWithoutFieldsKeepsItsColumnNullAndUpdatesLeaveItAlone) {
  inserir(tarefa(10001, "Sped"));
  const int id = idTarefa("Sped");
  EXPECT_TRUE(sql("SELECT campos FROM tb_tarefas WHERE id_tarefa = $1", {id})[0][0].isNull());
  // The column is filled and the changed mark cleared directly, so the update has to show two
  // things: it leaves the fields of a kind without fields alone, and it sets the mark again.
  sql("UPDATE tb_tarefas SET campos = 'abc'::bytea, alterada = false WHERE id_tarefa = $1 RETURNING 1", {id});
  EXPECT_EQ(*TPersisteTarefaDireruzi().alterarTarefa(tarefa(10001, "Sped 2", "outro", {"5"}, {}, id)),
            (nlohmann::ordered_json{{"alterarTarefa", nullptr}}));
  const auto r = sql("SELECT * FROM tb_tarefas WHERE id_tarefa = $1", {id});
  EXPECT_EQ(r[0]["campos"].asBytes(), "abc");
  EXPECT_EQ(r[0]["descricao"].asString(), "Sped 2");
  EXPECT_EQ(r[0]["base"].asString(), "OUTRO");
  EXPECT_TRUE(r[0]["alterada"].asBool());
  // The update replaces the companies: the new list's only code, 5, is what remains.
  EXPECT_EQ(inteiro("SELECT cod_empresa FROM tb_cod_empresas WHERE id_tarefa = $1", {id}), 5);
}

TEST_F(TPersisteTarefaDb, UpdatingAMissingTaskSaysSo) {
  EXPECT_EQ(*TPersisteTarefaDireruzi().alterarTarefa(tarefa(10001, "x", "G", {}, {}, 987654)),
            (nlohmann::ordered_json{{"validacao", "Tarefa não encontrada."}}));
  // An update of an unknown id must not turn into an insert.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_tarefas WHERE descricao = 'x'"), 0);
}

TEST_F(TPersisteTarefaDb, ContinuousKindsShareOneContinuousSchedule) {
  const int antes = agendamentosContinuos();
  inserir(tarefa(10013, "Sincronização"));
  inserir(tarefa(10007, "eSocial"));
  // The first insert creates the schedule and the second finds it, so two tasks add only one.
  EXPECT_EQ(agendamentosContinuos(), antes + 1);
  // Newest first, so row 0 is the schedule created by this test even if others were there before.
  const auto a = sql("SELECT * FROM tb_agendamentos WHERE tipo_agendamento = 10004 ORDER BY id_agendamento DESC");
  EXPECT_EQ(a[0]["descricao"].asString(), "Agendamento Interno - Contínuo");
  EXPECT_EQ(a[0]["tipo_periodicidade"].asInt(), 10005);
  const int continuo = a[0]["id_agendamento"].asInt();
  EXPECT_EQ(vinculos(continuo), (std::vector<int>{idTarefa("Sincronização"), idTarefa("eSocial")}));
  // Both inserts signal, including the synchronisation, whose later update does not.
  EXPECT_EQ(sinais_.tarefaAlterada_, 2);

  // Updating the synchronisation does not signal the send cycle; eSocial does.
  const int sinc = idTarefa("Sincronização");
  TPersisteTarefaDireruzi().alterarTarefa(tarefa(10013, "Sincronização", "G", {}, {}, sinc));
  EXPECT_EQ(sinais_.tarefaAlterada_, 2);
  TPersisteTarefaDireruzi().alterarTarefa(tarefa(10007, "eSocial", "G", {}, {}, idTarefa("eSocial")));
  EXPECT_EQ(sinais_.tarefaAlterada_, 3);
  EXPECT_EQ(vinculos(continuo).size(), 2u);  // updates never touch the links

  // Deleting eSocial by JSON leaves the schedule (the synchronisation is still linked).
  TPersisteTarefaDireruzi().excluirTarefa(tarefa(10007, "eSocial", "G", {}, {}, idTarefa("eSocial")));
  EXPECT_EQ(vinculos(continuo), std::vector<int>{sinc});
  // Deleting the synchronisation by JSON leaves the empty schedule; by id it goes.
  TPersisteTarefaDireruzi().excluirTarefa(tarefa(10013, "Sincronização", "G", {}, {}, sinc));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {continuo}), 1);
  inserir(tarefa(10013, "Sincronização 2"));
  const int continuo2 = TPersisteAgenda().getIdAgendamentoContinuo();
  // A schedule without tasks is not found as the current continuous one, so the new task gets
  // another.
  EXPECT_NE(continuo2, continuo);  // the empty one is not reused
  TPersisteTarefaDireruzi().excluirTarefaPorId(idTarefa("Sincronização 2"));
  // Deleting by id clears away both: the schedule just emptied and the one left empty earlier.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE id_agendamento IN ($1, $2)", {continuo, continuo2}), 0);
}

TEST_F(TPersisteTarefaDb, FgtsTasksGetTheirInternalSchedule) {
  inserir(tarefa(10022, "Guia 1"));
  inserir(tarefa(10022, "Guia 2"));
  // Type 10003 is this kind's internal schedule, daily at 21:00, and both tasks share one row.
  const auto a = sql("SELECT * FROM tb_agendamentos WHERE tipo_agendamento = 10003");
  ASSERT_EQ(a.size(), 1);
  EXPECT_EQ(a[0]["descricao"].asString(), "Agendamento Interno - Download FGTS-Digital");
  EXPECT_EQ(a[0]["hora"].asString(), "21:00:00");
  EXPECT_EQ(a[0]["tipo_periodicidade"].asInt(), 10001);
  const int fgts = a[0]["id_agendamento"].asInt();
  EXPECT_EQ(vinculos(fgts), (std::vector<int>{idTarefa("Guia 1"), idTarefa("Guia 2")}));
  // These tasks are not continuous, so storing them sends no signal.
  EXPECT_EQ(sinais_.tarefaAlterada_, 0);

  TPersisteTarefaDireruzi().excluirTarefa(tarefa(10022, "Guia 1", "G", {}, {}, idTarefa("Guia 1")));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {fgts}), 1);
  TPersisteTarefaDireruzi().excluirTarefa(tarefa(10022, "Guia 2", "G", {}, {}, idTarefa("Guia 2")));
  // Unlike the continuous schedule, this one goes with its last task even when the delete comes by
  // JSON.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_agendamentos WHERE id_agendamento = $1", {fgts}), 0);
}

TEST_F(TPersisteTarefaDb, ListsForTheClient) {
  inserir(tarefa(10004, "Backup 1", "G", {}, {"C:\\"}));
  inserir(tarefa(10004, "Backup 2", "G", {}, {"D:\\"}));
  inserir(tarefa(10007, "eSocial"));
  TPersisteTarefaDireruzi persiste;
  // Starts as false so that a missing entry for the kind fails too. The totals are a list of
  // one-key objects, with both the kind and the count as text.
  bool temBackup4 = false;
  const auto totais = *persiste.getTotalDeTarefasPorTipo();
  for (const auto& par : totais)
    if (par.contains("10004")) temBackup4 = par["10004"] == "2";
  EXPECT_TRUE(temBackup4);
  const auto cadastro = *persiste.getCadastroTipoTarefas();
  EXPECT_EQ(cadastro["10001"], "Geração SPED ICMS/IPI");
  // The expected size comes from the table itself, so kinds added to the catalogue later do not
  // break the test.
  EXPECT_EQ(cadastro.size(), static_cast<std::size_t>(inteiro("SELECT count(*) FROM tb_cadastro_tarefas")));
  const auto naoContinuas = *persiste.getTarefasNaoContinuas();
  for (const auto& t : naoContinuas) {
    EXPECT_NE(t["tipoTarefa"], 10007);
    EXPECT_NE(t["tipoTarefa"], 10005);  // the built-in update task
  }
  EXPECT_TRUE(persiste.getTarefasPorTipo(10015)->empty());
  // An eSocial task is stored already, so this also shows that another continuous kind does not
  // count as the synchronisation.
  EXPECT_FALSE(persiste.verificarTarefaSincronizacaoJaExiste());
  inserir(tarefa(10013, "Sinc"));
  EXPECT_TRUE(persiste.verificarTarefaSincronizacaoJaExiste());
}

TEST_F(TPersisteTarefaDb, ANewTaskOfAKindHasItsSystemAndEmptyFields) {
  auto t = TPersisteTarefaDireruzi().inicializarNovaTarefaPorTipo(10004);
  // The task comes from the subclass's creators, so kind 10004 already has its folder field, with
  // no value in it.
  EXPECT_EQ(typeid(*t), typeid(TarefaComPasta));
  EXPECT_EQ(t->getTipoTarefa(), 10004);
  EXPECT_EQ(t->getSistema().getId(), 10008);
  EXPECT_EQ(t->getSistema().getSigla(), "BKP");  // the model keeps acronyms in upper case
  EXPECT_TRUE(t->getCampoFormularioPorNome("PASTA").getValores().empty());
  // The base class makes the plain controller for every kind.
  EXPECT_EQ(typeid(*TPersisteTarefa().inicializarNovaTarefaPorTipo(10004)), typeid(TTarefaController));
  auto desconhecida = TPersisteTarefaDireruzi().inicializarNovaTarefaPorTipo(10999);
  // A kind absent from the catalogue still gives a task, with an empty system instead of a null or
  // an error.
  EXPECT_EQ(desconhecida->getSistema().getId(), 0);
  EXPECT_EQ(desconhecida->getSistema().getSigla(), "");
}

TEST_F(TPersisteTarefaDb, FgtsCompaniesKeepOneRowPerCompanyAndGroup) {
  TPersisteTarefaDireruzi persiste;
  persiste.atualizarEmpresasProcessarFgtsDigital(15, "INICIAL\r\n", true);
  // The first call's group ends in a line break and this one's does not. Both must reach the same
  // row after trimming, and the later permission replaces the earlier one.
  persiste.atualizarEmpresasProcessarFgtsDigital(15, "INICIAL", false);
  const auto r = sql("SELECT grupo, pode_executar FROM tb_empresas_processar_fgts_digital WHERE cod_empresa = 15");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0]["grupo"].asString(), "INICIAL");
  EXPECT_FALSE(r[0]["pode_executar"].asBool());
  EXPECT_TRUE(persiste.existeEmpresaProcessarFgtsDigital(15, "INICIAL"));
  // Company and group together identify a row, so the same company under another group is not
  // found.
  EXPECT_FALSE(persiste.existeEmpresaProcessarFgtsDigital(15, "OUTRO"));
}

TEST_F(TPersisteTarefaDb, PickersBrowseTheSystemsFolder) {
  const vorn_test::TempDir tmp("pastas");
  const auto raiz = tmp.path();
  std::filesystem::create_directories(raiz / "QWSFTW" / "EFQW");
  std::filesystem::create_directories(raiz / "Outra");
  plat::PathMapper m;
  m.mapDrive('C', raiz);
  // The mapping is global to the process, so C leads to the temporary folder for the calls below.
  plat::PathMapper::setGlobal(m);
  // The configured folder ends in a backslash while the request below leaves it out; both must
  // count as the same folder.
  sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'C:\\QWSFTW\\' RETURNING 1");
  TPersisteTarefaDireruzi persiste;
  EXPECT_EQ((*persiste.getPastas("C:\\QWSFTW"))["pastas"].back()["nome"], "\\EFQW");
  // This folder exists on the mapped drive, so the refusal comes from its lying outside the
  // systems folder and not from its absence.
  EXPECT_THROW(persiste.getPastas("C:\\Outra"), plat::Exception);
  // An existing folder without files answers an empty list, not null and not an error.
  EXPECT_EQ((*persiste.getArquivos(
                {{"caminho", "C:\\QWSFTW\\EFQW"}, {"filtro", nlohmann::ordered_json::array()}}))["arquivos"],
            nlohmann::ordered_json::array());
  // Puts back an empty mapping, or later tests in the same process would resolve C to a folder
  // that is gone.
  plat::PathMapper::setGlobal(plat::PathMapper());
}
