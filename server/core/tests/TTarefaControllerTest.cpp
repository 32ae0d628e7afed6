#include "server/core/tarefas/TTarefaController.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"
#include "platform/base/UiHooks.h"
#include "platform/paths/PathMapper.h"
#include "platform/process/ProcessList.h"
#include "platform/process/ProgramLauncher.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/tarefas/ControleVNemExecucao.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/core/testing/ExecucaoTeste.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/model/TAgenda.h"
#include "server/persistence/TContextoTarefa.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TPersisteHistoricoAgendamento.h"
#include "server/persistence/testing/BancoTeste.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ler(const fs::path& arquivo) { return vorn_test::readText(arquivo); }

void gravar(const fs::path& arquivo, const std::string& texto) {
  // Parent folders are created on demand, and an existing file is replaced whole.
  fs::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary) << texto;
}

// Real waits for the stand-in program, bounded (a minute) so a broken test
// still ends.
template <typename Condicao>
bool esperar(Condicao condicao) {
  for (int i = 0; i < 12000; ++i) {
    if (condicao()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// The server program's folder (conf.ini, heartbeats, parameter files) and a
// drive C: holding the systems folder C:\SIS\. DMRecursosDB points at the
// server's folder so the task finds it.
class PastasTarefa {
 public:
  PastasTarefa() {
    fs::create_directories(servidor());
    fs::create_directories(raiz_ / "C" / "SIS");
    gravar(servidor() / "conf.ini", "[VORN]\r\nPort=8080\r\n");
    plat::PathMapper mapa;
    mapa.mapDrive('C', raiz_ / "C");
    plat::PathMapper::setGlobal(mapa);
    // The resources object lives here, while DMRecursosDB is only a global pointer to it; the
    // destructor clears that pointer before freeing the object.
    recursos_ = std::make_unique<TDMRecursosDB>(servidor());
    DMRecursosDB = recursos_.get();
  }
  ~PastasTarefa() {
    DMRecursosDB = nullptr;
    recursos_.reset();
    // The mapping is global too and must not outlive the temporary folder, or a later test would
    // resolve C: to a deleted path.
    plat::PathMapper::setGlobal({});
  }
  fs::path servidor() const { return raiz_ / "servidor"; }
  fs::path unidadeC() const { return raiz_ / "C"; }
  // The local path of C:\SIS\EFQW\SISTEMA\EFQW.EXE, where a task with the system code EFQW looks
  // for its program.
  fs::path programa() const { return raiz_ / "C" / "SIS" / "EFQW" / "SISTEMA" / "EFQW.EXE"; }
  // Installs the stand-in desktop program with what it must do.
  void instalarPrograma(const std::string& modo) const {
    fs::create_directories(programa().parent_path());
    fs::copy_file(VORN_DESKTOP_FALSO, programa(), fs::copy_options::overwrite_existing);
    // The instructions lie beside the program, one to a line, such as "args" or "pid". What the
    // program records appears beside it as well, under the endings .args, .recebido and .pid.
    gravar(programa().string() + ".modo", modo);
  }
  pid_t pidPrograma() const {
    const fs::path arquivo = programa().string() + ".pid";
    // Waits in real time for the program to write its id. The answer is -1 if the file never
    // comes, so callers must check it before passing it to kill, where -1 addresses every process
    // it may signal.
    if (!esperar([&] { return fs::exists(arquivo); })) return -1;
    return std::stoi(ler(arquivo));
  }

 private:
  vorn_test::TempDir tmp_{"tarefa"};
  // raiz_ is initialised from tmp_, so the order of these two members matters.
  const fs::path raiz_ = tmp_.path();
  std::unique_ptr<TDMRecursosDB> recursos_;
};

std::unique_ptr<TTarefaController> tarefaSped(std::vector<std::string> empresas, int tipo = 10001) {
  auto t = std::make_unique<TTarefaController>();
  t->setId(7);
  t->setTipoTarefa(tipo);
  t->setDescricao("Sped d'água");
  t->setBase("GRUPO");
  t->getSistema().setSigla("EFQW");
  t->getListaCodigosEmpresas() = std::move(empresas);
  return t;
}

class TTarefaControllerDb : public BancoTeste {
 protected:
  TTarefaControllerDb() {
    // The context is reached through a static call, so whatever an earlier test left in it has to
    // be cleared.
    TContextoTarefa::atual().limpar();
    // Updates the settings row if there is one; the insert below covers an empty table. The folder
    // is stored without its final backslash, which getPastaSistemas is expected to add.
    sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'C:\\SIS' RETURNING 1");
    if (inteiro("SELECT count(*) FROM tb_configuracao_tarefas") == 0)
      sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, 'C:\\SIS') "
          "RETURNING 1");
    sql("INSERT INTO tb_agendamentos (id_agendamento, descricao) VALUES (12, 'Noturno') RETURNING 1");
  }

  // Records the run of the task (its rows all 10001) and hands the task the
  // run's id and the test's clock.
  int iniciarExecucao(TTarefaController& tarefa) {
    // Without the test's clock the task's waits would not advance relogio_, and the hooks set on
    // it would not run.
    tarefa.setRelogio(relogio_);
    return vorn_test::registrarExecucao(tarefa, 12, "Noturno");
  }
  std::vector<std::string> status(int run) { return vorn_test::statusExecucao(run); }
  // "type|text" of the user messages, in order.
  std::vector<std::string> mensagens() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT tipo_mensagem, mensagem FROM tb_mensagens ORDER BY id_mensagem"))
      r.push_back(l[0].asString() + "|" + l[1].asString());
    return r;
  }
  std::vector<std::string> logs() {
    std::vector<std::string> r;
    for (const auto& l : sql("SELECT mensagem FROM tb_log ORDER BY id_log")) r.push_back(l[0].asString());
    return r;
  }
  // Stands in for VornMonitor: after every pause, takes the published
  // heartbeat; answers how many it took.
  int* monitorarBatimentos() {
    // This replaces the hook the clock had. A test that needs a hook of its own takes a copy of
    // this one afterwards and calls it from there.
    relogio_.aoDormir = [this] {
      const fs::path publicado = pastas_.servidor() / kArqControleVNintermediario;
      if (fs::exists(publicado)) {
        ultimoBatimento_ = ler(publicado);
        // Removing the file is what marks a heartbeat as taken: the next one counts only if the
        // task publishes the file again.
        fs::remove(publicado);
        ++batimentos_;
      }
    };
    return &batimentos_;
  }

  PastasTarefa pastas_;
  TDMMensagens servico_;
  RelogioTeste relogio_;
  int batimentos_ = 0;
  std::string ultimoBatimento_;
};

