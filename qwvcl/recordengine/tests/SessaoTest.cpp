/*
 * Exercises two kinds of lock kept by the global vg: numbered sessions, held as bytes of
 * SESSAO.BD, and shared or exclusive use of a folder, held as bytes of EXCLUSIV.EXC. The fixture
 * points vg at a temporary folder and replaces the sleep with a counter, so retries are measured
 * without real waiting. Conflicts come either from a helper process that locks bytes of the same
 * file or from a second request through vg itself. Because vg and the platform hooks are global,
 * what a test leaves held or installed has to be undone in TearDown.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/files/File.h"
#include "platform/files/FileNames.h"
#include "platform/files/Retry.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "qwvcl/recordengine/tests/EdicaoTabela.h"

namespace {

// Totals for the whole program: SetUp zeroes them, and a test that measures a second stretch
// zeroes esperas again itself.
int esperas = 0;
int esperado = 0;
void contarEspera(int ms) {
  ++esperas;
  esperado += ms;
}

class Sessao : public ::testing::Test {
 protected:
  void SetUp() override {
    vg.DiretorioPrincipal = dir.pathWithSlash();
    // User 7 is why the exclusivity tests probe byte 7 for shared use and byte 107 for an
    // exclusive request.
    vg.NumeroUsuario = 7;
    esperas = esperado = 0;
    plat::setSleepFunction(contarEspera);
  }
  void TearDown() override {
    // Some tests end with a session still held, such as session 3 in
    // HeldSessionIsRefusedToItsOwnProgram; without this it would carry over into the next test.
    vg.EncerraSessaoBD();
    plat::setSleepFunction(nullptr);
    plat::ui::setMessageHandler(nullptr);
    plat::ui::setCursorHandler(nullptr);
  }
  // Returns the message of the plat::Exception thrown by f, or an empty string when nothing is
  // thrown. Exceptions of other types pass through and fail the test.
  template <typename F>
  static std::string erroDe(F&& f) {
    try {
      f();
    } catch (const plat::Exception& e) {
      return e.what();
    }
    return {};
  }
  std::string arquivo(const std::string& nome) { return dir / nome; }

  vorn_test::TempDir dir;
  // Declared after dir, so it is destroyed first, while the temporary folder object still exists.
  VARIAVEISGLOBAIS::ContextoPastas guarda;
};

using SessaoProc = Sessao;
using ExclusividadeProc = Sessao;

// Session numbers a grid draws from 2^31 up arrive as negative ints; they
// name the bytes 2^31 to 2^32 - 1 of the session file.
const unsigned kSessoesAltas[] = {0x80000000u, 0x80001234u, 0x80003039u, 0xFFFFFFFFu};

// The text quotes the description given to IniciaSessaoBD, so it matches only calls made with
// "Cadastro".
const char* const kEmUso =
    "N\u00e3o foi poss\u00edvel abrir Sess\u00e3o 'Cadastro'. Arquivos em uso por outro(s) usu\u00e1rio(s).";

}  // namespace

TEST_F(SessaoProc, HeldByAnotherProgramFailsAfterFourAttempts) {
  // The helper opens the file before vg has touched it, so the test creates it first.
  ASSERT_TRUE(plat::createEmptyFile(arquivo("SESSAO.BD")));
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  ASSERT_EQ(outro.send("open " + arquivo("SESSAO.BD") + " rw none"), "ok");
  ASSERT_EQ(outro.send("lock 7 1"), "ok");
  EXPECT_EQ(erroDe([] { vg.IniciaSessaoBD(7, "Cadastro"); }), kEmUso);
  EXPECT_EQ(esperas, 3);  // 4 attempts, 1 second apart
  EXPECT_EQ(esperado, 3000);
  vg.IniciaSessaoBD(8, "Outra");  // other sessions are free
  outro.stop();
  esperas = 0;
  // With the helper gone the first attempt succeeds, so no wait is counted.
  vg.IniciaSessaoBD(7, "Cadastro");
  EXPECT_EQ(esperas, 0);
}

TEST_F(SessaoProc, OtherProgramsSeeTheSessionUntilItIsReleased) {
  vg.IniciaSessaoBD(7, "Cadastro");
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  ASSERT_EQ(outro.send("open " + arquivo("SESSAO.BD") + " rw none"), "ok");
  EXPECT_EQ(outro.send("lock 7 1"), "held");
  vg.FinalizaSessaoBD(7);
  EXPECT_EQ(outro.send("lock 7 1"), "ok");
  EXPECT_EQ(outro.send("unlock 7 1"), "ok");
  vg.IniciaSessaoBD(7, "Cadastro");
  // Closing the whole session file must free byte 7 too, with no FinalizaSessaoBD before it.
  vg.EncerraSessaoBD();
  EXPECT_EQ(outro.send("lock 7 1"), "ok");
}

TEST_F(SessaoProc, SessionNumbersFromTwoToThe31UpHoldTheirUnsignedByte) {
  for (unsigned numero : kSessoesAltas) {
    SCOPED_TRACE(numero);
    // The cast turns 0xFFFFFFFF into -1, yet the byte to be held is 4294967295. The helper gets
    // its offset from the unsigned value, so a sign-extended offset in the engine would show up as
    // "ok" instead of "held".
    const int sessao = static_cast<int>(numero);
    vg.IniciaSessaoBD(sessao, "Cadastro");
    vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
    ASSERT_EQ(outro.send("open " + arquivo("SESSAO.BD") + " rw none"), "ok");
    const std::string byte = std::to_string(numero) + " 1";
    EXPECT_EQ(outro.send("lock " + byte), "held");
    vg.FinalizaSessaoBD(sessao);
    EXPECT_EQ(outro.send("lock " + byte), "ok");
    EXPECT_EQ(outro.send("unlock " + byte), "ok");
  }
}

TEST_F(Sessao, SessionFromTwoToThe31UpAroundAnEditOfATable) {
  vg.DiretorioSecundario = dir.pathWithSlash();
  int cliente = 0;
  for (unsigned numero : kSessoesAltas) {
    SCOPED_TRACE(numero);
    // The table stays in the same folder through the loop and gains one record a pass, so cliente
    // is also the count expected from CountReg: 1 on the first pass, 4 on the last.
    ++cliente;
    const int sessao = static_cast<int>(numero);
    vg.IniciaSessaoBD(sessao, "Cadastro");
    EXPECT_EQ(esperas, 0);
    // Being refused goes through the waits and raises esperas, which is why it is zeroed before
    // the session is taken again below.
    EXPECT_EQ(erroDe([&] { vg.IniciaSessaoBD(sessao, "Cadastro"); }), kEmUso);
    {
      QWTable tabela("TBCliente");
      edicaoteste::montarCliente(tabela);
      // Holds a pointer to tabela, so it must be declared after it and destroyed before it.
      QWDataSource ds("DSCliente");
      ds.SetTabela(&tabela);
      ds.Open(false);
      ds.Insert();
      ds.SV("Nome", "ANA" + std::to_string(cliente));
      ds.SV("Numero", cliente);
      ds.Post();
      ds.Edit();
      ds.SV("Nome", "BETO" + std::to_string(cliente));
      ds.Post();
      EXPECT_EQ(ds.GT("Nome"), "BETO" + std::to_string(cliente));
      EXPECT_EQ(ds.CountReg(), cliente);
      ds.Close();
    }
    vg.FinalizaSessaoBD(sessao);
    // Released: it can be taken again at once.
    esperas = 0;
    vg.IniciaSessaoBD(sessao, "Cadastro");
    EXPECT_EQ(esperas, 0);
    vg.FinalizaSessaoBD(sessao);
  }
}

TEST_F(Sessao, HeldSessionIsRefusedToItsOwnProgram) {
  vg.IniciaSessaoBD(3, "Cadastro");
  EXPECT_EQ(erroDe([] { vg.IniciaSessaoBD(3, "Cadastro"); }), kEmUso);
  EXPECT_TRUE(plat::fileExists(arquivo("SESSAO.BD")));
}

TEST_F(Sessao, ReleasingWithoutASessionFile) {
  vg.FinalizaSessaoBD(7);  // never opened: nothing
  vg.IniciaSessaoBD(7, "Cadastro");
  // Once the file is open, releasing a session that is not held is an error, no longer a silent
  // no-op.
  EXPECT_EQ(erroDe([] { vg.FinalizaSessaoBD(8); }), "Erro desbloqueando tabela = 8");
  // A number from 2^31 up is the unsigned byte it names.
  EXPECT_EQ(erroDe([] { vg.FinalizaSessaoBD(static_cast<int>(0x80001234u)); }),
            "Erro desbloqueando tabela = 2147488308");
  // The two failed releases must not have disturbed session 7; an exception here would fail the
  // test.
  vg.FinalizaSessaoBD(7);
}

TEST_F(Sessao, UnopenableSessionFile) {
  // SESSAO.BD cannot be created in a missing folder, which must give a different message from the
  // one for a session in use.
  vg.DiretorioPrincipal = dir / "nao/existe/";
  EXPECT_EQ(erroDe([] { vg.IniciaSessaoBD(1, "Cadastro"); }), "Erro tentando abrir Sess\u00e3o 'Cadastro'.");
  EXPECT_FALSE(vg.SessaoAberta());
}

TEST_F(ExclusividadeProc, SharedUseRefusedWhileAnotherUserIsExclusive) {
  vg.DiretorioSecundario = dir.pathWithSlash();
  ASSERT_TRUE(plat::createEmptyFile(arquivo("EXCLUSIV.EXC")));
  vorn_test::HelperProcess usuario5(VORN_LOCK_HELPER);
  ASSERT_EQ(usuario5.send("open " + arquivo("EXCLUSIV.EXC") + " rw none"), "ok");
  // User n marks shared use with byte n and an exclusive request with byte 100 + n, so 105 stands
  // for user 5 being exclusive.
  ASSERT_EQ(usuario5.send("lock 105 1"), "ok");
  int perguntas = 0;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest&) {
    ++perguntas;
    return plat::ui::No;
  });
  // The last argument permits a question to the user, but a refused shared request must return -1
  // without asking one.
  EXPECT_EQ(vg.RequerExclusividade(tdsSecundario, true, true), -1);
  EXPECT_EQ(perguntas, 0);
  // The refused request must not leave the user's own shared byte locked, or it would stand in the
  // way of others.
  EXPECT_EQ(usuario5.send("probe 7 1"), "free");
  usuario5.stop();
  int h = vg.RequerExclusividade(tdsSecundario, true, true);
  ASSERT_GT(h, 0);
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  ASSERT_EQ(outro.send("open " + arquivo("EXCLUSIV.EXC") + " rw none"), "ok");
  EXPECT_EQ(outro.send("probe 7 1"), "locked");
  vg.LimpaExclusividade(h);
  EXPECT_EQ(outro.send("probe 7 1"), "free");
}

TEST_F(ExclusividadeProc, ExclusiveUseListsTheUsersInTheWay) {
  vg.DiretorioDadosGerais = dir.pathWithSlash();
  // The index is the user number, which is also the locked byte; that is how bytes 3 and 12 become
  // names in the message.
  vg.NomesUsuarios[3] = "ANA";
  vg.NomesUsuarios[12] = "BETO";
  ASSERT_TRUE(plat::createEmptyFile(arquivo("EXCLUSIV.EXC")));
  vorn_test::HelperProcess outros(VORN_LOCK_HELPER);
  ASSERT_EQ(outros.send("open " + arquivo("EXCLUSIV.EXC") + " rw none"), "ok");
  ASSERT_EQ(outros.send("lock 3 1"), "ok");
  ASSERT_EQ(outros.send("lock 12 1"), "ok");

  std::vector<plat::ui::MessageRequest> perguntas;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    perguntas.push_back(r);
    return plat::ui::No;
  });
  // With the last argument false the refusal is silent; the same call with true asks once, and No
  // ends it with -1.
  EXPECT_EQ(vg.RequerExclusividade(tdsDadosGerais, false, false), -1);
  EXPECT_TRUE(perguntas.empty());
  EXPECT_EQ(vg.RequerExclusividade(tdsDadosGerais, false, true), -1);
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0].title, "EXCLUSIVIDADE");
  EXPECT_EQ(perguntas[0].text,
            "ATEN\u00c7\u00c3O: Outros(s) usu\u00e1rios(s), (ver lista abaixo) impedem essa a\u00e7\u00e3o. "
            "Deseja tentar repetir?\r\n\r\nLOCAL REQUISITADO: " +
                arquivo("EXCLUSIV.EXC") + "\r\n\r\nUsu\u00e1rios Impedindo: \r\n 3-ANA\r\n12-BETO\r\n");
  // The request byte was given up with the refusal.
  EXPECT_EQ(outros.send("probe 107 1"), "free");

  // Answering Yes tries again; once the others leave it succeeds.
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest&) {
    // Unlocking inside the handler frees both bytes before the answer is returned, so the retry
    // that follows Yes finds nobody in the way.
    outros.send("unlock 3 1");
    outros.send("unlock 12 1");
    return plat::ui::Yes;
  });
  int h = vg.RequerExclusividade(tdsDadosGerais, false, true);
  ASSERT_GT(h, 0);
  EXPECT_EQ(outros.send("probe 107 1"), "locked");
  vg.LimpaExclusividade(h);
  EXPECT_EQ(outros.send("probe 107 1"), "free");
}

TEST_F(Sessao, ExclusiveUseBesideTheUsersOwnSharedUse) {
  vg.DiretorioSecundario = dir.pathWithSlash();
  int compartilhado = vg.RequerExclusividade(tdsSecundario, true, false);
  ASSERT_GT(compartilhado, 0);
  // The user's own shared byte 7 does not count as an obstacle to the same user's exclusive
  // request.
  int exclusivo = vg.RequerExclusividade(tdsSecundario, false, false);
  EXPECT_GT(exclusivo, 0);
  // While it is exclusive, another user's shared use is refused.
  vg.NumeroUsuario = 9;
  EXPECT_EQ(vg.RequerExclusividade(tdsSecundario, true, false), -1);
  vg.NumeroUsuario = 7;
  vg.LimpaExclusividade(exclusivo);
  vg.LimpaExclusividade(compartilhado);
  // Neither value is a granted handle, since those are above zero; a caller may pass on the -1 of
  // a refusal.
  vg.LimpaExclusividade(-1);
  vg.LimpaExclusividade(0);
}

TEST_F(Sessao, UnopenableExclusivityFile) {
  vg.DiretorioSecundario = dir / "nao/existe/";
  // A file that cannot be opened is reported as -1, like a refusal, whereas the session file
  // throws.
  EXPECT_EQ(vg.RequerExclusividade(tdsSecundario, true, false), -1);
}

namespace {

// What the pointer handler was asked, and the shape it shows.
std::vector<plat::ui::Cursor> cursores;
plat::ui::Cursor cursorAtual = plat::ui::Cursor::Default;
// What the wait between two attempts does besides being counted.
enum class NaEspera { Nada, LiberaSessao, Falha };
NaEspera naEspera = NaEspera::Nada;

void esperaDoCursor(int ms) {
  contarEspera(ms);
  // Frees the session between two attempts of the call under test, so its next attempt succeeds.
  if (naEspera == NaEspera::LiberaSessao) vg.FinalizaSessaoBD(7);
  if (naEspera == NaEspera::Falha) throw plat::Exception("espera interrompida");
}

}  // namespace

// A failed attempt asks for the hourglass, and leaving the call asks once for the earlier pointer.
// Four failures therefore give H, H, H, H, D although there are only three waits, while success on
// the second attempt gives H, D. When the first attempt succeeds the handler is not called.
TEST_F(Sessao, HourGlassWhileRetryingAndThePreviousPointerBackOnEveryWayOut) {
  using plat::ui::Cursor;
  plat::setSleepFunction(esperaDoCursor);
  plat::ui::setCursorHandler([](Cursor c) {
    cursores.push_back(c);
    // Hands back the pointer shown until now, which is what lets the engine restore it later.
    return std::exchange(cursorAtual, c);
  });
  struct Caso {
    const char* nome;
    bool sessaoTomada;  // this program holds session 7 before the call
    NaEspera espera;
    Cursor antes;
    std::string erro;
    std::vector<Cursor> pedidos;
  };
  const Cursor H = Cursor::HourGlass, D = Cursor::Default;
  const Caso casos[] = {
      {"free at once: the pointer is left alone", false, NaEspera::Nada, D, "", {}},
      {"taken on the second attempt", true, NaEspera::LiberaSessao, D, "", {H, D}},
      {"refused four times", true, NaEspera::Nada, D, kEmUso, {H, H, H, H, D}},
      {"the wait fails", true, NaEspera::Falha, D, "espera interrompida", {H, D}},
      // An hourglass of the caller's stays after the session's wait.
      {"already busy", true, NaEspera::LiberaSessao, H, "", {H, H}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    // Drops the session a previous case left held, so that sessaoTomada alone decides whether the
    // call meets a conflict.
    vg.EncerraSessaoBD();
    if (k.sessaoTomada) vg.IniciaSessaoBD(7, "Cadastro");
    cursores.clear();
    cursorAtual = k.antes;
    naEspera = k.espera;
    EXPECT_EQ(erroDe([] { vg.IniciaSessaoBD(7, "Cadastro"); }), k.erro);
    EXPECT_EQ(cursores, k.pedidos);
    EXPECT_EQ(cursorAtual, k.antes);
  }
  naEspera = NaEspera::Nada;
  plat::ui::setCursorHandler({});
}
