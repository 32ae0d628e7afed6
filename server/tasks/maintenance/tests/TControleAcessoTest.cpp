/*
 * Exercises exclusive access to a data folder, which rests on one-byte locks in EXCLUSIV.EXC and
 * on a table of names in USUARIOS.EXC. A second program or process takes or probes slots from
 * outside, while the control under test takes, lists and releases the folder. The byte offset of a
 * lock is the slot number, and the same number picks the line of the name table. Only the locks
 * decide who gets in; the names serve the lists shown to people.
 */
#include "server/tasks/maintenance/TControleAcesso.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/base/Exception.h"
#include "platform/files/FileNames.h"
#include "platform/testing/Files.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/tasks/maintenance/TControleAcessoStudio.h"
#include "server/tasks/maintenance/tests/PastasTeste.h"

namespace fs = std::filesystem;

namespace {

// A data folder of a desktop system on drive X:.
class ControleAcessoBase : public DriveX {
 protected:
  // User 1001 makes the control hold slot 1201, which is 200 above the user number; the tests
  // below probe that byte.
  void SetUp() override {
    DriveX::SetUp();
    criarPasta(pasta);
    controle.definirUsuario(1001);
    controle.setNomeUsuario("Cópia de Segurança");
  }

  std::string local(const std::string& nome) const { return (DriveX::local(pasta) / nome).string(); }
  // A table where the desktop programs wrote the names of their slots.
  void escreverUsuarios(const std::map<int, std::string>& nomes) const {
    std::string texto;
    // Line k, counted from zero, belongs to slot k, so a slot without a name still needs its empty
    // line. With {5, "ANA"}, five bare line ends come before ANA.
    for (int k = 0; k < 3010; ++k) texto += (nomes.count(k) ? nomes.at(k) : "") + "\r\n";
    std::ofstream(local("USUARIOS.EXC"), std::ios::binary) << texto;
  }

