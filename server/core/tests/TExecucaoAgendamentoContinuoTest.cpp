// The continuous send cycle: the night rule for the sending tasks, the
// hand-over of the cycle, and the daily certificate scan into CERTIFIC.

#include "server/core/agenda/TExecucaoAgendamentoContinuo.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/DateTime.h"
#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/base/UiHooks.h"
#include "platform/certs/OpenSslProviders.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWTable.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/TBCertificados.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/agenda/TThreadExecucao.h"
#include "server/core/tarefas/TPersisteTarefaDireruzi.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/core/tests/TarefasTeste.h"
#include "server/model/TAgendamentoContinuo.h"
#include "server/persistence/TDMMensagens.h"

namespace fs = std::filesystem;

namespace {

// Points at the vector of the fixture that is running. The tasks are built by registered creators
// and have no other way back to it, so they may run only between the fixture's constructor and
// destructor.
std::vector<std::string>* executadas = nullptr;

class TarefaEnvioFalsa : public TTarefaController {
 public:
  void Executar() override { executadas->push_back(getDescricao()); }
};

// A sending task that does what the test asks of it while it runs.
class TarefaComAcao : public TTarefaController {
 public:
  explicit TarefaComAcao(std::function<void(TTarefaController&)> a) : acao(std::move(a)) {}
  void Executar() override {
    // Recorded before the action runs, so a task whose action throws still appears in the list.
    executadas->push_back(getDescricao());
    acao(*this);
  }
  std::function<void(TTarefaController&)> acao;
};

class CicloContinuoDb : public TarefasTeste {
 protected:
  CicloContinuoDb() {
    executadas = &executadas_;
    // Registering a kind again replaces its creator. Tests use that to put in tasks of their own,
    // whose creators capture local variables; this loop replaces those before the next test of the
    // fixture runs one.
    for (int tipo : {10002, 10007, 10008, 10009})
      registrarCriadorTarefa(tipo, [](const std::string&) -> std::unique_ptr<TTarefaController> {
        return std::make_unique<TarefaEnvioFalsa>();
      });
    fs::create_directories(pasta / "programa");
  }
  ~CicloContinuoDb() override {
    // The installed executor captures this, so it must go before the fixture does.
    instalarExecutorAgendamentoContinuo({});
    executadas = nullptr;
  }

  // The id is looked up by description, so each task of a test needs a description of its own.
  int novaTarefa(int tipo, const std::string& descricao) {
    TPersisteTarefaDireruzi().inserirTarefa(tarefa(tipo, descricao, "g", {"1"}));
    return idTarefa(descricao);
  }
  int agendamentoContinuo(const std::vector<int>& tarefas) {
    const int id = inteiro(
        "INSERT INTO tb_agendamentos (tipo_periodicidade, hora, data, descricao, numero_tentativas, "
        "tipo_agendamento) VALUES (10005, '10:00', CURRENT_DATE, 'Continuo', 1, 10004) RETURNING id_agendamento");
    for (int t : tarefas)
      sql("INSERT INTO tb_tarefas_agendamentos (id_tarefa, id_agendamento) VALUES ($1, $2) RETURNING 1", {t, id});
    return id;
  }
  // Replaces the whole file. The stream is a temporary and closes at the end of the statement, so
  // the text is on disk before a cycle reads it.
  void conf(const std::string& texto) { std::ofstream(pasta / "programa" / "conf.ini") << texto; }
  std::vector<std::string> logs(int tipo) {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = $1 ORDER BY id_log", {tipo}))
      r.push_back(l[0].asString());
    return r;
  }
  // One cycle of the schedule at the clock's moment, the scan already done
  // today, through the run thread and the installed executor.
  void ciclo(int idAgenda, RelogioTeste& relogio) {
    TDMAgendamento dm(relogio);
    dm.setUltimaDataCertificados(plat::dateOf(relogio.now()));
    // This call answers and also opens the cycle, so cicloAtual has to be read after it to give
    // the thread the number of this cycle.
    ASSERT_TRUE(dm.deveIniciarEnviosWS());
    instalarExecutorAgendamentoContinuo([this](TAgendamentoContinuo& agenda, plat::Clock& r, int64_t c) {
      TExecucaoAgendamentoContinuo(agenda, r, *DMAgendamento, c, pasta / "programa").executar();
    });
    // Execute is called directly and not through a started thread, so the cycle is over when it
    // returns and the checks need no waiting.
    TThreadExecucao(idAgenda, true, relogio, dm.cicloAtual()).Execute();
    EXPECT_FALSE(dm.getEnviandoWS());
  }
  static plat::TDateTime hoje(int hora, int minuto) {
    return plat::dateOf(plat::now()) + plat::encodeTime(hora, minuto, 0, 0);
  }

