#include "server/tasks/maintenance/TTarefaDownNegativasController.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include <memory>

#include "platform/base/Exception.h"
#include "platform/process/ProcessList.h"
#include "platform/process/ProgramLauncher.h"
#include "server/tasks/maintenance/tests/ProgramasTeste.h"

namespace fs = std::filesystem;

namespace {

// The task kills every GEQW.EXE of the user after a raised run, so the tests
// of this suite, each in its own process, take turns: one would otherwise
// kill the office manager another is running.
class VezGeqw {
 public:
  VezGeqw() {
    const auto arquivo = fs::temp_directory_path() / ("vorn-testes-geqw-" + std::to_string(::getuid()) + ".lock");
    fd_ = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~VezGeqw() {
    if (fd_ >= 0) ::close(fd_);
  }
  VezGeqw(const VezGeqw&) = delete;
  VezGeqw& operator=(const VezGeqw&) = delete;

 private:
  int fd_ = -1;
};

class TTarefaDownNegativasDb : public ProgramasTeste {
 protected:
  TTarefaDownNegativasDb() {
    gravar(pastaServidor / "conf.ini", "[VORN]\r\nPort=8080\r\n[CERTIDOES]\r\nProgramaCaptura=" + captura + "\r\n");
  }

  std::unique_ptr<TTarefaDownNegativasController> tarefa(std::vector<std::string> empresas) {
    auto t = std::make_unique<TTarefaDownNegativasController>();
    t->setId(2);
    t->setTipoTarefa(10002);
    t->setDescricao("Certidões");
    t->setBase("G1");
    t->getSistema().setSigla("GEQW");
    t->getListaCodigosEmpresas() = std::move(empresas);
    return t;
  }
  // A capture program left running, as another run may leave it.
  plat::ChildProcess iniciarCaptura() {
    const fs::path arquivo = raiz / captura;
    fs::copy_file(VORN_DESKTOP_FALSO, arquivo, fs::copy_options::overwrite_existing);
    gravar(arquivo.string() + ".modo", "esperar\n");
    plat::SpawnOptions o;
    o.argv = {arquivo.string()};
    return plat::ProgramLauncher::start(o);
  }
  // The first run's wait raises (the task's clock fails); the program then
  // does what `depois` says.
  void primeiraEsperaFalha(const std::string& depois) {
    relogio.aoDormir = [this, depois, falhou = false]() mutable {
      if (falhou) return;
      falhou = true;
      gravar(programa("GEQW").string() + ".modo", depois);
      throw plat::Exception("relógio parado");
    };
  }

  VezGeqw vez_;
  const std::string captura = "CAPT" + std::to_string(::getpid()) + ".EXE";
};

TEST_F(TTarefaDownNegativasDb, TheListHoldsTheOfficeManagerAndTheCaptureProgram) {
  EXPECT_EQ(tarefa({})->getAplicativosAuxiliares(), (std::set<std::string>{"GEQW.EXE", captura}));
}

TEST_F(TTarefaDownNegativasDb, ARaisedRunIsFollowedByOneCleanUpAndANewRun) {
  instalarPrograma("GEQW", "esperar\n");
  plat::ChildProcess capturaAntiga = iniciarCaptura();
  auto t = tarefa({"1"});
  const int run = iniciarExecucao(*t);
  primeiraEsperaFalha("");
  t->Executar();
  EXPECT_EQ(status(run), std::vector<std::string>{"1/10004"});
  EXPECT_TRUE(capturaAntiga.wait(std::chrono::seconds(10)));
  EXPECT_EQ(capturaAntiga.signal(), SIGKILL);
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(TTarefaDownNegativasDb, AGoodFirstRunLeavesTheCaptureProgramAlone) {
  instalarPrograma("GEQW", "");
  plat::ChildProcess capturaAntiga = iniciarCaptura();
  auto t = tarefa({"1", "2"});
  const int run = iniciarExecucao(*t);
  t->Executar();
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10004", "2/10004"}));
  EXPECT_FALSE(capturaAntiga.wait(std::chrono::milliseconds(0)));
}

// A program that fails every run is given up after three; the next company
// still runs.
TEST_F(TTarefaDownNegativasDb, AProgramThatAlwaysFailsIsGivenUpAfterThreeRuns) {
  instalarPrograma("GEQW", "sair 1\n");
  auto t = tarefa({"1", "2"});
  const int run = iniciarExecucao(*t);
  t->Executar();
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10005", "2/10005"}));
  const std::string falha =
      "10002|Tarefa não finalizada. O GEQW não está mais respondendo e será encerrado. Código de Saída: 1 Código do "
      "Erro: 0";
  EXPECT_EQ(mensagens(), std::vector<std::string>(6, falha));
}

TEST_F(TTarefaDownNegativasDb, AnErrorInAStepEndsTheRunNamingTheStep) {
  instalarPrograma("GEQW", "");
  // The database refuses to mark the third company as running.
  sql("CREATE FUNCTION recusar() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF NEW.cod_empresa = 3 AND NEW.id_status = 10002 THEN RAISE EXCEPTION 'empresa recusada'; END IF; "
      "RETURN NEW; END $$");
  sql("CREATE TRIGGER recusar BEFORE UPDATE ON tb_tarefa_execucao FOR EACH ROW EXECUTE FUNCTION recusar()");
  auto t = tarefa({"1", "2", "3", "4", "5"});
  const int run = iniciarExecucao(*t);
  t->Executar();
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10004", "2/10004", "3/10005", "4/10001", "5/10001"}));
  // On a loaded machine a slow stand-in may add a "not responding" notice of
  // its own; the step's message is the one that matters.
  const auto m = mensagens();
  const auto etapa = std::find_if(m.begin(), m.end(), [](const std::string& t) {
    return t.starts_with("10002|Problemas na execução da etapa 3 de 5 referente a tarefa '2 - Certidões. O GEQW foi "
                         "forçado a finalizar.\nMensagem: \n");
  });
  ASSERT_NE(etapa, m.end()) << testing::PrintToString(m);
  EXPECT_NE(etapa->find("empresa recusada"), std::string::npos);
}

TEST_F(TTarefaDownNegativasDb, AMissingProgramEndsTheRunAndItsCompany) {
  auto t = tarefa({"1", "2"});
  const int run = iniciarExecucao(*t);
  t->Executar();
  EXPECT_EQ(status(run), (std::vector<std::string>{"1/10005", "2/10001"}));
  EXPECT_EQ(mensagens(),
            std::vector<std::string>{"10002|Não foi possível encontrar o sistema 'GEQW' no caminho indicado nas "
                                     "configurações.\nCaminho selecionado: 'C:\\SIS\\'"});
}

}  // namespace
