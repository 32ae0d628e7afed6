// The EFD-Reinf send task over a fiscal-books work group C:\SIS\EFQW\G\ with
// company, CONREINF and LOGREINF records and certificates of the test's own,
// against the scripted peer of the channel and the real send-cycle control
// on a clock whose minutes pass at once.
#include "server/tasks/government/TTarefaWSReinf.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/tasks/government/TDMReinf.h"
#include "server/tasks/government/tests/TarefasEnvioTeste.h"

namespace {

using canalws::Campos;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Written as InscricaoCertificado by contribuinte() and as the certificate's CNPJ by
// certificado(), and the two must agree for a send.
const std::string kCnpj = "11222333000181";

// Fixture for the Reinf walk. empresas() fills the group's company table, contribuinte() makes a
// company sendable, and cicloInterrompidoAos16Minutos() makes the next send end by interruption.
// The tests then read the notices, which carry the company code and the count.
class TarefaReinfDb : public canalws::TarefasEnvioTeste {
 protected:
  TarefaReinfDb() {
    // The record of interruptions belongs to the class and outlives each task object. It is
    // forgotten before and after every test, or a block left by one test would make another skip
    // its companies.
    TTarefaWSReinf::esquecerInterrupcoes();
    sistema("EFQW");
    instalarPrograma();
    responderSempre();
  }
  ~TarefaReinfDb() override { TTarefaWSReinf::esquecerInterrupcoes(); }

  std::unique_ptr<TTarefaWSReinf> tarefa(const std::string& base = "G") {
    auto t = configurar(std::make_unique<TTarefaWSReinf>(canal_.path(), programa_));
    t->setDescricao("Envio Reinf");
    t->getSistema().setSigla("DPQW");  // the task's system does not matter
    t->setBase(base);
    t->setPastaCertificados(certificados());
    return t;
  }
  // The fields that decide whether a company is listed. Matriz 0 marks a head office, a nonzero
  // inicio one that took part, and ambiente 1 production.
  struct Empresa {
    int codigo, matriz, inicio, ambiente;
  };
  void empresas(const std::vector<Empresa>& lista) {
    TTabelasCadastroEmpresas tabelas;
    std::vector<Campos> registros;
    for (const auto& e : lista)
      registros.push_back(
          {{"Codigo", e.codigo}, {"CodigoMatriz", e.matriz}, {"InicioReinf", e.inicio}, {"AmbienteReinf", e.ambiente}});
    gravar(tabelas.TBEmpresasEFQW, local("SIS/EFQW/G"), registros);
  }
  // A company ready to send: its contributor record with the certificate's
  // inscription and an event log with these statuses.
  void contribuinte(int codigo, const std::vector<int>& status) {
    const std::string pasta = "SIS/EFQW/G/" + std::to_string(codigo);
    TTabelasCadastroEmpresas tabelas;
    // One contributor record is enough for the company to pass the CONREINF test. Without it the
    // walk stops at that company with the notice that the file is absent.
    gravar(tabelas.TBContribuinteReinf, local(pasta),
           {{{"Empresa", codigo}, {"InicioValidade", 202401}, {"InscricaoCertificado", kCnpj}}});
    TDMReinf dm;
    std::vector<Campos> eventos;
    // Field and IDX twin get the same value, so a search by index and a scan of the records agree
    // on each event's status.
    for (int s : status) eventos.push_back({{"Status", s}, {"StatusIDX", s}});
    gravar(dm.TBLogReinf, local(pasta), eventos);
  }
  // A new send-cycle control whose early cycle is asked to stop at 15
  // minutes; its check at 16 minutes raises the interruption flag.
  void cicloInterrompidoAos16Minutos() {
    // The old control goes away with its flag, so an interruption from an earlier run can't stop
    // the next one before its first send.
    agenda_.reset();
    agenda_.emplace(relogio_);
    agenda_->setFinalEnviosWS(false);
    agenda_->setTarefaAlterada();
    ASSERT_TRUE(agenda_->deveIniciarEnviosWS());
    // The lambda reaches the control through this when it fires, not through a copy, so it acts on
    // whichever control is then in agenda_.
    relogio_.em(relogio_.decorrido + 16min, [this] { agenda_->deveIniciarEnviosWS(); });
    roteiro_ = canalws::batimentos(std::nullopt);
  }
  int avisosComecando(const std::string& inicio) { return logsComecando(10002, inicio); }

