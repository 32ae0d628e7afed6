#include "server/tasks/maintenance/TTarefaExternaController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "server/tasks/maintenance/tests/ProgramasTeste.h"

namespace fs = std::filesystem;

namespace {

class TTarefaExternaDb : public ProgramasTeste {
 protected:
  std::unique_ptr<TTarefaExternaController> tarefa(std::vector<std::string> linhas) {
    auto t = std::make_unique<TTarefaExternaController>();
    t->setId(5);
    t->setTipoTarefa(10010);
    t->setDescricao("Externa");
    t->getCampoFormularioPorNome("editComandoExecutavel").getValores() = std::move(linhas);
    t->setRelogio(relogio);
    return t;
  }
  // Runs the command and answers the one message it posted.
  std::string executar(std::vector<std::string> linhas) {
    sql("TRUNCATE tb_mensagens CASCADE");
    tarefa(std::move(linhas))->Executar();
    const auto m = mensagens();
    EXPECT_EQ(m.size(), 1u);
    return m.empty() ? std::string() : m[0];
  }
  // Everything in the server's folder but its conf.ini.
  std::vector<std::string> sobrasNoServidor() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(pastaServidor))
      if (e.path().filename() != "conf.ini") r.push_back(e.path().filename().string());
    return r;
  }
};

TEST(TTarefaExterna, TheCommandTextLosesItsLineEndsOnlyBesideAProgramName) {
  struct Caso {
    std::vector<std::string> linhas;
    std::string comando;
  } casos[] = {
      {{"C:\\Ferramentas\\rotina.exe"}, "C:\\Ferramentas\\rotina.exe"},
      {{"echo a", "echo b"}, "echo a\r\necho b\r\n"},
      {{"call x.bat", "pause"}, "call x.batpause"},
      // Only the lower-case extensions join the lines.
      {{"C:\\ROTINA.EXE"}, "C:\\ROTINA.EXE\r\n"},
      {{}, ""},
  };
  for (const auto& c : casos) {
    TTarefaExternaController t;
    t.getCampoFormularioPorNome("editComandoExecutavel").getValores() = c.linhas;
    EXPECT_EQ(t.getComandoExecutavel(), c.comando);
  }
  TTarefaExternaController t;
  const auto& def = t.getCampoFormularioPorNome("editComandoExecutavel").getDefinicao();
  EXPECT_EQ(def.getTipo(), tcEdit);
  EXPECT_FALSE(def.getRequerido());
  EXPECT_EQ(t.getCampos().count(), 1);
}

TEST_F(TTarefaExternaDb, TheExitCodeDecidesAndBothStreamsAreInTheMessage) {
  EXPECT_EQ(executar({"echo out; echo err >&2; exit 3"}), "10002|Processo executado com Erros :out\nerr\n");
  EXPECT_EQ(executar({"printf 'ol\\303\\241'"}), "10003|Processo executado com Sucesso. : olá");
  // Two lines run one after the other; output that is not UTF-8 is
  // Windows-1252.
  EXPECT_EQ(executar({"echo a", "printf '\\351'"}), "10003|Processo executado com Sucesso. : a\né");
  // Nothing to read: the command sees the end of its input at once.
  EXPECT_EQ(executar({"cat; read x; echo fim"}), "10003|Processo executado com Sucesso. : fim\n");
  // An empty command is a command that does nothing.
  EXPECT_EQ(executar({}), "10003|Processo executado com Sucesso. : ");
  EXPECT_EQ(executar({"kill -9 $$"}), "10002|Processo executado com Erros :");
  EXPECT_TRUE(sobrasNoServidor().empty());
}

TEST_F(TTarefaExternaDb, TheRunIsFramedByItsLogLines) {
  tarefa({"true"})->Executar();
  EXPECT_EQ(logs(10002),
            (std::vector<std::string>{"A tarefa 5 - Externa foi iniciada.",
                                      "Processo executado com Sucesso. : ", "A tarefa 5 - Externa foi finalizada."}));
}

// A file named in the field runs by itself: a shell would split the blank
// in its folder's name.
TEST_F(TTarefaExternaDb, AnExistingFileRunsWithoutAShell) {
  const fs::path rotina = raiz / "C" / "Minhas Ferramentas" / "rotina.exe";
  fs::create_directories(rotina.parent_path());
  fs::copy_file(VORN_DESKTOP_FALSO, rotina);
  gravar(rotina.string() + ".modo", "args\nescrever 3\n");
  EXPECT_EQ(executar({"C:\\Minhas Ferramentas\\rotina.exe"}), "10003|Processo executado com Sucesso. : xxx");
  EXPECT_EQ(ler(rotina.string() + ".args"), "");

  gravar(rotina.string() + ".modo", "sair 4\n");
  EXPECT_EQ(executar({"C:\\Minhas Ferramentas\\rotina.exe"}), "10002|Processo executado com Erros :");

  fs::permissions(rotina, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(executar({"C:\\Minhas Ferramentas\\rotina.exe"}), "10002|Erro executando comandos. Código: 13");
  EXPECT_EQ(logs(10002).back(), "A tarefa 5 - Externa foi finalizada.");
  EXPECT_TRUE(sobrasNoServidor().empty());
}

}  // namespace