  TDMMensagens servico_;
  std::vector<std::string> executadas_;
  vorn_test::TempDir tmp{"ciclo"};
  // Initialised from tmp, so it must stay declared after it: members are built in declaration
  // order.
  const fs::path pasta = tmp.path();
};

TEST_F(CicloContinuoDb, AtNightTheSendingTasksAreSkippedOnlyWhenTheSettingAsks) {
  const int id = agendamentoContinuo(
      {novaTarefa(10007, "esocial"), novaTarefa(10002, "outra"), novaTarefa(10008, "reinf"), novaTarefa(10009, "nfe")});
  const std::vector<std::string> todas{"esocial", "outra", "reinf", "nfe"};
  const std::vector<std::string> semEnvios{"outra", "nfe"};
  struct Caso {
    int hora, minuto;
    std::string conf;
    std::vector<std::string> esperadas;
  };
  // The rule needs the setting and the hour together. 3:10 and 6:59 are held back and 7:00 is not,
  // so the window ends at 7:00; 0:30 lies before it. The value is compared without regard to case,
  // and nao or an empty file leaves every task running.
  const std::vector<Caso> casos{
      {3, 10, "[VORN]\nDiminuirProcessosNuturnos=sim\n", semEnvios},
      {6, 59, "[VORN]\nDiminuirProcessosNuturnos=SIM\n", semEnvios},
      {7, 0, "[VORN]\nDiminuirProcessosNuturnos=sim\n", todas},
      {0, 30, "[VORN]\nDiminuirProcessosNuturnos=sim\n", todas},
      {3, 10, "[VORN]\nDiminuirProcessosNuturnos=nao\n", todas},
      {3, 10, "", todas},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::to_string(caso.hora) + ":" + std::to_string(caso.minuto) + " " + caso.conf);
    conf(caso.conf);
    // The vector outlives the case, so without this the names of earlier cycles would be counted
    // again.
    executadas_.clear();
    RelogioTeste relogio(hoje(caso.hora, caso.minuto));
    ciclo(id, relogio);
    EXPECT_EQ(executadas_, caso.esperadas);
  }
  // The document download writes no start and end rows; skipped tasks none.
  const auto iniciadas = logs(10003);
  for (const auto& linha : iniciadas) EXPECT_EQ(linha.find("nfe"), std::string::npos) << linha;
  // The log rows pile up over the six cycles, so the counts are one per cycle: held-back tasks do
  // not stop a cycle from closing normally.
  EXPECT_EQ(logs(10006).size(), casos.size());
  EXPECT_EQ(logs(10007),
            std::vector<std::string>(casos.size(), "Final do processamento dos agendamentos cont\u00ednuos."));
}

