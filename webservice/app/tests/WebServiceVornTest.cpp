// The WebServiceVorn binary as a real second process: copied under a test
// name into the test's folder (never under its own name: the server's tests
// end every process named WebServiceVorn as a leftover) with a conf.ini and
// secrets file that reach the test's database.

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/base/Secrets.h"
#include "platform/certs/CertStore.h"
#include "platform/certs/testing/CertificadosTeste.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/files/File.h"
#include "platform/http/testing/TlsTestServer.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/QWEstruturas.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/cadastro/TTabelasCadastroEmpresas.h"
#include "server/core/tarefas/Processos.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"
#include "server/tasks/government/EstruturasGoverno.h"
#include "server/tasks/government/TDMESocial.h"
#include "server/tasks/government/TDMReinf.h"
#include "server/tasks/government/TTarefaWSController.h"
#include "server/webservice/EventosESocialReinf.h"
#include "server/webservice/PastasEsocialReinf.h"
#include "webservice/core/tests/ServidorESocialTeste.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// FECHAR and seven empty lines make up the eight lines of an ordinary command. The padding is not
// required: the case with blanks and small letters below closes the program with a single line.
const std::string kFechar = "FECHAR\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n";

// One installation of the program in a folder of the test's own.
class ProgramaWS {
 public:
  // The program takes its own folder as the installation, so the estruturas folder that sits
  // beside the built binary is copied along with it. No conf.ini is written here; a test that
  // needs one calls usarBanco().
  explicit ProgramaWS(const vorn_test::TempDir& pasta) : pasta_(pasta.path()) {
    pasta.copyProgram(VORN_WEBSERVICE, nome);
    fs::copy(fs::path(VORN_WEBSERVICE).parent_path() / "estruturas", pasta_ / "estruturas");
  }
  // A failed assertion leaves its test early, so a program started by iniciar() may still be
  // running here and is killed.
  ~ProgramaWS() {
    for (auto& p : processos_)
      if (!p->ended()) p->kill();
  }

  // `vorn` and `segredos` are further lines of [VORN] and of the secrets file.
  void usarBanco(const std::string& nomeBanco, const std::string& vorn = {}, const std::string& outras = {},
                 const std::string& segredosExtras = {}) {
    // Both files are written anew, so a second call replaces the settings of the first and has to
    // come before the program starts. `vorn` lands inside [VORN], while `outras` follows the
    // [POSTGRES] keys and must open with a section header of its own.
    const auto s = plat::testdb::clusterSettings();
    std::ofstream(pasta_ / "conf.ini", std::ios::binary)
        << "[VORN]\r\n"
        << vorn << "[POSTGRES]\r\nServer=" << s.host << "\r\nPort=" << s.port << "\r\nUser=" << s.user
        << "\r\nDatabase=" << nomeBanco << "\r\n"
        << outras;
    const auto segredos = pasta_ / "secrets.conf";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its permissions are narrowed to the owner.
    std::ofstream(segredos, std::ios::binary) << "postgres_password=" << s.password << "\n" << segredosExtras;
    fs::permissions(segredos, fs::perms::owner_read | fs::perms::owner_write);
  }

  // Starts one more instance and keeps it in processos_. The unique_ptr keeps a returned reference
  // valid when the vector grows, which the two-instance test needs: it still uses the first
  // process after starting the second.
  plat::ChildProcess& iniciar() {
    plat::SpawnOptions opcoes;
    opcoes.argv = {(pasta_ / nome).string()};
    opcoes.workingDirectory = pasta_;
    opcoes.output = plat::ChildOutput::Capture;
    std::vector<std::string> ambiente;
    // A VORN_SECRETS_FILE inherited from the test run would point the program at other secrets
    // than the ones in its folder, so entries with that prefix are dropped.
    for (auto& v : plat::currentEnvironment())
      if (v.rfind("VORN_SECRETS_FILE=", 0) != 0) ambiente.push_back(v);
    plat::setEnvironmentValue(ambiente, "TZ", "America/Sao_Paulo");
    opcoes.environment = ambiente;
    processos_.push_back(std::make_unique<plat::ChildProcess>(plat::ChildProcess::spawn(opcoes)));
    return *processos_.back();
  }

  // Publishes a command the way the server does: written aside, renamed.
  void publicar(const std::string& bytes) {
    // The stream closes at the end of this statement, so the rename below publishes a complete
    // file. Both names are in one folder, which makes the rename a single step: the program sees
    // the whole command or none.
    std::ofstream(pasta_ / "envio.ws.tmp", std::ios::binary) << bytes;
    fs::rename(pasta_ / "envio.ws.tmp", pasta_ / "envio.ws.txt");
  }
  // Reads as empty when there is no reply file; the close cases compare against that and check the
  // file's absence separately.
  std::string resposta() const { return vorn_test::readText(pasta_ / "retorno.ws.txt"); }
  bool existe(std::string_view arquivo) const { return fs::exists(pasta_ / arquivo); }
  const fs::path& pasta() const { return pasta_; }

  // Unique, so looking up or killing the process by name reaches this test's copy alone.
  const std::string nome = vorn_test::uniqueName("WebServiceVornTeste");

 private:
  fs::path pasta_;
  std::vector<std::unique_ptr<plat::ChildProcess>> processos_;
};