  const std::string pasta = "X:\\EFQW\\G1\\";
  TControleAcessoStudio controle;
};

using ControleAcesso = ControleAcessoBase;
using ControleAcessoProc = ControleAcessoBase;
using Par = OutroPrograma;

TEST_F(ControleAcessoProc, TheServerHoldsSlot1201AndWritesOnlyItsLine) {
  ASSERT_TRUE(controle.obterAcessoExclusivo(pasta));
  EXPECT_TRUE(controle.possuiAcessoExclusivo(pasta));
  EXPECT_EQ(fs::file_size(local("EXCLUSIV.EXC")), 0u);

  Par outro(local("EXCLUSIV.EXC"));
  // "held" is the answer to a refused lock. The two requests after it succeed, which shows that
  // the server took one byte and neither its neighbour nor the user's own number.
  EXPECT_EQ(outro.send("lock 1201 1"), "held");
  EXPECT_EQ(outro.send("lock 1202 1"), "ok");
  EXPECT_EQ(outro.send("lock 1001 1"), "ok");

  // The table is expected in a single-byte encoding, with ó as F3 and ç as E7. The literal is
  // split before the last letter because "a" is a hex digit and would be read as part of the
  // escape.
  std::string esperado;
  for (int k = 0; k < 3010; ++k)
    esperado += (k == 1201 ? std::string("C\xF3pia de Seguran\xE7"
                                         "a")
                           : "") +
                "\r\n";
  EXPECT_EQ(vorn_test::readText(local("USUARIOS.EXC")), esperado);
  // Locking a byte past the end of a file does not make it longer, so the lock file stays empty.
  EXPECT_EQ(fs::file_size(local("EXCLUSIV.EXC")), 0u);

  controle.liberarAcessoExclusivo(pasta);
  EXPECT_FALSE(controle.possuiAcessoExclusivo(pasta));
  EXPECT_EQ(outro.send("lock 1201 1"), "ok");
  // The name stays: the table only informs.
  EXPECT_EQ(vorn_test::readText(local("USUARIOS.EXC")), esperado);
}

TEST_F(ControleAcessoProc, WhoIsInTheFolderIsListedAndKeepsTheServerOut) {
  struct Caso {
    const char* nome;
    std::vector<int> slots;
    std::vector<std::string> lista;
  };
  // Slots 3, 5 and 12 count as users and 2005 and 2500 as blocking. In the third case only 2005 is
  // listed as blocking although 2500 is held too, and 12 has no name in the table, so its line
  // ends after the dash. Slot 1500 refuses the server yet adds nothing to the list.
  const Caso casos[] = {
      {"a desktop user", {5}, {"Usuários Acessados:", "5 - ANA"}},
      {"a user blocking", {2500}, {"Usuário Bloqueando: 2500 - GERENTE"}},
      {"users and a block",
       {3, 12, 2005, 2500},
       {"Usuário Bloqueando: 2005 - REINDEXANDO", "Usuários Acessados:", "3 - BETO", "12 - "}},
      {"a slot in neither listed range", {1500}, {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    escreverUsuarios({{5, "ANA"}, {3, "BETO"}, {2005, "REINDEXANDO"}, {2500, "GERENTE"}});
    ASSERT_TRUE(plat::createEmptyFile(local("EXCLUSIV.EXC")));
    // A new partner for each pass, since slots still locked from the pass before would show up in
    // this list.
    Par outro(local("EXCLUSIV.EXC"));
    for (int slot : caso.slots) ASSERT_EQ(outro.send("lock " + std::to_string(slot) + " 1"), "ok");

    EXPECT_FALSE(controle.obterAcessoExclusivo(pasta));
    EXPECT_FALSE(controle.possuiAcessoExclusivo(pasta));
    EXPECT_EQ(controle.listarUsuarios(pasta), caso.lista);
    EXPECT_EQ(outro.send("probe 1201 1"), "free");  // nothing stayed held
  }
}

TEST_F(ControleAcessoProc, AClassicLockOfAnotherProcessCounts) {
  // Other programs lock with classic POSIX record locks; ours are
  // open-file-description locks, which the kernel sets against those.
  ASSERT_TRUE(plat::createEmptyFile(local("EXCLUSIV.EXC")));
  // The child reports through the first pipe that it has its lock, and waits on the second until
  // the parent is done. A classic record lock ends with its process, so the child must stay alive
  // meanwhile.
  int pronto[2], fim[2];
  ASSERT_EQ(::pipe(pronto), 0);
  ASSERT_EQ(::pipe(fim), 0);
  const pid_t filho = ::fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    const int fd = ::open(local("EXCLUSIV.EXC").c_str(), O_RDWR);
    struct flock f {};
    f.l_type = F_WRLCK;
    f.l_whence = SEEK_SET;
    f.l_start = 7;
    f.l_len = 1;
    const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &f) == 0) ? '1' : '0';
    (void)!::write(pronto[1], &ok, 1);
    char c;
    (void)!::read(fim[0], &c, 1);
    ::_exit(0);
  }
  char ok = '0';
  ASSERT_EQ(::read(pronto[0], &ok, 1), 1);
  EXPECT_EQ(ok, '1');
  EXPECT_FALSE(controle.obterAcessoExclusivo(pasta));
  // Entry 0 is the heading, so the first user is entry 1.
  EXPECT_EQ(controle.listarUsuarios(pasta).at(1).substr(0, 4), "7 - ");
  (void)!::write(fim[1], "x", 1);
  // Reaping the child makes sure that its lock is gone before the last attempt below.
  int estado = 0;
  ::waitpid(filho, &estado, 0);
  for (int fd : {pronto[0], pronto[1], fim[0], fim[1]}) ::close(fd);
  EXPECT_TRUE(controle.obterAcessoExclusivo(pasta));
}

// Holding is a state and not a count: the second call succeeds without nesting.
TEST_F(ControleAcessoProc, TakingTwiceHoldsOnceAndOneReleaseFrees) {
  ASSERT_TRUE(controle.obterAcessoExclusivo(pasta));
  ASSERT_TRUE(controle.obterAcessoExclusivo(pasta));
  Par outro(local("EXCLUSIV.EXC"));
  EXPECT_EQ(outro.send("probe 1201 1"), "locked");
  controle.liberarAcessoExclusivo(pasta);
  EXPECT_EQ(outro.send("probe 1201 1"), "free");
  EXPECT_FALSE(controle.possuiAcessoExclusivo(pasta));
}

TEST_F(ControleAcessoProc, DestroyingTheControlDropsEveryFolder) {
  criarPasta("X:\\EFQW\\G2\\");
  {
    // The inner block ends this control's life before the probes, with both folders still held and
    // no release called.
    TControleAcesso outroControle;
    outroControle.definirUsuario(1001);
    ASSERT_TRUE(outroControle.obterAcessoExclusivo(pasta));
    ASSERT_TRUE(outroControle.obterAcessoExclusivo("X:\\EFQW\\G2\\"));
  }
  Par g1(local("EXCLUSIV.EXC"));
  EXPECT_EQ(g1.send("probe 1201 1"), "free");
  Par g2(DriveX::local("X:\\EFQW\\G2\\EXCLUSIV.EXC"));
  EXPECT_EQ(g2.send("probe 1201 1"), "free");
}