// With a task id in BaseParaEnvio the cycle runs that task alone, for the company given there. The
// task outra comes first in the schedule and must still be passed over.
TEST_F(CicloContinuoDb, AChangedLogFileRunsOnlyItsTaskForItsCompany) {
  const int esocial = novaTarefa(10007, "esocial");
  const int id = agendamentoContinuo({novaTarefa(10002, "outra"), esocial});
  RelogioTeste relogio(hoje(10, 0));
  TDMAgendamento dm(relogio);
  dm.setUltimaDataCertificados(plat::dateOf(relogio.now()));
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  dm.getBaseParaEnvio().idTarefa = esocial;
  dm.getBaseParaEnvio().CodigoEmpresa = 15;
  int empresaVista = -1;
  registrarCriadorTarefa(10007, [&](const std::string&) -> std::unique_ptr<TTarefaController> {
    class Envio : public TTarefaController {
     public:
      explicit Envio(int& e) : empresa(e) {}
      void Executar() override {
        executadas->push_back(getDescricao());
        empresa = getEmpresaEnviar();
      }
      int& empresa;
    };
    return std::make_unique<Envio>(empresaVista);
  });
  instalarExecutorAgendamentoContinuo([this](TAgendamentoContinuo& agenda, plat::Clock& r, int64_t c) {
    TExecucaoAgendamentoContinuo(agenda, r, *DMAgendamento, c, pasta / "programa").executar();
  });
  TThreadExecucao(id, true, relogio, dm.cicloAtual()).Execute();
  EXPECT_EQ(executadas_, std::vector<std::string>{"esocial"});
  EXPECT_EQ(empresaVista, 15);
  // The request is cleared with the cycle; left in place, it would narrow the next full cycle to
  // this one task.
  EXPECT_EQ(dm.getBaseParaEnvio().idTarefa, 0);
  EXPECT_EQ(logs(10003), std::vector<std::string>{"A tarefa " + std::to_string(esocial) + " - esocial foi iniciada."});
}

// The stop takes effect between tasks. primeira runs to its end, segunda never starts, and the
// cycle closes with its normal final row and the next one due at the current moment.
TEST_F(CicloContinuoDb, AStopAskedDuringATaskEndsTheCycleAfterItWithTheNextOneDueAtOnce) {
  const int id = agendamentoContinuo({novaTarefa(10002, "primeira"), novaTarefa(10008, "segunda")});
  RelogioTeste relogio(hoje(10, 0));
  TDMAgendamento dm(relogio);
  dm.setUltimaDataCertificados(plat::dateOf(relogio.now()));
  // A first cycle closed: the next full one is due in 15 minutes, and a
  // changed task starts one early, which must give way at that moment.
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  dm.setFinalEnviosWS(false);
  dm.setTarefaAlterada();
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  registrarCriadorTarefa(10002, [&](const std::string&) -> std::unique_ptr<TTarefaController> {
    class Longa : public TTarefaController {
     public:
      Longa(RelogioTeste& r, TDMAgendamento& d) : relogio(r), dm(d) {}
      void Executar() override {
        executadas->push_back(getDescricao());
        // Moves the test clock, without a real wait, to 10:16, one minute past the due time of
        // 10:15, so the call that follows finds the full cycle due.
        relogio.sleep(std::chrono::minutes(16));
        dm.deveIniciarEnviosWS();  // the scheduler's pass asks for the stop
      }
      RelogioTeste& relogio;
      TDMAgendamento& dm;
    };
    return std::make_unique<Longa>(relogio, dm);
  });
  instalarExecutorAgendamentoContinuo([this](TAgendamentoContinuo& agenda, plat::Clock& r, int64_t c) {
    TExecucaoAgendamentoContinuo(agenda, r, *DMAgendamento, c, pasta / "programa").executar();
  });
  TThreadExecucao(id, true, relogio, dm.cicloAtual()).Execute();
  EXPECT_EQ(executadas_, std::vector<std::string>{"primeira"});
  const auto avisos = logs(10002);
  EXPECT_NE(
      std::find(avisos.begin(), avisos.end(),
                "Interrup\u00e7\u00e3o: hor\u00e1rio do pr\u00f3ximo envio eSocial/Reinf ap\u00f3s a tarefa atual."),
      avisos.end());
  EXPECT_EQ(logs(10007), std::vector<std::string>{"Final do processamento dos agendamentos cont\u00ednuos."});
  EXPECT_FALSE(dm.getEnviandoWS());
  EXPECT_DOUBLE_EQ(dm.getProximoEnvio(), relogio.now());
}