// Base of the database tests: one installation whose conf.ini points at the fixture's own
// database. The tests start the program through iniciar() or let the server's bridge start it.
class WebServiceVornDb : public BancoTeste {
 protected:
  WebServiceVornDb() {
    // The task context belongs to the test process, so whatever an earlier test put there is
    // cleared first.
    TContextoTarefa::atual().limpar();
    programa_.usarBanco(db_.name());
  }
  ~WebServiceVornDb() override {
    // A program the bridge started and a failed test left running.
    matarProcessosPorNome(programa_.nome);
    // A program the bridge started is not in processos_, so ProgramaWS cannot end it. Once killed
    // by name it still has to be reaped by this process.
    plat::reapDetached();
  }

  // The replies the program logged, oldest first; rows of the same type without the WS_ prefix are
  // skipped. The logged text is UTF-8 without the line end, whereas the reply file holds
  // Windows-1252 bytes ending in CR LF.
  std::vector<std::string> respostasLogadas() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log WHERE tipo_log = 10999 ORDER BY id_log"))
      if (l[0].asString().rfind("WS_", 0) == 0) r.push_back(l[0].asString());
    return r;
  }

  // Declared before programa_, which is built from it, and so destroyed after it: the program is
  // ended before its folder goes away.
  vorn_test::TempDir pasta_{"ws-binario"};
  ProgramaWS programa_{pasta_};
};

struct CasoComando {
  const char* nome;
  std::string comando;
  std::string resposta;  // the final reply's bytes; empty: no reply file
  // True when WS_PROCESSANDO_WS is logged before the error, which happens once the command has
  // passed the line count.
  bool processandoAntes;
};