// The common start of both failures of a watched program. An exit code follows when the program
// ended by itself; only the error code follows when the watch had to end it.
constexpr const char* kNaoResponde = "10002|Tarefa não finalizada. O EFQW não está mais respondendo e será encerrado. ";

TEST_F(TTarefaControllerDb, TheParameterFileTheCommandLineAndTheAnswer) {
  // The leading zero is deliberate: the parameter file keeps "015", while the status row holds the
  // number 15.
  auto tarefa = tarefaSped({"015"});
  auto pasta = std::make_unique<TCampoFormulario>();
  pasta->getDefinicao().setNome("PASTA");
  // Backslashes and quotes show that field values are written as a JSON array with escapes; the
  // field without values below must give [].
  pasta->getValores() = {"C:\\A", "B \"c\""};
  tarefa->getCampos().add(std::move(pasta));
  auto vazio = std::make_unique<TCampoFormulario>();
  vazio->getDefinicao().setNome("VAZIO");
  tarefa->getCampos().add(std::move(vazio));
  const int run = iniciarExecucao(*tarefa);
  // idTarefa in the parameter file is the id of this company's own row in the run, not the task's
  // id 7.
  const int linha =
      inteiro("SELECT id_tarefa_execucao FROM tb_tarefa_execucao WHERE id_agendamento_execucao = $1", {run});
  pastas_.instalarPrograma("copiar\nargs\nretorno Notas conferidas\n");
  const fs::path parametros = pastas_.servidor() / ("parametrosTarefa_" + std::to_string(run) + ".ini");
  EXPECT_EQ(tarefa->getArquivoParametros(), parametros);
  EXPECT_EQ(tarefa->getLinhaComando(),
            "\"C:\\SIS\\EFQW\\SISTEMA\\EFQW.EXE\" _VORN# TAREFA \"" + parametros.string() + "\"");

  tarefa->Executar();

  // The file is Windows-1252 with CR LF line ends, unlike the UTF-8 of the messages. Its name
  // carries the run's id, its port comes from conf.ini.
  EXPECT_EQ(ler(pastas_.programa().string() + ".recebido"),
            "[TAREFA]\r\nTipoTarefa=10001\r\nNomeTipo=Gera\xE7\xE3o de SPED ICMS/IPI\r\nDescricao=Sped d'\xE1gua\r\n"
            "[PARAMETROS]\r\nBase=GRUPO\r\nEmpresa=015\r\nidAgendamento=" +
                std::to_string(run) + "\r\nidTarefa=" + std::to_string(linha) +
                "\r\nportaDireruzi=8080\r\n"
                "[CAMPOS]\r\nPASTA=[\"C:\\\\A\",\"B \\\"c\\\"\"]\r\nVAZIO=[]\r\n");
  // The three arguments arrive joined by bars; the quotes of the command line are gone by then.
  EXPECT_EQ(ler(pastas_.programa().string() + ".args"), "_VORN#|TAREFA|" + parametros.string());
  EXPECT_EQ(status(run), std::vector<std::string>{"15/10004"});
  EXPECT_EQ(logs(), (std::vector<std::string>{"A tarefa 'Sped d'água' etapa 1 foi iniciada.",
                                              "A etapa 1 da tarefa 'Sped d'água' foi finalizada."}));
  const auto m = sql("SELECT * FROM tb_mensagens");
  ASSERT_EQ(m.size(), 1);
  // An answer from the program becomes a message of type 10001, apart from the 10002 used for
  // failures.
  EXPECT_EQ(m[0]["tipo_mensagem"].asInt(), 10001);
  EXPECT_EQ(m[0]["id_operacao"].asInt(), 10007);
  EXPECT_EQ(m[0]["id_sistema_origem"].asInt(), 10003);
  EXPECT_EQ(m[0]["id_sistema_destino"].asInt(), 10007);
  EXPECT_EQ(m[0]["titulo"].asString(), "Uma tarefa 'Geração de SPED ICMS/IPI - Sped d'água' precisa de sua atenção");
  EXPECT_EQ(m[0]["mensagem"].asString(),
            "O Sistema EFQW retornou a seguinte mensagem:\r\nNotas conferidas\r\nAgendamento: 12 - Noturno\r\n"
            "Tarefa: 7 - Sped d'água\r\n");

  // The file outlives the company, not the task.
  EXPECT_TRUE(fs::exists(parametros));
  tarefa.reset();
  EXPECT_FALSE(fs::exists(parametros));
}