// The error ends the run at the failing task. primeira keeps its 10004, falha goes from 10002 to
// 10003, and terceira, which never started, is set to 10003 as well, so no row is left pending.
TEST_F(CicloContinuoDb, AnErrorInATaskCancelsTheRunsPendingTasksAndStillClosesTheCycle) {
  const int id =
      agendamentoContinuo({novaTarefa(10002, "primeira"), novaTarefa(10008, "falha"), novaTarefa(10009, "terceira")});
  RelogioTeste relogio(hoje(10, 0));
  TDMAgendamento dm(relogio);
  dm.setUltimaDataCertificados(plat::dateOf(relogio.now()));
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  int execucao = 0;
  // Builds an action that writes the given status to the running task's own execution row.
  // situacao is captured by copy because the action runs after this call has returned, when the
  // parameter no longer exists; execucao is a variable of the test and can be captured by
  // reference.
  auto status = [&](int situacao) {
    return [&, situacao](TTarefaController& t) {
      execucao = t.getIdHistoricoAgendamento();
      sql("UPDATE tb_tarefa_execucao SET id_status = $1 WHERE id_agendamento_execucao = $2 AND descricao = $3 "
          "RETURNING 1",
          {situacao, execucao, t.getDescricao()});
    };
  };
  registrarCriadorTarefa(10002, [&](const std::string&) -> std::unique_ptr<TTarefaController> {
    return std::make_unique<TarefaComAcao>(status(10004));
  });
  registrarCriadorTarefa(10008, [&](const std::string&) -> std::unique_ptr<TTarefaController> {
    return std::make_unique<TarefaComAcao>([&](TTarefaController& t) {
      // Marks the row before throwing, so the 10003 found at the end was written by the error
      // handling and not by the task.
      status(10002)(t);
      throw plat::Exception("Falha no envio do lote.");
    });
  });
  instalarExecutorAgendamentoContinuo([this](TAgendamentoContinuo& agenda, plat::Clock& r, int64_t c) {
    TExecucaoAgendamentoContinuo(agenda, r, *DMAgendamento, c, pasta / "programa").executar();
  });
  TThreadExecucao(id, true, relogio, dm.cicloAtual()).Execute();

  EXPECT_EQ(executadas_, (std::vector<std::string>{"primeira", "falha"}));
  ASSERT_GT(execucao, 0);
  std::map<std::string, int> situacoes;
  for (const auto& l :
       sql("SELECT descricao, id_status FROM tb_tarefa_execucao WHERE id_agendamento_execucao = $1", {execucao}))
    situacoes[l[0].asString()] = l[1].asInt();
  EXPECT_EQ(situacoes, (std::map<std::string, int>{{"primeira", 10004}, {"falha", 10003}, {"terceira", 10003}}));
  // The cycle's own error row: the run thread never saw the error.
  EXPECT_EQ(logs(10001), std::vector<std::string>{"Agendamento cont\u00ednuo finalizado com erro.\nMensagem: "
                                                  "'Falha no envio do lote.'."});
  EXPECT_TRUE(logs(10007).empty());
  EXPECT_EQ(logs(10004).size(), 1u);
  // Closed without preemption: the next full cycle is due later, not at once.
  EXPECT_FALSE(dm.getEnviandoWS());
  EXPECT_GT(dm.getProximoEnvio(), relogio.now());
}