// Each command ends the program: its final reply stays for the server (the
// close command removes it too), the command file is consumed.
TEST_F(WebServiceVornDb, CommandsThatEndTheProgram) {
  // One line short of a command. In the full form the first line is the system, the third the task
  // id, the fifth the company and the seventh the send code; the cases below spoil one of these at
  // a time.
  const std::string linhas7 = "DPQW\r\n1\r\n1\r\n1\r\n5\r\n1\r\n0\r\n";
  // The line count is checked first, so seven lines or none fail without a processing entry. The
  // system code must be in capitals, while the close word may have blanks and small letters. The
  // case "envio x" also uses bare line feeds, so both line ends are read. \xF3 stands in a literal
  // of its own because a hex escape would take the d of "digo" as another digit.
  const CasoComando casos[] = {
      {"empresa 1000", "DPQW\r\n1\r\n1\r\n1\r\n1000\r\n1\r\n0\r\n0\r\n",
       "WS_ERRO_WSC\xF3"
       "digo da empresa \xE9 inv\xE1lido.\r\n",
       true},
      {"sete linhas", linhas7, "WS_ERRO_WSComando WS inv\xE1lido (esperadas 8 linhas, recebidas 7).\r\n", false},
      {"vazio", "", "WS_ERRO_WSComando WS inv\xE1lido (esperadas 8 linhas, recebidas 0).\r\n", false},
      {"minusculas", "dpqw\r\n1\r\n1\r\n1\r\n5\r\n1\r\n0\r\n0\r\n",
       "WS_ERRO_WSErro na chamada do WS, sistema inv\xE1lido.\r\n", true},
      {"envio 10", "EFQW\r\n1\r\n1\r\n1\r\n5\r\n1\r\n10\r\n0\r\n",
       "WS_ERRO_WSC\xF3"
       "digo do Envio \xE9 inv\xE1lido.\r\n",
       true},
      {"envio -1", "EFQW\r\n1\r\n1\r\n1\r\n5\r\n1\r\n-1\r\n0\r\n",
       "WS_ERRO_WSC\xF3"
       "digo do Envio \xE9 inv\xE1lido.\r\n",
       true},
      {"envio x", "EFQW\n1\n1\n1\n5\n1\nx\n0\n",
       "WS_ERRO_WSC\xF3"
       "digo do Envio \xE9 inv\xE1lido.\r\n",
       true},
      {"fechar com brancos", "  fechar  ", "", false},
      {"fechar do servidor", kFechar, "", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // The cases share one database, so the log is emptied to leave just this run's replies.
    sql("DELETE FROM tb_log");
    // The command is in place before the program starts, so this also covers one that was already
    // waiting.
    programa_.publicar(caso.comando);
    auto& processo = programa_.iniciar();
    ASSERT_TRUE(processo.wait(60s)) << processo.output();
    EXPECT_EQ(processo.exitCode(), 0) << processo.output();
    EXPECT_EQ(programa_.resposta(), caso.resposta);
    EXPECT_FALSE(programa_.existe("envio.ws.txt"));
    EXPECT_FALSE(programa_.existe("envio.ws2.tmp"));
    const auto logadas = respostasLogadas();
    ASSERT_FALSE(logadas.empty());
    // Closing is logged as WS_TERMINADO_WS but leaves no reply file, so the log is the one place
    // where it shows.
    if (caso.resposta.empty()) {
      EXPECT_EQ(logadas, std::vector<std::string>{"WS_TERMINADO_WS"});
      EXPECT_FALSE(programa_.existe("retorno.ws.txt"));
    } else {
      // "empresa 1000" passes the line count and logs two entries, processing and error; "sete
      // linhas" fails it and logs the error alone.
      EXPECT_EQ(logadas.size(), caso.processandoAntes ? 2u : 1u);
      if (caso.processandoAntes) {
        EXPECT_EQ(logadas.front(), "WS_PROCESSANDO_WS");
      }
    }
  }
}

// The payroll program's data of company 12 in work group GRUPO, under the
// systems root the server's settings name, written by this process: the
// start table of production, the event log with its event files, the
// transmitter of INFESOC.
class WebServiceVornESocialDb : public WebServiceVornDb {
 protected:
  // prepararGrupo() turns this process-wide setting on; switching it off keeps it from reaching
  // the tests that follow.
  ~WebServiceVornESocialDb() override { setAceitarEstruturasNaoConfirmadas(false); }

  // The task row of the work group; its id.
  int prepararGrupo() {
    // The settings row may already exist, and then the insert does nothing. The update below sets
    // the path in both cases.
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, $1) "
        "ON CONFLICT (id_configuracao) DO NOTHING RETURNING 1",
        {raiz});
    sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = $1 RETURNING 1", {raiz});
    // The structures are loaded before TDMESocial is built, in the same order as the program's own
    // start, because its tables are described by them.
    carregarEstruturasGoverno(pasta_.path());
    // This covers the test process alone, which has to write the tables itself. The started
    // program takes its own setting from conf.ini, so it can still refuse the same layouts.
    setAceitarEstruturasNaoConfirmadas(true);
    dm = std::make_unique<TDMESocial>();
    fs::create_directories(empresa);
    // The base GRUPO matches the last folder of `grupo`; with the systems root set above, the
    // program finds the files this fixture writes.
    return inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base) VALUES ('Envio eSocial', 10007, "
                   "'GRUPO') RETURNING id_tarefa");
  }

  // The start record of company 12; its CodReg.
  int inicializacao(int envio) {
    // Needs prepararGrupo() first, which creates `dm`. The start table is kept in the work group's
    // ESOCIAL folder, unlike the event log, which is in the company's.
    QWDataSource ds("DSGravar");
    ds.SetTabela(&dm->TBInieSoc);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(grupo + "ESOCIAL/");
    ds.SetValidarCampos(false);
    EXPECT_TRUE(ds.Open(false));
    ds.Insert();
    ds.SV("Empresa", 12);
    ds.SV("Envio", envio);
    ds.SV("EnvioIDX", envio);
    ds.SV("EventosIniciais", 1);
    ds.Post();
    // The caller sets no CodReg, so it is read back after Post and before Close, while the record
    // is still current.
    const int codReg = static_cast<int>(ds.GV("CodReg").inteiro());
    ds.Close();
    return codReg;
  }

  // A Gerado production event of origin "INI" with its file; its CodReg.
  std::string evento(const char* codigo, const std::string& origem) {
    // Needs prepararGrupo() first. Writes the log record and then the XML file that goes with it,
    // both under the same event index.
    const int i = getIndiceEventoEsocial(codigo);
    // The counter fills the last place: the first event's id ends in 00001 and the second's in
    // 00002. Ids stay distinct, and of equal length up to nine events in a test.
    const std::string id = "ID112345678000000202612151030000000" + std::to_string(++gerados);
    const std::string codReg = esocial_teste::gravarRegistro(dm->TBeSocLog, empresa + "ESOCIAL/",
                                                             {{"Evento", i},
                                                              {"EventoIDX", i},
                                                              {"Empresa", 12},
                                                              {"Ambiente", 1},
                                                              {"OrdemEnvio", getOrdemEnvioEvento(i)},
                                                              {"ValidouXSD", 1},
                                                              {"IDEvento", id},
                                                              {"IDUnicoOrigem", origem},
                                                              {"OpcaoOrigem", std::string("INI")}});
    // The file is tied to its record through codReg, and the XML repeats the record's id. The
    // service answers by event id, so the two must agree for a result to find its record.
    esocial_teste::gravarArquivoEvento(grupo, codReg, 12, 1, i,
                                       esocial_teste::xmlEvento(getTagEventoEsocial(i), id, "12345678000195"));
    return codReg;
  }

  // StatusIDX of each record of the log, in CodReg order.
  std::vector<int64_t> estados() {
    QWDataSource ds("DSLer");
    ds.SetTabela(&dm->TBeSocLog);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(empresa + "ESOCIAL/");
    std::vector<int64_t> r;
    EXPECT_TRUE(ds.Open(true));
    // The number of records is taken first and drives the loop, so an empty log gives an empty
    // list.
    const int64_t n = ds.CountReg();
    ds.First();
    for (int64_t i = 0; i < n; ++i, ds.Next()) r.push_back(ds.GV("StatusIDX").inteiro());
    ds.Close();
    return r;
  }

  // Each path extends the one above it, so the declaration order matters. They are joined as plain
  // text and need their final slash; the company folder ends up as sistemas/DPQW/GRUPO/12/ inside
  // the test's folder.
  std::string raiz = pasta_.pathWithSlash() + "sistemas/";
  std::string grupo = raiz + "DPQW/GRUPO/";
  std::string empresa = grupo + "12/";
  std::unique_ptr<TDMESocial> dm;
  int gerados = 0;
};