// Under a launcher prefix (an interpreter of Windows programs; env stands in
// for one) the program gets the parameter file's Windows path. Runs have
// files of their own.
TEST_F(TTarefaControllerDb, UnderALauncherPrefixTheProgramGetsWindowsPaths) {
  plat::PathMapper mapa;
  mapa.mapDrive('C', pastas_.unidadeC());
  // The parameter file lies in the server's folder, so that folder needs a drive letter before the
  // file can have a Windows path.
  mapa.mapDrive('D', pastas_.servidor());
  plat::PathMapper::setGlobal(mapa);
  plat::ProgramLauncher::setWindowsCommandPrefix("/usr/bin/env");
  pastas_.instalarPrograma("args\n");
  auto tarefa = tarefaSped({"1"});
  const int run = iniciarExecucao(*tarefa);
  tarefa->Executar();
  // The prefix is global; it is taken back right after the run so that programs started later are
  // not affected.
  plat::ProgramLauncher::setWindowsCommandPrefix("");
  EXPECT_EQ(status(run), std::vector<std::string>{"1/10004"});
  EXPECT_EQ(ler(pastas_.programa().string() + ".args"),
            "_VORN#|TAREFA|D:\\parametrosTarefa_" + std::to_string(run) + ".ini");
  auto outra = tarefaSped({"1"});
  iniciarExecucao(*outra);
  // The second task has the same settings and differs only in its run, which is enough to give it
  // a file of its own.
  EXPECT_NE(outra->getArquivoParametros(), tarefa->getArquivoParametros());
}

TEST_F(TTarefaControllerDb, AnAnswerWithoutARunHasThreeLines) {
  // No run is registered, so the text lacks the "Agendamento" line that a scheduled run has.
  auto tarefa = tarefaSped({"1"});
  tarefa->setRelogio(relogio_);
  tarefa->inserirMensagemRetornoSistema("Ok");
  EXPECT_EQ(mensagens(), std::vector<std::string>{"10001|O Sistema EFQW retornou a seguinte mensagem:\r\nOk\r\n"
                                                  "Tarefa: 7 - Sped d'água\r\n"});
  // No answer, or an empty one: no message.
  tarefa->lerRetornoTarefa();
  gravar(tarefa->getArquivoParametros(), "[RETORNO]\r\nMensagens=\r\n");
  tarefa->lerRetornoTarefa();
  EXPECT_EQ(mensagens().size(), 1u);
}