// The flag is written to the run's row in the database while primeira runs, and is noticed once
// that task has ended. Unlike an error it leaves no 10001 row, and unlike a preemption it does not
// make the next cycle due at once.
TEST_F(CicloContinuoDb, TheRunsStopFlagSetDuringTheFirstTaskEndsTheCycleAfterIt) {
  const int id =
      agendamentoContinuo({novaTarefa(10002, "primeira"), novaTarefa(10008, "segunda"), novaTarefa(10009, "terceira")});
  RelogioTeste relogio(hoje(10, 0));
  TDMAgendamento dm(relogio);
  dm.setUltimaDataCertificados(plat::dateOf(relogio.now()));
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  registrarCriadorTarefa(10002, [&](const std::string&) -> std::unique_ptr<TTarefaController> {
    return std::make_unique<TarefaComAcao>([&](TTarefaController& t) {
      sql("UPDATE tb_agendamento_execucao SET parar_execucao = true WHERE id_agendamento_execucao = $1 "
          "RETURNING 1",
          {t.getIdHistoricoAgendamento()});
    });
  });
  instalarExecutorAgendamentoContinuo([this](TAgendamentoContinuo& agenda, plat::Clock& r, int64_t c) {
    TExecucaoAgendamentoContinuo(agenda, r, *DMAgendamento, c, pasta / "programa").executar();
  });
  TThreadExecucao(id, true, relogio, dm.cicloAtual()).Execute();

  EXPECT_EQ(executadas_, std::vector<std::string>{"primeira"});
  EXPECT_EQ(logs(10004).size(), 1u);
  EXPECT_TRUE(logs(10001).empty());
  EXPECT_EQ(logs(10007), std::vector<std::string>{"Final do processamento dos agendamentos cont\u00ednuos."});
  // A stopped run is no preemption: the next full cycle keeps its interval.
  EXPECT_FALSE(dm.getEnviandoWS());
  EXPECT_GT(dm.getProximoEnvio(), relogio.now());
}

constexpr std::time_t kDia = 86400;

// Prepares what the scan reads and where it writes: certificates under programa, and a main folder
// two levels below S, from which CERTIFIC and the exported files end up in S/DADOSGERAIS.
class VarreduraCertificadosDb : public CicloContinuoDb {
 protected:
  VarreduraCertificadosDb() {
    fs::create_directories(pasta / "programa" / "certificados");
    fs::create_directories(pasta / "S" / "DPQW" / "INICIAL");
    plat::secrets::setPath(pasta / "secrets.conf");
    plat::secrets::put("certificado", "senha-teste");
    VARIAVEISGLOBAIS::DiretorioPrincipal = (pasta / "S" / "DPQW" / "INICIAL").string() + "/";
    // This password is for the exported files and is separate from the one stored in the secrets
    // file above. Clearing it stops the export while the scan still reads the certificates.
    vg.SenhaCertificado = "senha-das-exportacoes";
  }
  ~VarreduraCertificadosDb() override {
    // Both are process-wide and would carry over into later tests.
    VARIAVEISGLOBAIS::DiretorioPrincipal.clear();
    vg.SenhaCertificado.clear();
  }
  void gerar(const std::string& arquivo, plat::testcerts::Pedido pedido) {
    ASSERT_TRUE(plat::testcerts::gerarPkcs12(pasta / "programa" / "certificados" / arquivo, pedido));
  }
  // The rows of CERTIFIC: registration digits -> status.
  std::map<std::string, int> linhas() {
    // Opens the table by a definition and an explicit folder of its own, so the rows come from the
    // file on disk and not from anything the scan holds in memory.
    QWTable tabela("TBCertificados", "DM");
    definirTBCertificados(tabela);
    QWDataSource ds("ds", "DM");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita((pasta / "S" / "DADOSGERAIS").string() + "/");
    std::map<std::string, int> r;
    ds.Open(true);
    for (ds.First(); !ds.Eof(); ds.Next()) {
      std::string digitos;
      for (char c : ds.GV("Inscricao").texto())
        if (c >= '0' && c <= '9') digitos += c;
      r[digitos] = static_cast<int>(ds.GV("Status").inteiro());
    }
    ds.Close();
    return r;
  }
  fs::path exportados() const { return pasta / "S" / "DADOSGERAIS" / "Certificados"; }

  // Today at noon: "an hour later" must stay on the same day whenever the
  // test runs.
  static std::time_t meioDiaDeHoje() {
    const std::time_t t = std::time(nullptr);
    struct tm partes {};
    localtime_r(&t, &partes);
    partes.tm_hour = 12;
    partes.tm_min = partes.tm_sec = 0;
    // Lets mktime work out whether summer time applies at noon; the flag taken from the present
    // hour could be wrong on a day of change.
    partes.tm_isdst = -1;
    return std::mktime(&partes);
  }