// A command that passes its checks fails in the task and the program serves
// on; a second instance leaves it alone; the end signal closes it. The task
// fails because the installation neither supplies the desktop program's
// definitions nor accepts ours: a batch the service accepted could not be
// recorded, so nothing is sent and the logs stay as they were.
TEST_F(WebServiceVornESocialDb, ServesOnAfterAFailedTaskKeepsOneInstanceAndEndsOnTerm) {
  const int idTarefa = prepararGrupo();
  const int codReg = inicializacao(1);
  evento("S-1000", "ORIGEM");
  // Taken after this process's own writes and before the program starts, so a later difference
  // could come from the program alone.
  const auto log = vorn_test::readText(fs::path(empresa) / "ESOCIAL" / "ESOCLOG.QD");
  const auto inicio = vorn_test::readText(fs::path(grupo) / "ESOCIAL" / "INIESOC.QD");

  auto& primeiro = programa_.iniciar();
  // Eight lines: system, 12, task, 56, company 12, the start record's CodReg, 1 and 1. They are
  // valid, so the failure comes from the task and not from the command's checks.
  programa_.publicar("DPQW\r\n12\r\n" + std::to_string(idTarefa) + "\r\n56\r\n12\r\n" + std::to_string(codReg) +
                     "\r\n1\r\n1\r\n");
  const std::string erroESocial = "WS_ERRO_WSErro em WebServiceVorn:Estrutura de 'ESOCLOG' n\xE3o confirmada.\r\n";
  // Waits for the exact final text, because the reply file may be absent or hold the processing
  // reply until then.
  ASSERT_TRUE(vorn_test::eventually([&] { return programa_.resposta() == erroESocial; }, 60s))
      << primeiro.output() << programa_.resposta();
  // The user's message follows the reply and its debug line.
  EXPECT_TRUE(vorn_test::eventually([&] { return inteiro("SELECT count(*) FROM tb_mensagens") > 0; }, 60s));
  // A command that reaches its task logs the processing reply twice; the ones refused by their
  // checks log it once at most.
  EXPECT_EQ(respostasLogadas(),
            (std::vector<std::string>{"WS_PROCESSANDO_WS", "WS_PROCESSANDO_WS",
                                      "WS_ERRO_WSErro em WebServiceVorn:Estrutura de 'ESOCLOG' não confirmada."}));
  const auto m = sql("SELECT titulo, mensagem FROM tb_mensagens ORDER BY id_mensagem");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["titulo"].asString(), "WS");
  // The stored message has text in front of the error, so just its end is compared.
  EXPECT_TRUE(m[0]["mensagem"].asString().ends_with("Erro em WebServiceVorn:Estrutura de 'ESOCLOG' não confirmada."))
      << m[0]["mensagem"].asString();
  EXPECT_EQ(vorn_test::readText(fs::path(empresa) / "ESOCIAL" / "ESOCLOG.QD"), log);
  EXPECT_EQ(vorn_test::readText(fs::path(grupo) / "ESOCIAL" / "INIESOC.QD"), inicio);
  EXPECT_FALSE(fs::exists(fs::path(grupo) / "PNESOC.QD"));

  // The first instance holds the guard file, so this one reports that and ends with status 0. The
  // reply of the first must stay untouched, which is checked next.
  auto& segundo = programa_.iniciar();
  ASSERT_TRUE(segundo.wait(60s));
  EXPECT_EQ(segundo.exitCode(), 0);
  EXPECT_NE(segundo.output().find("WebServiceVorn já está aberto."), std::string::npos) << segundo.output();
  EXPECT_EQ(programa_.resposta(), erroESocial);
  EXPECT_FALSE(primeiro.ended());

  // A task without a row is the command's failure.
  programa_.publicar("EFQW\r\n12\r\n987654\r\n56\r\n5\r\n1\r\n0\r\n0\r\n");
  // This is also the proof that the first program went on serving after the failed command. The
  // task id from the third line, 987654, comes back in the reply.
  ASSERT_TRUE(vorn_test::eventually(
      [&] {
        return programa_.resposta() == "WS_ERRO_WSErro em WebServiceVorn:ID da tarefa n\xE3o encontrado:987654\r\n";
      },
      60s))
      << primeiro.output();
  ::kill(primeiro.pid(), SIGTERM);
  // The program's signal watcher turns SIGTERM into a flag that ends the serving loop, so the
  // process leaves with status 0 instead of dying from the signal.
  ASSERT_TRUE(primeiro.wait(60s));
  EXPECT_EQ(primeiro.exitCode(), 0) << primeiro.output();
}

// Uses no database fixture and never calls usarBanco(), so the folder has the program and its
// structures but no conf.ini.
TEST(WebServiceVornProc, WithoutConfIniTheStartEndsBeforeTheChannel) {
  vorn_test::TempDir pasta("ws-semconf");
  ProgramaWS programa(pasta);
  programa.publicar("DPQW\r\n1\r\n1\r\n1\r\n5\r\n1\r\n0\r\n0\r\n");
  auto& processo = programa.iniciar();
  ASSERT_TRUE(processo.wait(60s));
  // A failed start of this kind still ends with status 0, so the printed message is what tells it
  // from a normal end.
  EXPECT_EQ(processo.exitCode(), 0);
  EXPECT_NE(processo.output().find("Erro capturado no WS:Arquivos necessários para o funcionamento do Voduzedo estão "
                                   "faltando."),
            std::string::npos)
      << processo.output();
  // The command stays where it was published, which shows the program ended before taking anything
  // from the channel.
  EXPECT_TRUE(programa.existe("envio.ws.txt"));
  EXPECT_FALSE(programa.existe("envio.ws2.tmp"));
  EXPECT_FALSE(programa.existe("retorno.ws.txt"));
  // The guard follows the program's name.
  EXPECT_TRUE(programa.existe(programa.nome + ".unico.txt"));
}