// A program that ends with exit code 3 fails its company, within the first
// wait or after a probe; exit code 0 after a probe is a success.
TEST_F(TTarefaControllerDb, TheExitCodeDecidesWhateverTheTiming) {
  // The watch waits five seconds before its first probe. An end after 2 s falls within that wait
  // and sees no heartbeat; an end after 7 s comes after one probe and its heartbeat. Code 3 fails
  // the company either way.
  struct Caso {
    std::chrono::milliseconds fim;
    int codigo;
    const char* status;
    int batimentos;
  } casos[] = {{2000ms, 3, "1/10005", 0}, {7000ms, 3, "1/10005", 1}, {7000ms, 0, "1/10004", 1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.fim.count()) + " " + std::to_string(c.codigo));
    sql("TRUNCATE tb_mensagens CASCADE");
    // A new clock starts again at zero and has no hooks, so monitorarBatimentos must come after
    // this line.
    relogio_ = RelogioTeste();
    batimentos_ = 0;
    monitorarBatimentos();
    // The program ends with the given code when it gets the signal; until then it publishes its id
    // and waits.
    pastas_.instalarPrograma("sinal " + std::to_string(c.codigo) + "\npid\nesperar\n");
    auto tarefa = tarefaSped({"1"});
    const int run = iniciarExecucao(*tarefa);
    // The action runs when the test clock reaches this moment. Since the process dies in real
    // time, the clock is held until its end can be seen; otherwise the watch might probe a program
    // still running.
    relogio_.em(c.fim, [this] {
      const pid_t pid = pastas_.pidPrograma();
      ASSERT_GT(pid, 0);
      ::kill(pid, SIGUSR1);
      // Our child stays a zombie until the watch reaps it.
      ASSERT_TRUE(esperar([&] { return plat::processState(pid) == plat::ProcessState::Zombie; }));
    });
    tarefa->Executar();
    EXPECT_EQ(status(run), std::vector<std::string>{c.status});
    EXPECT_EQ(batimentos_, c.batimentos);
    if (c.codigo == 0) {
      EXPECT_TRUE(mensagens().empty());
    } else {
      EXPECT_EQ(mensagens(),
                std::vector<std::string>{std::string(kNaoResponde) + "Código de Saída: 3 Código do Erro: 0"});
    }
    // A file left from this case would hand the next one the id of a process that has already
    // ended.
    fs::remove(pastas_.programa().string() + ".pid");
  }
}

TEST_F(TTarefaControllerDb, AStoppedProgramIsEndedAtItsHundredAndFirstFailedProbe) {
  pastas_.instalarPrograma("pid\nparar\nesperar\n");
  auto tarefa = tarefaSped({"1", "2"});
  const int run = iniciarExecucao(*tarefa);
  pid_t pid = -1;
  monitorarBatimentos();
  // Copies the heartbeat hook before it is replaced below; the new hook calls this copy.
  auto monitor = relogio_.aoDormir;
  const fs::path arquivoPid = pastas_.programa().string() + ".pid";
  int programas = 0;
  bool novoPrograma = true;
  relogio_.aoDormir = [&, monitor] {
    // Let no time pass before each company's program has stopped itself:
    // the first pause after a program was ended belongs to the next one.
    if (novoPrograma) {
      pid = pastas_.pidPrograma();
      ASSERT_TRUE(esperar([&] { return plat::processState(pid) == plat::ProcessState::Stopped; }));
      // With the old file gone, pidPrograma waits for the next company's program instead of
      // reading this id again.
      fs::remove(arquivoPid);
      ++programas;
      novoPrograma = false;
    }
    monitor();
    // Becomes true at heartbeat 101, with one program seen, and again at 202 with two. Those are
    // the points where the watch gives up on a program, so the next pause belongs to a new one.
    novoPrograma = batimentos_ == 101 * programas;
  };
  tarefa->Executar();
  EXPECT_EQ(programas, 2);
  EXPECT_EQ(batimentos_, 202);  // 101 for each company
  // Gone, not Zombie: the program was ended and also reaped.
  EXPECT_EQ(plat::processState(pid), plat::ProcessState::Gone);
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10005", "2/10005"}));
  // The program never ended by itself, so the message has no exit code.
  const std::string encerrado = std::string(kNaoResponde) + "Código do Erro: 0";
  EXPECT_EQ(mensagens(), (std::vector<std::string>{encerrado, encerrado}));
  // The heartbeats carry the clock's time: 5 s of waiting per probe.
  EXPECT_GE(relogio_.decorrido, 2 * 101 * 5000ms);
  // Splitting a heartbeat at its line feeds gives three parts.
  EXPECT_EQ(plat::split(ultimoBatimento_, '\n').size(), 3u);
}

