// The eSocial send task over a payroll work group C:\SIS\DPQW\G\ with start
// records, company registry records and certificates of the test's own,
// against the scripted peer of the channel.
#include "server/tasks/government/TTarefaWSEsocial.h"

#include <gtest/gtest.h>

#include "platform/testing/HelperProcess.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/cadastro/TabelasCadastroEmpresas.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/tasks/government/tests/TarefasEnvioTeste.h"
#include "server/webservice/SubsistemaWebService.h"

namespace {

using canalws::Campos;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The inscription that certificado() puts in the store and transmissor() writes into INFESOC. A
// send needs both sides, so a test that leaves one out gets the certificate message instead of a
// command.
const std::string kCnpj = "11222333000181";

// Fixture for the eSocial walk. The tests write INIESOC and INFESOC records into the local copy of
// C:\SIS\DPQW\G, run tarefa() and read what reached the peer through empresasEnviadas() and the
// messages.
class TarefaEsocialDb : public canalws::TarefasEnvioTeste {
 protected:
  // The peer answers from the start, so a test that sends needs no script of its own. Tests about
  // interruptions replace roteiro_ afterwards.
  TarefaEsocialDb() {
    sistema("DPQW");
    fs::create_directories(local("SIS/DPQW/G"));
    instalarPrograma();
    responderSempre();
  }

  // A new task for each run, on the same channel and folders, so what one run leaves for the next
  // lies on disk, in the database or in agenda_.
  std::unique_ptr<TTarefaWSEsocial> tarefa() {
    auto t = configurar(std::make_unique<TTarefaWSEsocial>(canal_.path(), programa_));
    t->setDescricao("Envio eSocial");
    t->getSistema().setSigla("DPQW");
    t->setBase("G");
    t->setPastaCertificados(certificados());
    return t;
  }
  // INIESOC records of an environment folder ("ESOCIAL", "ESOCIAL-PRE_FICTICIOS").
  void inicializacao(const std::string& ambiente, const std::vector<Campos>& registros) {
    TDMESocial dm;
    gravar(dm.TBInieSoc, local("SIS/DPQW/G/" + ambiente), registros);
  }
  // The company's INFESOC with the transmitter's inscription.
  void transmissor(const std::string& pastaEmpresa, const std::string& cnpj) {
    QWTable t("TBInfeSoc");
    definirTBInfeSoc(t);
    gravar(t, local("SIS/DPQW/G/" + pastaEmpresa), {{{"Data", 20240101}, {"InscricaoTransmissor", cnpj}}});
  }
  // Status and Envio are each written twice, to the field and to its IDX twin, so that a lookup
  // through either one finds the same value. The defaults describe a pending company.
  static Campos empresa(int codigo, int status = 1, int envio = 1, int eventos = 0) {
    return {{"Empresa", codigo}, {"Status", status},  {"StatusIDX", status},
            {"Envio", envio},    {"EnvioIDX", envio}, {"EventosIniciais", eventos}};
  }