  plat::OpenSslProviders providers;
  std::time_t agora = meioDiaDeHoje();
};

// linhas() reads CERTIFIC through this definition; with another record size it would split the
// file at the wrong places.
TEST(TBCertificados, TheTableHasTheDefinedRecordSize) {
  QWTable tabela("TBCertificados", "DM");
  definirTBCertificados(tabela);
  EXPECT_EQ(tabela.getTamanhoRegistro(), 125);
  EXPECT_EQ(tabela.getArquivo(), "CERTIFIC");
  EXPECT_EQ(tabela.getNomeEstrutura(), "CERTIFICADO");
}

// Each holder with a registration number after the colon gets one row: 1 when valid, 2 when close
// to expiry, 3 when expired. Expired certificates are not exported. The holder in d.pfx has no
// number, so it gets no row but is still exported, under the plain name.
TEST_F(VarreduraCertificadosDb, OneRowPerCertificateOnceADay) {
  const std::time_t inicio = agora - 300 * kDia;
  // 0.9 day is 77760 of 86400 seconds. The remaining time counts in whole days, so 30.9 becomes 30
  // and still falls in the warning.
  const std::time_t vencendo = agora + 30 * kDia + 77760;  // 30.9 days
  gerar("a.pfx", {.commonName = "VALIDA LTDA:11222333000181", .inicio = inicio, .fim = agora + 400 * kDia});
  gerar("b.pfx", {.commonName = "VENCENDO SA:44555666000181", .inicio = inicio, .fim = vencendo});
  gerar("c.pfx", {.commonName = "JOSE DA SILVA:12345678909", .inicio = inicio, .fim = agora - kDia});
  gerar("d.pfx", {.commonName = "Maria Souza", .inicio = inicio, .fim = agora + 400 * kDia});
  // A second certificate of the same holder: still one row.
  gerar("e.pfx", {.commonName = "VALIDA LTDA:11222333000181", .inicio = inicio, .fim = agora + 200 * kDia});
  fs::create_directories(exportados());
  // A leftover from an earlier export that has no certificate any more. It must disappear, because
  // the export folder is rebuilt and not added to.
  std::ofstream(exportados() / "99999999000191.pfx") << "antigo";

  RelogioTeste relogio(plat::fromTimeT(agora));
  TDMAgendamento dm(relogio);
  TAgendamentoContinuo agenda;
  TExecucaoAgendamentoContinuo execucao(agenda, relogio, dm, 0, pasta / "programa");
  execucao.verificarCertificados();

  EXPECT_EQ(linhas(), (std::map<std::string, int>{{"11222333000181", 1}, {"44555666000181", 2}, {"12345678909", 3}}));
  EXPECT_TRUE(fs::exists(exportados() / "11222333000181.pfx"));
  EXPECT_TRUE(fs::exists(exportados() / "44555666000181.pfx"));
  EXPECT_TRUE(fs::exists(exportados() / "Maria Souza.pfx"));
  EXPECT_FALSE(fs::exists(exportados() / "12345678909.pfx"));
  EXPECT_FALSE(fs::exists(exportados() / "99999999000191.pfx"));
  const std::string aviso =
      "Certificados vencendo em menos de 30 dias:\r\nVENCENDO SA:44555666000181 | V\u00e1lido at\u00e9 " +
      plat::dateTimeToStr(plat::fromTimeT(vencendo));
  EXPECT_EQ(logs(10002), (std::vector<std::string>{"Certificados vencidos:\r\nJOSE DA SILVA:12345678909", aviso}));
  const auto mensagens = sql("SELECT mensagem, tipo_mensagem FROM tb_mensagens WHERE titulo = $1",
                             {std::string("Certificados Digitais Vencidos/Vencendo")});
  ASSERT_EQ(mensagens.size(), 1u);
  EXPECT_EQ(mensagens[0][0].asString(), "Certificados vencidos:\r\nJOSE DA SILVA:12345678909\r\n\r\n\r\n" + aviso);
  EXPECT_EQ(mensagens[0][1].asInt(), 10007);

  // Later the same day nothing is scanned again; the next day it is.
  fs::remove(pasta / "programa" / "certificados" / "a.pfx");
  // The holder had two certificates; with only one of them removed, the other would keep the row.
  fs::remove(pasta / "programa" / "certificados" / "e.pfx");
  relogio.sleep(std::chrono::hours(1));
  execucao.verificarCertificados();
  // At 13:00 the files are gone but the three rows remain, since the last scan has the same date.
  // 24 hours later the date differs and the table is built anew.
  EXPECT_EQ(linhas().size(), 3u);
  relogio.sleep(std::chrono::hours(24));
  execucao.verificarCertificados();
  EXPECT_EQ(linhas(), (std::map<std::string, int>{{"44555666000181", 2}, {"12345678909", 3}}));
  EXPECT_FALSE(fs::exists(exportados() / "11222333000181.pfx"));
}