TEST_F(TTarefaControllerDb, AChattyProgramNeverBlocks) {
  // The text is larger than a Linux pipe's default capacity, so the program can finish only if its
  // output is drained or not held in a pipe.
  pastas_.instalarPrograma("escrever 204800\n");
  auto tarefa = tarefaSped({"1"});
  const int run = iniciarExecucao(*tarefa);
  relogio_.aoDormir = [] { std::this_thread::sleep_for(1ms); };  // let the program run while time passes
  tarefa->Executar();
  EXPECT_EQ(status(run), std::vector<std::string>{"1/10004"});
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(TTarefaControllerDb, AProgramThatCannotStartFailsItsCompany) {
  pastas_.instalarPrograma("");
  // The file exists but may not be executed, so starting it fails with error 13, EACCES on Linux.
  // Unlike a missing program, this fails one company at a time: the second is tried as well.
  fs::permissions(pastas_.programa(), fs::perms::owner_read | fs::perms::owner_write);
  auto tarefa = tarefaSped({"1", "2"});
  const int run = iniciarExecucao(*tarefa);
  tarefa->Executar();
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10005", "2/10005"}));
  const std::string esperado = "10002|Problemas ao executar tarefa. O EFQW não pode ser iniciado.  Código de Erro: 13";
  // Refused to root as well: no one may run a file without an execute bit.
  EXPECT_EQ(mensagens(), (std::vector<std::string>{esperado, esperado}));
}

TEST_F(TTarefaControllerDb, AMissingProgramEndsTheTask) {
  auto tarefa = tarefaSped({"1", "2", "3"});
  const int run = iniciarExecucao(*tarefa);
  tarefa->Executar();
  // The first company carries the error and the others get 10003 without being tried, since none
  // of them could find the program either.
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10005", "2/10003", "3/10003"}));
  EXPECT_EQ(mensagens(), std::vector<std::string>{"10002|Não foi possível encontrar o sistema 'EFQW' no caminho "
                                                  "indicado nas configurações.\n: 'C:\\SIS\\EFQW\\SISTEMA\\EFQW.EXE'"});
  EXPECT_EQ(logs().size(), 2u);  // the start line, and the error's
}

// A watch that fails for a reason of its own ends the task too.
class TarefaLinhaRuim : public TTarefaController {
 public:
  // The file is present, so the search for the program succeeds and the exception comes from the
  // next stage.
  std::string getLinhaComando() override { throw plat::Exception("sem linha"); }
};

TEST_F(TTarefaControllerDb, AnErrorOfTheWatchEndsTheTask) {
  pastas_.instalarPrograma("");
  TarefaLinhaRuim tarefa;
  tarefa.setId(7);
  tarefa.setTipoTarefa(10001);
  tarefa.setDescricao("d");
  tarefa.getSistema().setSigla("EFQW");
  tarefa.getListaCodigosEmpresas() = {"4", "5"};
  const int run = iniciarExecucao(tarefa);
  tarefa.Executar();
  // Same pattern as for a missing program: 10005 for the current company and 10003 for the rest.
  EXPECT_EQ(status(run), (std::vector<std::string>{"4/10005", "5/10003"}));
  EXPECT_EQ(mensagens(), std::vector<std::string>{"10002|Problemas na execução da etapa 1 de 2 referente a tarefa '7 - "
                                                  "d. O EFQW foi forçado a finalizar.\nMensagem: \nsem linha"});
}

TEST_F(TTarefaControllerDb, AnErrorOfOneCompanyFailsItAndTheNextOneFollows) {
  pastas_.instalarPrograma("");
  auto tarefa = tarefaSped({"1", "2"}, 10099);  // a kind without a title: the parameter file fails
  const int run = iniciarExecucao(*tarefa);
  tarefa->Executar();
  // Here each company fails by itself and the loop goes on. The failure leaves no user message, in
  // contrast to those of the watch.
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10005", "2/10005"}));
  EXPECT_TRUE(mensagens().empty());
  EXPECT_EQ(logs().size(), 2u);  // two start lines, no end line

  // A company code that is not a number leaves Executar.
  tarefa->getListaCodigosEmpresas() = {"x"};
  // The code is needed as a number for the company's row, so this error is not turned into a
  // status; the caller has to deal with it.
  EXPECT_THROW(tarefa->Executar(), plat::Exception);
}

TEST_F(TTarefaControllerDb, NothingIsTouchedWithoutCompaniesOrAfterAStopRequest) {
  pastas_.instalarPrograma("");
  auto vazia = tarefaSped({});
  iniciarExecucao(*vazia);
  vazia->Executar();
  // An empty list ends before the start line is logged and before a parameter file is written.
  EXPECT_TRUE(logs().empty());
  EXPECT_FALSE(fs::exists(vazia->getArquivoParametros()));

  auto tarefa = tarefaSped({"1", "2"});
  const int run = iniciarExecucao(*tarefa);
  EXPECT_TRUE(tarefa->podeContinuarExecucao());
  // The flag is set behind the task's back. The answer changes at once, so it is read from the
  // table at each call and not kept.
  sql("UPDATE tb_agendamento_execucao SET parar_execucao = true WHERE id_agendamento_execucao = $1 RETURNING 1", {run});
  EXPECT_FALSE(tarefa->podeContinuarExecucao());
  tarefa->Executar();
  // The stop is noticed before the first company, so both rows keep their initial 10001.
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10001", "2/10001"}));
  EXPECT_TRUE(logs().empty());

  // A run without a row may go on.
  tarefa->setIdHistoricoAgendamento(run + 100);
  EXPECT_TRUE(tarefa->podeContinuarExecucao());
}

TEST_F(TTarefaControllerDb, AMissingPortIsReportedAndTheServerAskedToEnd) {
  int pedidos = 0;
  // Counts the requests instead of ending the test program. The handler refers to a local
  // variable, so it has to be removed before the test returns.
  plat::ui::setQuitHandler([&] { ++pedidos; });
  auto tarefa = tarefaSped({"1"});
  EXPECT_EQ(tarefa->getPortaDireruzi(), "8080");
  // The section is there but has no Port, which gives one message and one request to quit.
  gravar(pastas_.servidor() / "conf.ini", "[VORN]\r\n");
  EXPECT_EQ(tarefa->getPortaDireruzi(), "");
  // Without the file both checks report: first the missing file, then the missing port. With the
  // call before, that makes three requests and three messages.
  fs::remove(pastas_.servidor() / "conf.ini");
  EXPECT_EQ(tarefa->getPortaDireruzi(), "");
  plat::ui::setQuitHandler({});
  EXPECT_EQ(pedidos, 3);
  EXPECT_EQ(mensagens(), (std::vector<std::string>{
                             "10002|Problemas na definição de portas do servidor.\nPor favor reinstale o servidor.",
                             "10002|Arquivos necessários para o funcionamento do Voduzedo estão faltando.\nPor favor "
                             "reinstale o servidor.",
                             "10002|Problemas na definição de portas do servidor.\nPor favor reinstale o servidor."}));
}

TEST_F(TTarefaControllerDb, TheFgtsDownloaderAnswersBecomeMessages) {
  const fs::path pasta = pastas_.servidor() / "py" / "PROCESSANDO_FD";
  // The text starts with a UTF-8 byte order mark, which must not show up in the message. The
  // literal is split because the F of "Falha" would be read as part of the hex escape.
  gravar(pasta / "Erro.txt", "\xEF\xBB\xBF"
                             "Falha no login");
  // The fields are date, company, group, month and answer, split at the bars; CR LF and LF line
  // ends may be mixed. The answer's text picks the type: "Guia baixada com sucesso" gives 10003,
  // "Excedeu o limite" 10002 and a capitalised "Sucesso" 10004.
  gravar(pasta / "ListaRetorno_FD.txt", "01/12/2026 10:00:00|15|INICIAL|11/2026|Guia baixada com sucesso\r\n"
                                        "01/12/2026 10:01:00|16|INICIAL|11/2026|Excedeu o limite\n"
                                        "01/12/2026 10:02:00|17|INICIAL|11/2026|Sucesso\n");
  auto tarefa = tarefaSped({});
  tarefa->processarListaRetornosFGTSDigital();
  const auto m = mensagens();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0], "10002|Falha no login");
  EXPECT_EQ(m[1], "10003|A empresa 15 do grupo INICIAL processada em 01/12/2026 10:00:00.\r\nRealizou a busca da "
                  "competência 11/2026 e obteve o retorno:\r\n\r\nGuia baixada com sucesso");
  EXPECT_TRUE(m[2].starts_with("10002|A empresa 16 ")) << m[2];
  EXPECT_TRUE(m[3].starts_with("10004|A empresa 17 ")) << m[3];
  // Both files are removed once read, so the same answers are not reported twice.
  EXPECT_FALSE(fs::exists(pasta / "Erro.txt"));
  EXPECT_FALSE(fs::exists(pasta / "ListaRetorno_FD.txt"));

  // A short line ends the list; the lines before it keep their messages.
  sql("TRUNCATE tb_mensagens CASCADE");
  // The second line has only fields 0 to 2. Reading field 3 fails, which gives the "(3)" in the
  // message, and company 17 is never reached. The file is removed all the same.
  gravar(pasta / "ListaRetorno_FD.txt", "a|15|G|11/2026|sucesso\nb|16|G\nc|17|G|11/2026|sucesso\n");
  tarefa->processarListaRetornosFGTSDigital();
  const auto n = mensagens();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_TRUE(n[0].starts_with("10003|A empresa 15 "));
  EXPECT_EQ(n[1], "10002|Erro no processo de leitura do retorno da tarefa Download Guia FGTS Mensal .\nMensagem: "
                  "\nÍndice da lista fora dos limites (3)");
  EXPECT_FALSE(fs::exists(pasta / "ListaRetorno_FD.txt"));
}