  // Optional so that a test can replace the control in mid-course. The clock is a base class
  // member and so exists before it and outlives it.
  std::optional<TDMAgendamento> agenda_{std::in_place, relogio_};
};

// Of the five companies, 2 has a head office, 3 is in environment 2 and 4 has inicio 0, so all
// three drop out. 7 and 1 remain and are numbered 1/2 and 2/2 by code, though 7 was written first.
TEST_F(TarefaReinfDb, OnlyHeadOfficesInProductionThatTookPartAreListedInCodeOrder) {
  empresas({{7, 0, 1, 1}, {2, 1, 1, 1}, {3, 0, 1, 2}, {4, 0, 0, 1}, {1, 0, 2, 1}});
  tarefa()->Executar();
  const auto avisos = logs(10002);
  std::vector<std::string> listadas;
  for (const auto& a : avisos)
    if (a.rfind("REINF base G: seguinte empresa codEmp=", 0) == 0) listadas.push_back(a);
  EXPECT_EQ(listadas, (std::vector<std::string>{"REINF base G: seguinte empresa codEmp=1 (1/2).",
                                                "REINF base G: seguinte empresa codEmp=7 (2/2)."}));
  // Neither listed company has a contributor record, so both are turned away after the listing and
  // nothing is sent.
  EXPECT_EQ(logsComecando(10999, "TTarefaWSReinf::processarEmpresa - CONREINF.QD ausente: codEmp="), 2);
  EXPECT_TRUE(empresasEnviadas().empty());
}

// Statuses 0 and 7 count as pending, 2 as an error and 3 as neither. Company 1 also holds a 2 but
// is reported as having nothing pending, so that test comes before the error scan.
TEST_F(TarefaReinfDb, CompaniesWithoutPendingEventsOrWithAnEventInErrorAreNotSent) {
  certificado(kCnpj);
  empresas({{1, 0, 1, 1}, {5, 0, 1, 1}, {6, 0, 1, 1}});
  contribuinte(1, {2, 3});
  contribuinte(5, {0, 2});
  contribuinte(6, {3, 7});
  tarefa()->Executar();
  EXPECT_EQ(logsComecando(10999, "TTarefaWSReinf::processarEmpresa - sem evento pendente: codEmp=1"), 1);
  EXPECT_EQ(logsComecando(10999, "TTarefaWSReinf::processarEmpresa - evento com status erro: codEmp=5"), 1);
  EXPECT_EQ(empresasEnviadas(), std::vector<std::string>{"6"});
  ASSERT_FALSE(recebidos_.empty());
  EXPECT_EQ(recebidos_[0], "DPQW\r\n12\r\n34\r\n56\r\n6\r\n1\r\n0\r\n0\r\n");
  EXPECT_TRUE(mensagens().empty());
}

// The only error is in the third and last record, so a scan that stops one record short would
// answer false.
TEST_F(TarefaReinfDb, TheErrorScanSeesTheLastRecordAndSkipsDeletedOnes) {
  empresas({{1, 0, 1, 1}});
  contribuinte(1, {0, 3, 2});
  auto t = tarefa();
  EXPECT_TRUE(t->possuiEventoComErro("C:\\SIS\\EFQW\\G\\", 1));
  // The record with Status 2 marked deleted.
  const fs::path dados = local("SIS/EFQW/G/1/LOGREINF.QD");
  std::fstream f(dados, std::ios::binary | std::ios::in | std::ios::out);
  // Records are 703 bytes long, so the third begins at 1406. The deletion mark is its second byte,
  // at offset 1407.
  f.seekp(2 * 703 + 1);
  f.put(1);
  // Closing writes the buffered byte to disk. The scan below opens the file on its own and would
  // otherwise still see the old mark.
  f.close();
  EXPECT_FALSE(t->possuiEventoComErro("C:\\SIS\\EFQW\\G\\", 1));
}

// A group name with path parts gets the same message as a group that doesn't exist, although a
// company is ready in G. No listing notice may appear either.
TEST_F(TarefaReinfDb, AGroupThatIsNoPlainNameListsNothing) {
  empresas({{1, 0, 1, 1}});
  tarefa("..\\G")->Executar();
  EXPECT_EQ(mensagens(),
            std::vector<std::string>{"N\u00e3o foi poss\u00edvel encontrar o Grupo de trabalho do EFQW: '..\\G'"});
  EXPECT_EQ(avisosComecando("REINF base"), 0);
}

// The times matter here. Sends start at minutes 0, 21 and 61 and each is cut 16 minutes later, at
// 16, 37 and 77. The guard is tried at minute 20, four minutes after the first cut.
TEST_F(TarefaReinfDb, InterruptionsBlockTheCompanyGuardTheGroupAndAreCounted) {
  certificado(kCnpj);
  empresas({{1, 0, 1, 1}, {5, 0, 1, 1}, {6, 0, 1, 1}});
  for (int c : {1, 5, 6}) contribuinte(c, {0});

  // The first send is interrupted: company 1 is blocked.
  cicloInterrompidoAos16Minutos();
  tarefa()->Executar();
  EXPECT_EQ(empresasEnviadas(), std::vector<std::string>{"1"});
  EXPECT_EQ(avisosComecando("TTarefaWSReinf::processarEmpresa - executarWS finalizou com sinal de interrupcao/timeout "
                            "para codEmp=1. Duracao aprox: 16 min. Interrupcoes sequenciais da base G: 1."),
            1);

  // Within 5 minutes the group is not walked again.
  recebidos_.clear();
  relogio_.sleep(4min);
  // With a fresh control no flag is raised, so only the remembered interruption can hold this run
  // back.
  agenda_.reset();
  agenda_.emplace(relogio_);
  linhaExecucao();
  tarefa()->Executar();
  // A run held back by the guard is a normal end, not an error.
  EXPECT_EQ(statusExecucao(), 10004);
  EXPECT_EQ(avisosComecando("TTarefaWSReinf::Executar - guarda anti-reentrada ativada para a base G. Ultima "
                            "interrupcao recente do ciclo; novo inicio adiado para evitar repeticao em sequencia "
                            "curta."),
            1);
  EXPECT_TRUE(empresasEnviadas().empty());

  // 21 minutes after the first: company 1 still blocked, company 5 is sent
  // and interrupted: the second in a row.
  relogio_.sleep(1min);
  cicloInterrompidoAos16Minutos();
  tarefa()->Executar();
  EXPECT_EQ(avisosComecando("TTarefaWSReinf::processarEmpresa - codEmp=1 em bloqueio temporario apos "
                            "timeout/interrupcao recente. Pulando empresa neste ciclo."),
            1);
  // Company 6 is pending too but isn't reached, because the interruption of 5 ends the walk.
  EXPECT_EQ(empresasEnviadas(), std::vector<std::string>{"5"});
  EXPECT_EQ(avisosComecando("TTarefaWSReinf::processarEmpresa - executarWS finalizou com sinal de interrupcao/timeout "
                            "para codEmp=5. Duracao aprox: 16 min. Interrupcoes sequenciais da base G: 2."),
            1);

  // 40 minutes after that one the count starts again; the block of company 5
  // (the last interrupted) holds, company 1's is replaced.
  recebidos_.clear();
  // The run starts at minute 61, 24 minutes after the cut of company 5, and is itself cut at 77.
  // That is 40 minutes after the previous cut, too far apart to count as in a row.
  relogio_.sleep(24min);
  cicloInterrompidoAos16Minutos();
  tarefa()->Executar();
  EXPECT_EQ(empresasEnviadas(), std::vector<std::string>{"1"});
  // Two, because the logs are never emptied in this test and the first send left exactly the same
  // text.
  EXPECT_EQ(avisosComecando("TTarefaWSReinf::processarEmpresa - executarWS finalizou com sinal de interrupcao/timeout "
                            "para codEmp=1. Duracao aprox: 16 min. Interrupcoes sequenciais da base G: 1."),
            2);
}

// Company 6 has only a status 3 event and is never sent, so after company 5 fails nothing else in
// the walk can change the group's count.
TEST_F(TarefaReinfDb, ASendThatFailsWithoutAFlagClearsTheGroupsInterruptions) {
  certificado(kCnpj);
  empresas({{1, 0, 1, 1}, {5, 0, 1, 1}, {6, 0, 1, 1}});
  contribuinte(1, {0});
  contribuinte(5, {0});
  contribuinte(6, {3});
  cicloInterrompidoAos16Minutos();
  tarefa()->Executar();
  ASSERT_EQ(empresasEnviadas(), std::vector<std::string>{"1"});

  // After the guard: company 5's send fails in the bridge (the peer never
  // answers), with no flag of the cycle.
  relogio_.sleep(5min);
  agenda_.reset();
  agenda_.emplace(relogio_);
  // Set after the new control, with no scheduled check, so the failure comes from the silence of
  // the peer and not from the cycle.
  roteiro_ = nullptr;
  tarefa()->Executar();
  ASSERT_EQ(mensagens().size(), 1u);  // the bridge's own report

  // Less than 30 minutes after the first interruption, the next one counts
  // as the first again.
  cicloInterrompidoAos16Minutos();
  tarefa()->Executar();
  // The company is 5 and not 1, which shows that the failed send clears the count of the group
  // while the block on company 1 stays. A count that had survived would read 2 here.
  EXPECT_EQ(avisosComecando("TTarefaWSReinf::processarEmpresa - executarWS finalizou com sinal de interrupcao/timeout "
                            "para codEmp=5. Duracao aprox: 16 min. Interrupcoes sequenciais da base G: 1."),
            1);
}

// Neither company has a contributor record, yet 3 is reported as closed and only 4 as lacking
// CONREINF, so the closing date is looked at first. Company 4 is registered all the same, before
// its walk ends.
TEST_F(TarefaReinfDb, AClosedCompanyIsNotRegistered) {
  cadastro(3, "EFQW", 60,
           {{{"Codigo", 3}, {"CodigoMatriz", 0}, {"InicioReinf", 1}, {"AmbienteReinf", 1}, {"DataBaixa", "01012020"}},
            {{"Codigo", 4}, {"CodigoMatriz", 0}, {"InicioReinf", 1}, {"AmbienteReinf", 1}}});
  ASSERT_TRUE(agenda_->deveIniciarEnviosWS());
  agenda_->setFinalEnviosWS(false);
  for (const char* c : {"3", "4"}) {
    fs::create_directories(local(std::string("SIS/EFQW/G/") + c));
    // An empty log is enough, since the cycle control is asked only about changes of its file
    // time.
    std::ofstream(local(std::string("SIS/EFQW/G/") + c + "/LOGREINF.QD")) << "";
  }
  tarefa()->Executar();
  EXPECT_EQ(logsComecando(10999, "TTarefaWSReinf::processarEmpresa - empresa baixada, ignorada: codEmp=3"), 1);
  EXPECT_EQ(logsComecando(10999, "TTarefaWSReinf::processarEmpresa - CONREINF.QD ausente: codEmp=4"), 1);
  const fs::path log3 = local("SIS/EFQW/G/3/LOGREINF.QD");
  fs::last_write_time(log3, fs::last_write_time(log3) + 1h);
  // Company 3's log is checked alone first, because a change of log 4 would start the cycle
  // whatever became of 3.
  EXPECT_FALSE(agenda_->deveIniciarEnviosWS());
  const fs::path log4 = local("SIS/EFQW/G/4/LOGREINF.QD");
  fs::last_write_time(log4, fs::last_write_time(log4) + 1h);
  EXPECT_TRUE(agenda_->deveIniciarEnviosWS());
}

TEST_F(TarefaReinfDb, TheRunsRowEndsAsTheRunEnded) {
  linhaExecucao();
  // One way for the run to end. preparar changes the folders just before the run, and an empty
  // mensagem means that no message may be left.
  struct Caso {
    std::string base;
    std::function<void()> preparar;
    int status;
    std::string mensagem;  // its beginning
  };
  // The cases build on one another and their order counts. The broken company table of the third
  // is still there in the fourth, whose message is about the missing program, so the system is
  // tested before the table is read.
  const std::vector<Caso> casos = {
      {"G", [] {}, 10004, ""},
      {"X", [] {}, 10005, "N\u00e3o foi poss\u00edvel encontrar o Grupo de trabalho do EFQW: 'X'"},
      {"G", [this] { std::ofstream(local("SIS/EFQW/G/EMPRESAS.QD"), std::ios::binary) << "12345"; }, 10005,
       "TTarefaWSReinf::Executar: "},
      {"G", [this] { fs::remove(local("SIS/EFQW/SISTEMA/EFQW.EXE")); }, 10005,
       "N\u00e3o foi poss\u00edvel encontrar o sistema 'EFQW' no caminho indicado nas configura\u00e7\u00f5es. :: "
       "C:\\SIS\\EFQW\\"},
  };
  fs::create_directories(local("SIS/EFQW/G"));
  for (const auto& c : casos) {
    // Leaves only this run's message for the size check below. The row needs no such step, as
    // statusExecucao() resets it.
    sql("DELETE FROM tb_mensagens");
    c.preparar();
    tarefa(c.base)->Executar();
    EXPECT_EQ(statusExecucao(), c.status) << c.mensagem;
    const auto m = mensagens();
    if (c.mensagem.empty()) {
      EXPECT_TRUE(m.empty());
    } else {
      ASSERT_EQ(m.size(), 1u) << c.mensagem;
      EXPECT_EQ(m[0].rfind(c.mensagem, 0), 0u) << m[0];
    }
  }
}

}  // namespace