// The server's bridge, under the test name, starts the program and drives it:
// company 12's events go to a loopback eSocial service with the company's
// certificate, in send order, under the company folder's exclusivity file.
class PonteESocial : public TTarefaWSController {
 public:
  using TTarefaWSController::TTarefaWSController;
  // Gives the values that the hand-written command above carries in its last three lines: the
  // start record's CodReg, 1 and 1.
  std::string getLinhasInicializacao() override { return linhas; }
  std::string linhas;
};

TEST_F(WebServiceVornESocialDb, TheServersBridgeSendsACompanysEventsAndClosesTheProgram) {
  using namespace plat::testcerts;
  // The same number goes into the certificate and into the INFESOC record below; the program has
  // to match the two to pick this certificate.
  const std::string transmissor = "12345678909";
  // A test authority, the service's TLS certificate and the transmitter's.
  const fs::path certificados = pasta_.path() / "certificados";
  // Holds the test authority's certificate, through which the program can verify the loopback
  // service.
  const fs::path confianca = pasta_.path() / "confianca";
  fs::create_directories(certificados);
  fs::create_directories(confianca);
  Autoridade ac;
  ParPem parServidor;
  ASSERT_TRUE(gerarAutoridade(pasta_.path() / "ac", ac));
  fs::copy_file(ac.certificado, confianca / "ac.crt");
  ASSERT_TRUE(gerarPem(pasta_.path() / "srv", "servidor", pedidoServidor("127.0.0.1", &ac), parServidor));
  Pedido pedido;
  pedido.commonName = "FULANO DE TAL:" + transmissor;
  pedido.cpf = transmissor;
  // Valid from one day ago to one day ahead (86400 seconds each way), so the certificate is
  // current whenever the test runs.
  pedido.inicio = std::time(nullptr) - 86400;
  pedido.fim = std::time(nullptr) + 86400;
  pedido.emissor = &ac;
  pedido.comCadeia = true;
  pedido.rsa = true;
  ASSERT_TRUE(gerarPkcs12(certificados / "c_cpf.pfx", pedido));
  plat::http::test::TlsServerSettings ajustes;
  ajustes.certificate = parServidor.certificado;
  ajustes.key = parServidor.chave;
  // The service demands a client certificate issued by the test authority, so a batch that arrives
  // proves the program found and presented one.
  ajustes.clientAuthority = ac.certificado;
  ajustes.requireClientCertificate = true;
  ajustes.tls12Only = true;
  plat::http::test::TlsServer servico(ajustes);
  // Sets up the service's answers; the one for result queries is set again further down, once
  // there is something to measure.
  esocial_teste::servirESocial(servico);

  const int idTarefa = prepararGrupo();
  const std::string hospedeiro = "127.0.0.1:" + std::to_string(servico.port());
  // Replaces the settings written by the fixture's constructor, since the service's port and the
  // certificate folders are known only now. The layouts are accepted this time, and the
  // certificate's password goes into the secrets file under the key CertStore derives from its
  // file name.
  programa_.usarBanco(db_.name(), "AceitarEstruturasNaoConfirmadas=1\r\n",
                      "[CERTIFICADOS]\r\nPasta=" + certificados.string() + "\r\nPastaConfianca=" + confianca.string() +
                          "\r\n[WEBSERVICE]\r\nESocialProducaoEnvio=" + hospedeiro +
                          "\r\nESocialProducaoConsulta=" + hospedeiro + "\r\n",
                      plat::CertStore::passwordSecret("c_cpf.pfx") + "=" + pedido.senha + "\n");
  esocial_teste::gravarInfeSoc(empresa, {{20260101, transmissor}});
  const int codReg = inicializacao(1);
  // Written out of send order.
  evento("S-1210", "K1");
  evento("S-1200", "K1");
  evento("S-1000", "INICIO");

  // While the program works on the company, this process cannot take the
  // company folder's exclusivity file: each query of a result tries.
  std::atomic<int> consultas{0}, negadas{0};
  const std::string controle = empresa + "ControleEsocial.qd";
  // Runs on the service's side while the program waits for its answer, hence the atomic counters.
  // That is a moment when the program must be holding the company's file.
  servico.answerWith("POST", esocial_teste::kCaminhoConsulta, 200,
                     [&](const std::vector<plat::http::test::RecordedRequest>& r) {
                       ++consultas;
                       plat::File outro;
                       // Only a sharing violation counts as a refusal; another kind of failure
                       // would leave negadas below consultas and fail the test. If the open
                       // succeeds, the file is released when `outro` goes out of scope.
                       if (outro.open(controle, plat::FileAccess::ReadWrite, plat::FileShare::DenyAll) ==
                           plat::OpenStatus::SharingViolation)
                         ++negadas;
                       // Searched from the newest request back, so the answer names the events of
                       // the batch sent last. This fits because a batch's result is asked for
                       // before the next batch goes out. With no batch recorded the answer is
                       // empty.
                       for (auto i = r.rbegin(); i != r.rend(); ++i)
                         if (i->target == esocial_teste::kCaminhoEnvio)
                           return esocial_teste::respostaProcessamento(esocial_teste::idsDoLote(i->body));
                       return std::string();
                     });

  TDMMensagens mensagensServidor;
  PonteESocial ponte(pasta_.path(), programa_.nome);
  ponte.linhas = std::to_string(codReg) + "\n1\n1";
  ponte.setId(idTarefa);
  ponte.setIdAgendamento(12);
  ponte.setIdHistoricoAgendamento(56);
  ponte.setDescricao("Envio eSocial");
  ponte.getSistema().setSigla("DPQW");
  // Returns once the command has its final reply, so the checks below need no waiting. The program
  // itself keeps running for further commands, as the next line confirms.
  ponte.executarWS(12);
  EXPECT_GT(retornarPIDdoProcesso(programa_.nome), 0);

  // Read before the close command is sent, because closing logs a WS_TERMINADO_WS of its own and
  // would hide a missing one here.
  const auto respostas = respostasLogadas();
  ASSERT_FALSE(respostas.empty());
  EXPECT_EQ(respostas.front(), "WS_PROCESSANDO_WS");
  EXPECT_EQ(respostas.back(), "WS_TERMINADO_WS");
  const auto lotes = esocial_teste::lotesRecebidos(servico);
  ASSERT_EQ(lotes.size(), 3u);
  const char* ordem[] = {"evtInfoEmpregador", "evtRemun", "evtPgtos"};
  // The events were written as S-1210, S-1200, S-1000, and the batches must come in the reverse of
  // that: employer, pay, payments.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(lotes[i].find(ordem[i]), std::string::npos) << i;
  EXPECT_EQ(estados(), (std::vector<int64_t>{3, 3, 3}));
  EXPECT_EQ(consultas, 3);
  // Equal to the number of queries: the company's file was held at each of them.
  EXPECT_EQ(negadas, 3);
  plat::File depois;
  // The program is still running here, so the file is held for the length of a command and not for
  // the life of the process.
  EXPECT_EQ(depois.open(controle, plat::FileAccess::ReadWrite, plat::FileShare::DenyAll), plat::OpenStatus::Ok);
  depois.close();

  ponte.enviarComandoFechar();
  // The close command is handled by the other process, so its end is polled; a negative result
  // means no process has that name any more.
  EXPECT_TRUE(vorn_test::eventually([&] { return retornarPIDdoProcesso(programa_.nome) < 0; }, 60s));
  for (const char* nome : {"envio.ws.txt", "envio.ws2.tmp", "retorno.ws.txt"}) EXPECT_FALSE(programa_.existe(nome));
}