TEST_F(TTarefaControllerDb, TheDirectLogLineAndTheFolders) {
  TTarefaControllerDireruzi tarefa;
  tarefa.setRelogio(relogio_);
  tarefa.getSistema().setSigla("EFQW");
  tarefa.setBase("INICIAL");
  tarefa.inserirLog("linha de depuração", 10999);
  // The line is written with the type it was given, and no run is needed for it.
  EXPECT_EQ(inteiro("SELECT tipo_log FROM tb_log WHERE mensagem = 'linha de depuração'"), 10999);
  EXPECT_EQ(tarefa.getPastaSistemas(), "C:\\SIS\\");
  EXPECT_EQ(tarefa.getDiretorioPrincipal(), "C:\\SIS\\EFQW\\INICIAL\\");
  // The base comes from the client: it may not climb out of the system's folder.
  tarefa.setBase("..\\..\\WINDOWS");
  EXPECT_THROW(tarefa.getDiretorioPrincipal(), plat::Exception);
  tarefa.setBase("INICIAL");
  // The server's own folder comes as a local path with a final slash, whereas the systems folders
  // stay in Windows form.
  EXPECT_EQ(tarefa.getPastaDireruziVORN(), pastas_.servidor().string() + "/");

  // Under a launcher prefix the program reads the parameter file's Windows path.
  plat::PathMapper mapa;
  mapa.mapDrive('C', pastas_.unidadeC());
  mapa.mapDrive('D', pastas_.servidor());
  plat::PathMapper::setGlobal(mapa);
  plat::ProgramLauncher::setWindowsCommandPrefix("wine");
  // Only the text is built, so the interpreter need not be installed. A task without a run has id
  // 0, hence the name parametrosTarefa_0.ini.
  EXPECT_EQ(tarefa.getLinhaComando(),
            "\"C:\\SIS\\EFQW\\SISTEMA\\EFQW.EXE\" _VORN# TAREFA \"D:\\parametrosTarefa_0.ini\"");
  plat::ProgramLauncher::setWindowsCommandPrefix("");
}