// Classic record locks would not conflict inside one process; locks tied to the open file
// description do.
TEST_F(ControleAcesso, TwoControlsOfOneProcessExcludeEachOther) {
  TControleAcesso outro;
  outro.definirUsuario(1001);
  ASSERT_TRUE(controle.obterAcessoExclusivo(pasta));
  EXPECT_FALSE(outro.obterAcessoExclusivo(pasta));
  controle.liberarAcessoExclusivo(pasta);
  EXPECT_TRUE(outro.obterAcessoExclusivo(pasta));
}

TEST_F(ControleAcesso, TheRecordEnginesUseOfTheFolderIsAPresence) {
  VARIAVEISGLOBAIS::ContextoPastas guarda;
  vg.DiretorioPrincipal = local("");
  vg.NumeroUsuario = 7;
  // The returned value identifies this use and is needed to clear it; -1 means that it was
  // refused.
  const int uso = vg.RequerExclusividade(tdsPrincipal, true, false);
  ASSERT_NE(uso, -1);
  EXPECT_FALSE(controle.obterAcessoExclusivo(pasta));
  EXPECT_EQ(controle.listarUsuarios(pasta).at(1), "7 - ");
  vg.LimpaExclusividade(uso);
  EXPECT_TRUE(controle.obterAcessoExclusivo(pasta));
}

TEST_F(ControleAcesso, WithoutControlNothingIsLockedOrWritten) {
  controle.setSemControle(true);
  EXPECT_TRUE(controle.obterAcessoExclusivo(pasta));
  // Even a folder that does not exist is granted here, whereas a control in its normal mode throws
  // for it.
  EXPECT_TRUE(controle.obterAcessoExclusivo("X:\\EFQW\\NAOEXISTE\\"));
  EXPECT_FALSE(fs::exists(local("EXCLUSIV.EXC")));
  EXPECT_FALSE(fs::exists(local("USUARIOS.EXC")));
}

TEST_F(ControleAcesso, AMissingFolderIsRefused) {
  try {
    controle.obterAcessoExclusivo("X:\\EFQW\\NAOEXISTE\\");
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Diretório informado não existe.: X:\\EFQW\\NAOEXISTE\\");
  }
}

TEST_F(ControleAcesso, ALockFileThatCannotBeOpenedMakesTheFolderBusy) {
  // A directory under the lock file's name cannot be opened for writing even by root, whom
  // permission bits would not stop.
  fs::create_directories(local("EXCLUSIV.EXC"));
  EXPECT_FALSE(controle.obterAcessoExclusivo(pasta));
}

TEST_F(ControleAcesso, NamesOfTheUserTable) {
  TDiretorioAcessado d("X:\\EFQW\\G1");  // the trailing backslash is added
  EXPECT_EQ(d.getDiretorio(), pasta);
  EXPECT_EQ(d.lerNomeUsuario(5), "");  // no table yet
  std::ofstream(local("USUARIOS.EXC"), std::ios::binary) << "\r\nUM\r\n";
  EXPECT_EQ(d.lerNomeUsuario(1), "UM");
  EXPECT_EQ(d.lerNomeUsuario(2), "");  // the table is shorter
  EXPECT_EQ(d.lerNomeUsuario(0), "");
  d.gravarNomeUsuario(3010, "FORA");  // beyond the numbering: nothing
  d.gravarNomeUsuario(0, "FORA");
  EXPECT_EQ(vorn_test::readText(local("USUARIOS.EXC")), "\r\nUM\r\n");

  // A table written with a byte-order mark keeps its encoding.
  std::ofstream(local("USUARIOS.EXC"), std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBF\r\nJOS\xC3\x89\r\n";
  d.gravarNomeUsuario(3, "Cópia");
  const std::string texto = vorn_test::readText(local("USUARIOS.EXC"));
  EXPECT_EQ(texto.substr(0, 14), "\xEF\xBB\xBF\r\nJOS\xC3\x89\r\n\r\n");
  EXPECT_EQ(d.lerNomeUsuario(3), "Cópia");
  EXPECT_EQ(d.lerNomeUsuario(1), "JOSÉ");
}

TEST_F(ControleAcesso, TheNameIsTrimmedAndRewrittenInHeldFolders) {
  ASSERT_TRUE(controle.obterAcessoExclusivo(pasta));
  controle.setNomeUsuario("  Backup noturno ");
  EXPECT_EQ(controle.getNomeUsuario(), "Backup noturno");
  TDiretorioAcessado d(pasta);
  // A separate object reads the name back, so it must have reached the file when it was set,
  // without taking the folder again.
  EXPECT_EQ(d.lerNomeUsuario(1201), "Backup noturno");
  controle.setNomeUsuario("   ");
  EXPECT_EQ(controle.getNomeUsuario(), "");
}

}  // namespace