// ---- An EFD-Reinf run through the server's bridge ----------------------------------

using namespace plat::testcerts;
using plat::http::test::TlsServer;

// Shared by the signing certificate, the company record and the contributor record, which must
// agree for the program to choose this certificate.
const std::string kAssinante = "12345678000195";
// Appears in the log record, in the event's XML and in the service's answer; it is what links the
// three.
const std::string kIdEvento = "ID1123456780000002026121510300000001";

class PonteReinf : public TTarefaWSController {
 public:
  using TTarefaWSController::TTarefaWSController;
  // These lines take the place of the CodReg, 1 and 1 of the eSocial bridge; no start record is
  // written for this run.
  std::string getLinhasInicializacao() override { return "1\n0\n0"; }
};

// A fiscal-books work group C:\SIS\EFQW\GRUPO01\ (C: the test's folder) whose
// company 7 has one generated R-2010, a certificate store with its signer,
// and the loopback EFD-Reinf service for both environments.
class WebServiceVornReinfDb : public WebServiceVornDb {
 protected:
  // `aceitarNaoConfirmadas` goes into the program's conf.ini alone; this process accepts the
  // layouts for as long as it writes the tables. The service has to be started before conf.ini is
  // written, because its port is part of the addresses there.
  void instalar(bool aceitarNaoConfirmadas) {
    const fs::path pasta = pasta_.path();
    ASSERT_TRUE(gerarAutoridade(pasta / "ac", ac_));
    ASSERT_TRUE(gerarPem(pasta / "srv", "servidor", pedidoServidor("127.0.0.1", &ac_), parServidor_));
    fs::create_directories(pasta / "certificados");
    fs::create_directories(pasta / "confianca");
    fs::copy_file(ac_.certificado, pasta / "confianca" / "ac.crt");
    Pedido assinante;
    assinante.commonName = "ASSINANTE LTDA:" + kAssinante;
    assinante.cnpj = kAssinante;
    assinante.inicio = std::time(nullptr) - 86400;
    assinante.fim = std::time(nullptr) + 86400;
    assinante.emissor = &ac_;
    assinante.comCadeia = true;
    assinante.rsa = true;
    ASSERT_TRUE(gerarPkcs12(pasta / "certificados" / "assinante.pfx", assinante));
    plat::http::test::TlsServerSettings s;
    s.certificate = parServidor_.certificado;
    s.key = parServidor_.chave;
    s.clientAuthority = ac_.certificado;
    s.requireClientCertificate = true;
    s.tls12Only = true;
    // Kept in a member so the service goes on answering after this method returns.
    servico_ = std::make_unique<TlsServer>(s);
    // The receipt hands out protocol P1, and the program asks for the result under that protocol,
    // at /consulta/lotes/P1. The answer below is registered for that path.
    servico_->answer("POST", "/recepcao/lotes", 200,
                     "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/retornoLoteAssincrono/v1_00_00\">"
                     "<retornoLoteEventosAssincrono><status><cdResposta>1</cdResposta></status>"
                     "<dadosRecepcaoLote><protocoloEnvio>P1</protocoloEnvio></dadosRecepcaoLote>"
                     "</retornoLoteEventosAssincrono></Reinf>");
    servico_->answer("GET", "/consulta/lotes/P1", 200,
                     "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/retornoLoteAssincrono/v1_00_00\">"
                     "<retornoLoteEventosAssincrono><status><cdResposta>2</cdResposta></status>"
                     "<retornoEventos><evento Id=\"" +
                         kIdEvento +
                         "\"><retornoEvento>"
                         "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/evt9001TotalContribuinte/v2_01_02\">"
                         "<evtTotal><ideRecRetorno><ideStatus><cdRetorno>0</cdRetorno>"
                         "</ideStatus></ideRecRetorno><infoRecEv><nrRecArqBase>R1</nrRecArqBase></infoRecEv>"
                         "</evtTotal></Reinf></retornoEvento></evento></retornoEventos>"
                         "</retornoLoteEventosAssincrono></Reinf>");

    const auto banco = plat::testdb::clusterSettings();
    const std::string host = "127.0.0.1:" + std::to_string(servico_->port());
    // Overwrites the conf.ini from the fixture's constructor, so the database settings are
    // repeated. The Unidades entry maps drive C: to the test's folder, which lets the database
    // hold a Windows path.
    std::ofstream(pasta / "conf.ini", std::ios::binary)
        << "[VORN]\r\nUnidades=C=" << pasta.string()
        << "\r\nAceitarEstruturasNaoConfirmadas=" << (aceitarNaoConfirmadas ? "1" : "0")
        << "\r\n[POSTGRES]\r\nServer=" << banco.host << "\r\nPort=" << banco.port << "\r\nUser=" << banco.user
        << "\r\nDatabase=" << db_.name() << "\r\n[CERTIFICADOS]\r\nPasta=" << (pasta / "certificados").string()
        << "\r\nPastaConfianca=" << (pasta / "confianca").string() << "\r\n[WEBSERVICE]\r\nReinfRestrita=" << host
        << "\r\nReinfProducao=" << host << "\r\n";
    // Appended, unlike conf.ini: the file already has the database password, which must remain.
    std::ofstream(pasta / "secrets.conf", std::ios::binary | std::ios::app)
        << plat::CertStore::passwordSecret("assinante.pfx") << "=" << assinante.senha << "\n";

    // Leaves the row inserted next as the one systems root; C:\SIS becomes the SIS folder inside
    // the test's folder.
    sql("DELETE FROM tb_configuracao_tarefas");
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\SIS') "
        "RETURNING 1");
    idTarefa_ = inteiro("INSERT INTO tb_tarefas (descricao, id_cad_tarefa, base) VALUES ('Envio Reinf', 10008, "
                        "'GRUPO01') RETURNING id_tarefa");