  // Shares the clock with the channel, so time spent waiting in a send also moves the send cycle
  // on.
  TDMAgendamento agenda_{relogio_};
};

// The first run has only the ESOCIAL folder and must pass over the absent restricted one without a
// message. The second adds company 5 in the restricted folder, and the order 5, 6 shows which
// folder is walked first.
TEST_F(TarefaEsocialDb, TheRestrictedEnvironmentIsWalkedFirstAndAMissingOneIsSkipped) {
  certificado(kCnpj);
  for (const char* e : {"5", "6"}) transmissor(e, kCnpj);
  inicializacao("ESOCIAL", {empresa(6)});
  tarefa()->Executar();
  EXPECT_EQ(empresasEnviadas(), std::vector<std::string>{"6"});

  // The script of responderSempre() keeps its own count of answers, so it is installed anew when
  // the list of commands is emptied.
  recebidos_.clear();
  responderSempre();
  inicializacao("ESOCIAL-PRE_FICTICIOS", {empresa(5)});
  tarefa()->Executar();
  EXPECT_EQ(empresasEnviadas(), (std::vector<std::string>{"5", "6"}));
  EXPECT_TRUE(mensagens().empty());
}

// Two records of the same company are not merged: each gives one command. The last three lines
// follow the record, so Status 4, Envio 3 and EventosIniciais 2 are expected as 2, 3 and 2, while
// Status 1 gives 1.
TEST_F(TarefaEsocialDb, EachStartRecordGivesItsOwnCommandLines) {
  certificado(kCnpj);
  transmissor("5", kCnpj);
  inicializacao("ESOCIAL", {empresa(5, 1, 1, 0), empresa(5, 4, 3, 2)});
  tarefa()->Executar();
  ASSERT_EQ(empresasEnviadas(), (std::vector<std::string>{"5", "5"}));
  EXPECT_EQ(recebidos_[0], "DPQW\r\n12\r\n34\r\n56\r\n5\r\n1\r\n1\r\n0\r\n");
  EXPECT_EQ(recebidos_[1], "DPQW\r\n12\r\n34\r\n56\r\n5\r\n2\r\n3\r\n2\r\n");
}

TEST_F(TarefaEsocialDb, APendingCompanyIsRegisteredAndItsLogChangeStartsACycleInMixedCaseFolders) {
  // The first check of a new control answers true by itself. It is used up here and the cycle
  // closed, so that a later true can only come from the changed log.
  ASSERT_TRUE(agenda_.deveIniciarEnviosWS());
  agenda_.setFinalEnviosWS(false);
  fs::create_directories(local("SIS/DPQW/G/5/Esocial"));
  const fs::path log = local("SIS/DPQW/G/5/Esocial/ESOCLOG.QD");
  std::ofstream(log) << "x";
  // Company 5 is not pending (Status 0): registered, not sent.
  inicializacao("ESOCIAL", {empresa(5, 0)});
  tarefa()->Executar();
  EXPECT_TRUE(empresasEnviadas().empty());
  EXPECT_FALSE(agenda_.deveIniciarEnviosWS());
  // The time is moved by a whole hour because a rewrite within the resolution of the file system's
  // times could go unseen.
  fs::last_write_time(log, fs::last_write_time(log) + 1h);
  EXPECT_TRUE(agenda_.deveIniciarEnviosWS());
}

// Both ways to lack a certificate end in the same message, one for each company. For company 6
// there is no inscription to show, so the place of the CNPJ stays empty and two spaces remain
// before the folder.
TEST_F(TarefaEsocialDb, ACompanyWithoutAValidCertificateGetsTheMessageAndNoCommand) {
  transmissor("5", kCnpj);                             // no certificate of it in the store
  inicializacao("ESOCIAL", {empresa(5), empresa(6)});  // 6 has no INFESOC record
  tarefa()->Executar();
  EXPECT_TRUE(empresasEnviadas().empty());
  const auto m = mensagens();
  ASSERT_EQ(m.size(), 2u);
  const std::string inicio = "N\u00e3o foi encontrado um certificado dentro da validade para o CNPJ fornecido: ";
  const std::vector<std::string> fins = {inicio + kCnpj + " Diret\u00f3rio: C:\\SIS\\DPQW\\G\\5\\",
                                         inicio + " Diret\u00f3rio: C:\\SIS\\DPQW\\G\\6\\"};
  for (std::size_t i = 0; i < fins.size(); ++i) {
    // Only the ending is compared. The length is asserted first because the unsigned subtraction
    // below would wrap on a shorter message and substr would throw.
    ASSERT_GE(m[i].size(), fins[i].size());
    EXPECT_EQ(m[i].substr(m[i].size() - fins[i].size()), fins[i]);
  }
}

// Company 6 has a certificate and a transmitter and would be sent if the walk reached production.
// Its absence from the commands shows that the interruption ends both environments and not just
// the restricted one.
TEST_F(TarefaEsocialDb, AnInterruptionDuringARestrictedSendEndsTheWalkBeforeProduction) {
  certificado(kCnpj);
  for (const char* e : {"5", "6"}) transmissor(e, kCnpj);
  inicializacao("ESOCIAL-PRE_FICTICIOS", {empresa(5), empresa(7)});
  inicializacao("ESOCIAL", {empresa(6)});
  // An early cycle asked to stop at 15 minutes; the check at 16 raises the flag.
  agenda_.setFinalEnviosWS(false);
  agenda_.setTarefaAlterada();
  ASSERT_TRUE(agenda_.deveIniciarEnviosWS());
  roteiro_ = canalws::batimentos(std::nullopt);
  // The call runs when the test clock passes the 16th minute, which happens while the task waits
  // for company 5's answer. The flag therefore rises in the middle of a send.
  relogio_.em(relogio_.decorrido + 16min, [&] { agenda_.deveIniciarEnviosWS(); });
  tarefa()->Executar();
  EXPECT_EQ(empresasEnviadas(), std::vector<std::string>{"5"});
  EXPECT_EQ(logsComecando(10002, "TTarefaWSEsocial::processarGrupo - interrupcao ou abort WS; saindo do restante"), 1);
}

// Company 5 is pending but closed, company 6 is open but not pending. Without the skip, 5 would
// leave a certificate message, since the store is empty here, and its log would be watched.
TEST_F(TarefaEsocialDb, AClosedCompanyIsSkippedBeforeItIsRegistered) {
  cadastro(2, "DPQW", 28, {{{"Codigo", 5}, {"DataBaixa", "01012020"}}, {{"Codigo", 6}}});
  ASSERT_TRUE(agenda_.deveIniciarEnviosWS());
  agenda_.setFinalEnviosWS(false);
  for (const char* c : {"5", "6"}) {
    fs::create_directories(local(std::string("SIS/DPQW/G/") + c + "/ESOCIAL"));
    std::ofstream(local(std::string("SIS/DPQW/G/") + c + "/ESOCIAL/ESOCLOG.QD")) << "x";
  }
  inicializacao("ESOCIAL", {empresa(5), empresa(6, 0)});
  sql("DELETE FROM tb_mensagens");  // the registry's own
  tarefa()->Executar();
  EXPECT_TRUE(empresasEnviadas().empty());
  EXPECT_TRUE(mensagens().empty());  // 5 never reached the certificate test
  const fs::path log5 = local("SIS/DPQW/G/5/ESOCIAL/ESOCLOG.QD");
  fs::last_write_time(log5, fs::last_write_time(log5) + 1h);
  // Log 5 is touched and checked before log 6. In the other order the true caused by 6 would hide
  // whether 5 had been registered.
  EXPECT_FALSE(agenda_.deveIniciarEnviosWS());
  const fs::path log6 = local("SIS/DPQW/G/6/ESOCIAL/ESOCLOG.QD");
  fs::last_write_time(log6, fs::last_write_time(log6) + 1h);
  EXPECT_TRUE(agenda_.deveIniciarEnviosWS());
}

TEST_F(TarefaEsocialDb, ACompanyWhoseControlFileAnotherProcessHoldsGetsNoCommand) {
  certificado(kCnpj);
  for (const char* e : {"5", "6"}) transmissor(e, kCnpj);
  inicializacao("ESOCIAL", {empresa(5), empresa(6)});
  TGanchosSubsistemas ganchos;
  // The hooks of the web service subsystem are installed for this test alone, and the walk has to
  // go through them to notice the held control file.
  criarSubsistemaWebService()->preencherGanchos(ganchos);
  instalarGanchosSubsistemas(ganchos);
  const fs::path controle = local("SIS/DPQW/G/5/ControleEsocial.qd");
  std::ofstream(controle) << "";
  // The file is held by a real second process, since a handle opened by the test itself would
  // belong to the same process as the task.
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  ASSERT_EQ(outro.send("open " + controle.string() + " rw all"), "ok");
  tarefa()->Executar();
  instalarGanchosSubsistemas({});
  EXPECT_EQ(empresasEnviadas(), std::vector<std::string>{"6"});
}

// The first run finds no environment folder at all and still ends normally with 10004.
// statusExecucao() sets the row back after reading, so the 10005 must come from the second run.
TEST_F(TarefaEsocialDb, TheRunsRowEndsAfterTheWalkOrItsError) {
  linhaExecucao();
  tarefa()->Executar();
  EXPECT_EQ(statusExecucao(), 10004);
  fs::create_directories(local("SIS/DPQW/G/ESOCIAL"));
  std::ofstream(local("SIS/DPQW/G/ESOCIAL/INIESOC.QD"), std::ios::binary) << "12345";  // not a whole record
  tarefa()->Executar();
  EXPECT_EQ(statusExecucao(), 10005);
  const auto m = mensagens();
  ASSERT_EQ(m.size(), 1u);
  // rfind with position 0 can match only at the very beginning, so this tests the prefix. The rest
  // of the text depends on the engine's error.
  EXPECT_EQ(m[0].rfind("TTarefaWSEsocial::processarGrupo: ", 0), 0u) << m[0];
}

}  // namespace