// ---- without the database

class TTarefaControllerPastas : public ::testing::Test {
 protected:
  PastasTarefa pastas_;
  RelogioTeste relogio_;
};

TEST_F(TTarefaControllerPastas, WaitsPassOneSecondMoreThanAskedWithHeartbeatsInLongOnes) {
  // Negative waits count as zero, and one second is added: -3 gives 1 s, 600 gives 601 s. The 900
  // s wait publishes two heartbeats and takes 800 ms more than its 901 s.
  struct Caso {
    int segundos;
    std::chrono::milliseconds decorrido;
    int batimentos;
  } casos[] = {{-3, 1000ms, 0}, {0, 1000ms, 0}, {1, 2000ms, 0}, {600, 601000ms, 0}, {900, 901000ms + 800ms, 2}};
  for (const auto& c : casos) {
    RelogioTeste relogio;
    int batimentos = 0;
    const fs::path publicado = pastas_.servidor() / kArqControleVNintermediario;
    relogio.aoDormir = [&] {
      // remove answers true only if the file was there, so this takes a heartbeat and counts it in
      // one step.
      if (fs::remove(publicado)) ++batimentos;
    };
    TTarefaController tarefa;
    tarefa.setRelogio(relogio);
    tarefa.aguardarSegundos(c.segundos);
    EXPECT_EQ(relogio.decorrido, c.decorrido) << c.segundos;
    EXPECT_EQ(batimentos, c.batimentos) << c.segundos;
  }
}