// Without this password the scan still fills CERTIFIC; only the export is left out, with one line
// of explanation and no error row.
TEST_F(VarreduraCertificadosDb, WithoutTheExportPasswordTheScanExportsNothingAndSaysWhy) {
  gerar("a.pfx", {.commonName = "VALIDA LTDA:11222333000181", .inicio = agora - 300 * kDia, .fim = agora + 400 * kDia});
  // One exported earlier (perhaps without a password) goes with the old folder.
  fs::create_directories(exportados());
  std::ofstream(exportados() / "99999999000191.pfx") << "antigo";
  vg.SenhaCertificado.clear();
  std::vector<std::string> log;
  plat::ui::setLogSink([&](plat::ui::LogLevel, const std::string& t) { log.push_back(t); });

  RelogioTeste relogio(plat::fromTimeT(agora));
  TDMAgendamento dm(relogio);
  TAgendamentoContinuo agenda;
  TExecucaoAgendamentoContinuo(agenda, relogio, dm, 0, pasta / "programa").verificarCertificados();
  // The sink captures log by reference, so it is removed before the vector goes out of scope.
  plat::ui::setLogSink({});

  EXPECT_EQ(linhas(), (std::map<std::string, int>{{"11222333000181", 1}}));
  EXPECT_TRUE(fs::is_directory(exportados()));
  EXPECT_TRUE(fs::is_empty(exportados()));
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "Certificados n\u00e3o exportados: a senha dos certificados exportados (senha_certificado) "
                       "n\u00e3o est\u00e1 no arquivo de segredos."),
            1);
  EXPECT_TRUE(logs(10001).empty());
}

TEST_F(VarreduraCertificadosDb, AFailedScanIsLoggedAndTheCycleGoesOn) {
  // A main folder on a drive this machine does not map.
  VARIAVEISGLOBAIS::DiretorioPrincipal = "Q:\\SISTEMAS\\DPQW\\INICIAL\\";
  const int id = agendamentoContinuo({novaTarefa(10002, "outra")});
  RelogioTeste relogio(hoje(10, 0));
  // setUltimaDataCertificados is not called here, so the cycle does the scan itself and meets the
  // unmapped drive.
  TDMAgendamento dm(relogio);
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  instalarExecutorAgendamentoContinuo([this](TAgendamentoContinuo& agenda, plat::Clock& r, int64_t c) {
    TExecucaoAgendamentoContinuo(agenda, r, *DMAgendamento, c, pasta / "programa").executar();
  });
  TThreadExecucao(id, true, relogio, dm.cicloAtual()).Execute();
  EXPECT_EQ(executadas_, std::vector<std::string>{"outra"});
  // The day counts as scanned although the scan failed, so later cycles of the day do not repeat
  // the error.
  EXPECT_EQ(dm.getUltimaDataCertificados(), plat::dateOf(relogio.now()));
  const auto erros = logs(10001);
  ASSERT_EQ(erros.size(), 1u);
  EXPECT_EQ(erros[0].rfind("Erro listando certificados vencidos:", 0), 0u) << erros[0];
  EXPECT_FALSE(dm.getEnviandoWS());
}

}  // namespace