    // The company's tables, written as the desktop program leaves them.
    carregarEstruturasGoverno(pasta);
    setAceitarEstruturasNaoConfirmadas(true);
    fs::create_directories(empresa());
    // gravar() opens its tables in this secondary directory, so it is set before the first record
    // is written. The final slash is added because the path is used as a text prefix.
    VARIAVEISGLOBAIS::DiretorioSecundario = empresa().string() + "/";
    TTabelasCadastroEmpresas tabelas;
    TDMReinf dm;
    gravar(tabelas.TBEmpresasEFQW, {{"Codigo", 7}, {"CNPJ", kAssinante}, {"AmbienteReinf", 1}});
    gravar(tabelas.TBContribuinteReinf, {{"InicioValidade", 202401}, {"InscricaoCertificado", kAssinante}});
    // The record's bytes are kept because the name of the event's XML file is worked out from the
    // record itself.
    std::vector<unsigned char> registro = gravar(dm.TBLogReinf, {{"Evento", 3},
                                                                 {"EventoIDX", 3},
                                                                 {"Status", 0},
                                                                 {"StatusIDX", 0},
                                                                 {"IDEvento", kIdEvento},
                                                                 {"OrdemEnvio", 10},
                                                                 {"ValidouXSD", 1},
                                                                 {"Ambiente", 1}});
    const std::string arquivo = getArquivoXmlReinf(VistaLOGREINF(std::span<unsigned char>(registro)));
    // The name comes back in the program's own path form, so it is mapped to a local path before
    // the file is created.
    std::ofstream(plat::PathMapper().toLocal(arquivo), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/"
           "evtTomadorServicos/v2_01_02\"><evtServTom id=\""
        << kIdEvento << "\"><ideEvento><perApur>2026-11</perApur></ideEvento></evtServTom></Reinf>";
    // Back off in this process; the started program goes by its conf.ini.
    setAceitarEstruturasNaoConfirmadas(false);
    // Read last, after the tables are written, so a later comparison shows just what the program
    // changed.
    logAntes_ = vorn_test::readText(empresa() / "LOGREINF.QD");
  }

  // One record into a table of the company folder; its bytes.
  std::vector<unsigned char> gravar(QWTable& tabela, const std::vector<std::pair<std::string, QWVariant>>& campos) {
    QWDataSource ds("DSGravar");
    ds.SetTabela(&tabela);
    ds.SetDiretorioTipo(tdsSecundario);
    ds.SetValidarCampos(false);
    EXPECT_TRUE(ds.Open(false));
    ds.Insert();
    for (const auto& [nome, valor] : campos) ds.SV(nome, valor);
    ds.Post();
    // Copied after Post, when the record is complete, and before Close, so the result does not
    // depend on the data source's buffer.
    std::vector<unsigned char> bytes(ds.BufferRegistro().begin(), ds.BufferRegistro().end());
    ds.Close();
    return bytes;
  }