TEST_F(TTarefaControllerPastas, AFolderIsDeletedWithAllButItsHiddenEntries) {
  TTarefaController tarefa;
  const fs::path base = pastas_.servidor() / "apagar";
  // A folder that does not exist counts as deleted.
  EXPECT_TRUE(tarefa.deletarDiretorio((base / "nao-existe").string() + "/"));

  gravar(base / "a" / "b" / "arquivo.txt", "x");
  gravar(base / "c.txt", "y");
  fs::create_directories(base / "vazia");
  EXPECT_TRUE(tarefa.deletarDiretorio(base.string() + "/"));
  EXPECT_FALSE(fs::exists(base));

  gravar(base / "sub" / ".oculto", "z");
  gravar(base / "sub" / "visivel.txt", "w");
  // Still true although something is left: the hidden file is spared, and with it the folders that
  // lead to it. This call also shows that the final slash is optional.
  EXPECT_TRUE(tarefa.deletarDiretorio(base.string()));
  EXPECT_TRUE(fs::exists(base / "sub" / ".oculto"));
  EXPECT_FALSE(fs::exists(base / "sub" / "visivel.txt"));

  // The same folder in Windows form, through the mapped drive.
  gravar(pastas_.servidor() / ".." / "C" / "SIS" / "X" / "f.txt", "v");
  EXPECT_TRUE(tarefa.deletarDiretorio("C:\\SIS\\X\\"));
  EXPECT_FALSE(fs::exists(pastas_.servidor() / ".." / "C" / "SIS" / "X"));
}

TEST_F(TTarefaControllerPastas, PreProcessedFolderSetting) {
  TTarefaControllerDireruzi tarefa;
  struct Caso {
    const char* conf;
    bool usar;
  } casos[] = {{"[MIQW]\r\nPastaPreProcessados=sim\r\n", true},
               {"[MIQW]\r\nPastaPreProcessados=SIM\r\n", true},
               {"[MIQW]\r\nPastaPreProcessados=nao\r\n", false},
               {"[VORN]\r\nPort=1\r\n", false}};
  for (const auto& c : casos) {
    // The same task object is asked each time, so the setting has to be read afresh from the file.
    // Its value is compared without regard to case, and a missing key means false.
    gravar(pastas_.servidor() / "conf.ini", c.conf);
    EXPECT_EQ(tarefa.usarPastaPreProcessados(), c.usar) << c.conf;
  }
  fs::remove(pastas_.servidor() / "conf.ini");
  // A missing file also means false, and the call must not throw.
  EXPECT_FALSE(tarefa.usarPastaPreProcessados());
}

TEST(TTarefaController, ESocialFolderOfACompany) {
  // The last argument selects the folder name, and the final backslash of the base is optional:
  // exactly one separator is put in either way.
  EXPECT_EQ(getDiretorioEsocialEmpresa("C:\\S\\DPQW\\INICIAL", "15", 1), "C:\\S\\DPQW\\INICIAL\\15\\ESOCIAL\\");
  EXPECT_EQ(getDiretorioEsocialEmpresa("C:\\S\\", "15", 2), "C:\\S\\15\\ESOCIAL-PRE_FICTICIOS\\");
}

TEST(GanchosSubsistemas, DefaultsUntilASubsystemInstallsItsOwn) {
  // With nothing installed the two commands do nothing that the test could notice, and every
  // folder counts as free.
  bufferizarCadastros();
  enviarComandoFecharWS();
  EXPECT_TRUE(pastaEmpresaLivre("C:\\S\\DPQW\\G\\1\\"));
  int chamadas = 0;
  std::string pasta;
  instalarBufferizarCadastros([&] { ++chamadas; });
  // Adding 10 rather than 1 tells the hooks apart: the total of 11 is reached only if each command
  // ran its own hook once.
  instalarEnviarComandoFechar([&] { chamadas += 10; });
  instalarPodeAcessarDiretorio([&](const std::string& p) {
    pasta = p;
    return false;
  });
  bufferizarCadastros();
  enviarComandoFecharWS();
  EXPECT_FALSE(pastaEmpresaLivre("C:\\X\\"));
  EXPECT_EQ(chamadas, 11);
  EXPECT_EQ(pasta, "C:\\X\\");
  // The hooks refer to local variables, so they must be removed before the test returns. An empty
  // function brings back the default, as the last check shows.
  instalarBufferizarCadastros({});
  instalarEnviarComandoFechar({});
  instalarPodeAcessarDiretorio({});
  EXPECT_TRUE(pastaEmpresaLivre("C:\\X\\"));
}

}  // namespace