  // Runs the bridge for company 7 and closes the program; `durante` is
  // called once the service got the batch. The replies to the command.
  std::vector<std::string> enviarPelaPonte(const std::function<void()>& durante) {
    PonteReinf ponte(pasta_.path(), programa_.nome);
    ponte.setId(idTarefa_);
    ponte.setIdAgendamento(12);
    ponte.setIdHistoricoAgendamento(56);
    ponte.setDescricao("Envio Reinf");
    ponte.getSistema().setSigla("EFQW");
    std::atomic<bool> fim{false};
    // executarWS() blocks until the command ends, so a second thread is needed to act while the
    // batch is being handled.
    std::thread vigia([&] {
      // Waits in slices of one second until a batch has arrived or the run is over; without the
      // second condition a run that sends nothing would keep this thread alive.
      while (!fim && !vorn_test::eventually([&] { return fim || !lotesRecebidos().empty(); }, 1s)) {
      }
      // Skipped when the run ended without a batch, and when the caller passed no function.
      if (!fim && durante) durante();
    });
    ponte.executarWS(7);
    // Must come before join(): if nothing was sent, this flag is what lets the watcher leave its
    // loop.
    fim = true;
    vigia.join();
    // Taken before closing, so the close command's own WS_TERMINADO_WS is not among the results.
    const auto respostas = respostasLogadas();
    ponte.enviarComandoFechar();
    EXPECT_TRUE(vorn_test::eventually([&] { return retornarPIDdoProcesso(programa_.nome) < 0; }, 60s));
    return respostas;
  }
  std::vector<plat::http::test::RecordedRequest> lotesRecebidos() const {
    std::vector<plat::http::test::RecordedRequest> r;
    // Batches are sent with POST and results fetched with GET, so the method is enough to tell
    // them apart.
    for (auto& p : servico_->requests())
      if (p.method == "POST") r.push_back(p);
    return r;
  }
  // The local place of C:\SIS\EFQW\GRUPO01\7 under the drive mapping in conf.ini.
  fs::path empresa() const { return pasta_.path() / "SIS" / "EFQW" / "GRUPO01" / "7"; }

  VARIAVEISGLOBAIS::ContextoPastas pastas_;
  Autoridade ac_;
  ParPem parServidor_;
  std::unique_ptr<TlsServer> servico_;
  int idTarefa_ = 0;
  std::string logAntes_;
};

TEST_F(WebServiceVornReinfDb, TheBridgeSendsTheCompanysEventsUnderItsExclusivityFile) {
  instalar(true);
  // Stays empty if the callback never ran, which would otherwise look the same as a refused lock.
  // The watcher thread sets it, and it is read after that thread has been joined.
  std::optional<bool> tomadoDuranteOEnvio;
  const auto respostas = enviarPelaPonte([&] {
    // This test is another process than the sender.
    std::string carimbo;
    tomadoDuranteOEnvio = bloquearDiretorioControle("*REINF*" + empresa().string() + "/", false, carimbo);
    // If the lock was wrongly granted it is given back at once, so the program is not held up and
    // the test fails on its check instead.
    if (*tomadoDuranteOEnvio) liberarDiretorioControle(false);
  });
  const auto lotes = lotesRecebidos();
  ASSERT_EQ(lotes.size(), 1u);
  EXPECT_NE(lotes[0].body.find("<evento Id=\"" + kIdEvento + "\">"), std::string::npos);
  // The last request is the query for P1, so the program fetched the result after sending the
  // batch.
  EXPECT_EQ(servico_->requests().back().target, "/consulta/lotes/P1");
  EXPECT_EQ(respostas, (std::vector<std::string>{"WS_PROCESSANDO_WS", "WS_PROCESSANDO_WS", "WS_TERMINADO_WS"}));
  ASSERT_TRUE(tomadoDuranteOEnvio.has_value());
  EXPECT_FALSE(*tomadoDuranteOEnvio);
  std::string carimbo;
  // The same key as during the send, now obtainable: the refusal came from the program's hold and
  // not from the path. It is released again straight away.
  EXPECT_TRUE(bloquearDiretorioControle("*REINF*" + empresa().string() + "/", false, carimbo));
  liberarDiretorioControle(false);
  EXPECT_FALSE(carimbo.empty());
  // The event's outcome is in its log record.
  EXPECT_NE(vorn_test::readText(empresa() / "LOGREINF.QD"), logAntes_);
}

TEST_F(WebServiceVornReinfDb, AnUnconfirmedEventLogLayoutSendsNothing) {
  // The program's conf.ini now refuses unconfirmed layouts, although the tables are the same as in
  // the test above.
  instalar(false);
  const auto respostas = enviarPelaPonte(nullptr);
  // Neither a batch nor a query reached the service, so the refusal came before any contact with
  // it.
  EXPECT_TRUE(servico_->requests().empty());
  EXPECT_EQ(respostas,
            (std::vector<std::string>{"WS_PROCESSANDO_WS", "WS_PROCESSANDO_WS",
                                      "WS_ERRO_WSErro em WebServiceVorn:Estrutura de 'LOGREINF' não confirmada."}));
  EXPECT_EQ(vorn_test::readText(empresa() / "LOGREINF.QD"), logAntes_);
  // The exclusivity file was not even created: the layout is checked before the company folder is
  // taken.
  EXPECT_FALSE(fs::exists(empresa() / "ControleReinf.qd"));
  EXPECT_FALSE(fs::exists(empresa().parent_path() / "PNLREINF.QD"));
}

}  // namespace
