/*
 * Checks the registry of records under edit, a text file in the main folder with one line per user
 * and record, and the list of files waiting to be deleted. The fixture points the global settings
 * and a form's context at a temporary folder, and the tests apply or release a record and compare
 * the whole file text. Failures come from injected write errors, a folder that does not exist and
 * a second process that holds the file. The sleep function, the message handler and the pending
 * list are shared by the process, so TearDown puts them back after each test.
 */
#include "qwvcl/recordengine/QWRegistroEdicao.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/files/FileNames.h"
#include "platform/files/IoFaults.h"
#include "platform/files/Retry.h"
#include "platform/testing/Files.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"

namespace {

// Counts the waits between tries. The replaced sleep function returns at once, so tests can check
// the number of retries without spending the time.
int esperas = 0;

class RegistroEdicao : public ::testing::Test {
 protected:
  void SetUp() override {
    vg.DiretorioPrincipal = dir.pathWithSlash();
    vg.NumeroUsuario = 7;
    vg.NomeUsuario = "MARIA";
    esperas = 0;
    plat::setSleepFunction([](int) { ++esperas; });
    ds.Controles = true;
    ds.classeDono = "TCadPad1";
    ds.nomeDono = "FrmDist";
    // Just the path matters, as it goes into the key. No test here creates this file.
    ds.arquivoDados = dir / "001/DIST0324.QD";
  }
  void TearDown() override {
    plat::setSleepFunction(nullptr);
    // The handlers capture local variables of their tests by reference, so one left installed
    // would point at variables that are gone.
    plat::ui::setMessageHandler(nullptr);
    QWExclusoesPendentes::limpar();
  }
  std::string registro() { return vorn_test::readText(dir / "QWDB.QDB"); }
  void gravarRegistro(const std::string& texto) {
    std::ofstream(dir / "QWDB.QDB", std::ios::binary | std::ios::trunc) << texto;
  }
  // Builds an expected line: the user in five digits, the name padded or cut to 50 characters,
  // then the key and a line end. The key thus starts at position 55 whatever the name.
  static std::string linha(int usuario, const std::string& nome, const std::string& chave) {
    char u[8];
    std::snprintf(u, sizeof u, "%05d", usuario);
    std::string n = nome;
    n.resize(50, ' ');
    return u + n + chave + "\r\n";
  }
  // Catches plat::Exception alone; another type escapes and fails the test. An empty result means
  // nothing was thrown.
  template <typename F>
  static std::string erroDe(F&& f) {
    try {
      f();
    } catch (const plat::Exception& e) {
      return e.what();
    }
    return {};
  }
  // The same call applies and releases, by its second argument. Releasing with -2 in place of a
  // record number drops the user's entries for all files and forms.
  void aplicar(int reg) { QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(ds, true, reg); }
  void liberar(int reg) { QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(ds, false, reg); }

  vorn_test::TempDir dir;
  VARIAVEISGLOBAIS::ContextoPastas guarda;
  ContextoRegistroEdicao ds;
};

using RegistroEdicaoProc = RegistroEdicao;

}  // namespace

TEST_F(RegistroEdicao, LineLayout) {
  aplicar(5);
  // Spelled out instead of built with linha, so the helper itself is checked too: MARIA and 45
  // spaces fill the 50 positions. The key is the path below the main folder with a backslash, the
  // record number and the form.
  EXPECT_EQ(registro(), "00007MARIA" + std::string(45, ' ') + "001\\DIST0324.QD5;FrmDist\r\n");
  aplicar(5);  // the same user again: still one line
  EXPECT_EQ(registro(), linha(7, "MARIA", "001\\DIST0324.QD5;FrmDist"));
  aplicar(6);
  liberar(5);
  EXPECT_EQ(registro(), linha(7, "MARIA", "001\\DIST0324.QD6;FrmDist"));
}

TEST_F(RegistroEdicao, NamesNeverShiftTheKey) {
  vg.NomeUsuario = "JO\u00c3O\tDA\rSILVA " + std::string(60, 'X');
  aplicar(1);
  const std::string texto = registro();
  ASSERT_GE(texto.size(), 55u);
  // The accented letter becomes a single byte, and the tab and carriage return are dropped. That
  // leaves 12 characters, so 38 of the 60 X fit. A name counted in UTF-8 bytes or kept with its
  // control characters would move the key or break the line.
  EXPECT_EQ(texto.substr(5, 50), "JO\xC3ODASILVA " + std::string(38, 'X'));
  EXPECT_EQ(texto.substr(55), "001\\DIST0324.QD1;FrmDist\r\n");
}

TEST_F(RegistroEdicao, RecordHeldByAnotherUser) {
  gravarRegistro(linha(3, "jose", "001\\DIST0324.QD5;FrmDist"));
  // The name is put in capitals for the message, while the line in the file keeps its own
  // spelling.
  EXPECT_EQ(erroDe([&] { aplicar(5); }), "Usu\u00e1rio 'JOSE' est\u00e1 editando este registro.");
  EXPECT_EQ(registro(), linha(3, "jose", "001\\DIST0324.QD5;FrmDist"));
  // Releasing never touches another user's entry.
  liberar(5);
  EXPECT_EQ(registro(), linha(3, "jose", "001\\DIST0324.QD5;FrmDist"));

  gravarRegistro(linha(3, "", "001\\DIST0324.QD5;FrmDist"));
  EXPECT_EQ(erroDe([&] { aplicar(5); }), "Outro usu\u00e1rio est\u00e1 editando este registro.");

  // Through another form the key differs: not reported.
  gravarRegistro(linha(3, "JOSE", "001\\DIST0324.QD5;FrmOutro"));
  aplicar(5);
  EXPECT_EQ(registro(),
            linha(3, "JOSE", "001\\DIST0324.QD5;FrmOutro") + linha(7, "MARIA", "001\\DIST0324.QD5;FrmDist"));
  int usuario = -1;
  // The name comes back with its padding, and the user's own entry is reported like another's.
  // Where nobody holds the record, the name is empty and the number is 0.
  EXPECT_EQ(QWRegistroEdicao::UsuarioEditReg(ds, 5, usuario), "MARIA" + std::string(45, ' '));
  EXPECT_EQ(usuario, 7);
  EXPECT_EQ(QWRegistroEdicao::UsuarioEditReg(ds, 9, usuario), "");
  EXPECT_EQ(usuario, 0);
}

TEST_F(RegistroEdicao, RemoveEveryEntryOfTheUser) {
  gravarRegistro(linha(7, "MARIA", "A.QD1;F") + linha(7, "MARIA", "A.QD2;F") + linha(7, "MARIA", "A.QD3;F") +
                 linha(4, "PEDRO", "A.QD1;F") + linha(7, "MARIA", "B.QD1;F"));
  // The context still points at DIST0324.QD, yet the entries of A.QD and B.QD go: with -2 the user
  // decides, not the file.
  QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(ds, false, -2);
  EXPECT_EQ(registro(), linha(4, "PEDRO", "A.QD1;F"));
}

// A rewrite of the registry that fails (a full disk, a failing device) is
// reported and never costs the entries of other users: the file holds them
// as before, with or without this user's change.
TEST_F(RegistroEdicao, AFailedRewriteKeepsTheOtherUsersEntries) {
  // Record 9, so that applying record 5 meets no conflict and the injected error is the one
  // reported.
  const std::string jose = linha(3, "JOSE", "001\\DIST0324.QD9;FrmDist");
  const std::string maria = linha(7, "MARIA", "001\\DIST0324.QD5;FrmDist");
  struct Caso {
    const char* nome;
    std::string antes, depois;
    std::function<void()> mudar;
  };
  const Caso casos[] = {
      {"aplicar", jose, jose + maria, [&] { aplicar(5); }},
      {"liberar", jose + maria, jose, [&] { liberar(5); }},
      {"ao sair", maria + jose, jose, [&] { QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(ds, false, -2); }},
  };
  for (const Caso& c : casos) {
    for (const int erro : {EIO, ENOSPC}) {
      SCOPED_TRACE(testing::Message() << c.nome << " " << erro);
      gravarRegistro(c.antes);
      std::string falhou;
      {
        // Fails the first write. The scope ends before the file is compared and the change
        // repeated, so the second try runs without the fault.
        plat::io::FaultScope falha(plat::io::Op::Write, 1, erro);
        falhou = erroDe(c.mudar);
        // Without this the case could pass although no write was ever reached.
        EXPECT_TRUE(falha.fired());
      }
      EXPECT_EQ(falhou, c.nome == std::string("aplicar") || c.nome == std::string("liberar")
                            ? "Registro pode estar sendo editado por outro usu\u00e1rio."
                            : "N\u00e3o foi poss\u00edvel acessar arquivo de controle de registros bloqueados.");
      EXPECT_EQ(registro(), c.antes);
      // The same change now goes through, so the failed try left nothing behind that blocks it.
      c.mudar();
      EXPECT_EQ(registro(), c.depois);
    }
  }
}

TEST_F(RegistroEdicao, OnlyRegistrationFormsTouchTheFile) {
  // One condition is broken at a time: the form's class, then its controls, then a user number of
  // 0. The file must not even be created.
  ds.classeDono = "TForm";
  aplicar(1);
  EXPECT_FALSE(plat::fileExists(dir / "QWDB.QDB"));
  ds.classeDono = "TCadPad1";
  ds.Controles = false;
  aplicar(1);
  EXPECT_FALSE(plat::fileExists(dir / "QWDB.QDB"));
  ds.Controles = true;
  vg.NumeroUsuario = 0;
  aplicar(1);
  QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(ds, true, -1);
  EXPECT_FALSE(plat::fileExists(dir / "QWDB.QDB"));
}

TEST_F(RegistroEdicao, KeyOfAFileOutsideTheMainFolderKeepsItsName) {
  vg.DiretorioPrincipal = dir / "GRUPO1/";
  ds.arquivoDados = "/outro/lugar/X.QD";
  // Outside the main folder the whole path stays, with its slashes turned into backslashes. The
  // last argument decides whether the form's name follows the record number.
  EXPECT_EQ(QWRegistroEdicao::chaveRegistro(ds, 12, true), "\\outro\\lugar\\X.QD12;FrmDist");
  ds.arquivoDados = dir / "grupo1/001/X.QD";  // prefix compared without regard to case
  EXPECT_EQ(QWRegistroEdicao::chaveRegistro(ds, 0, false), "001\\X.QD0");
}

TEST_F(RegistroEdicaoProc, RegistryHeldByAnotherProgram) {
  ASSERT_TRUE(plat::createEmptyFile(dir / "QWDB.QDB"));
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  ASSERT_EQ(outro.send("open " + (dir / "QWDB.QDB") + " rw all"), "ok");
  EXPECT_EQ(erroDe([&] { aplicar(1); }), "Registro pode estar sendo editado por outro usu\u00e1rio.");
  // The call gives up after 15 waits. The counter is then reset, so that the next call is seen to
  // make its own 15.
  EXPECT_EQ(esperas, 15);
  esperas = 0;
  EXPECT_EQ(erroDe([&] { QWRegistroEdicao::VerificaAplicaBloqueioRegistroCorrente(ds, false, -2); }),
            "N\u00e3o foi poss\u00edvel acessar arquivo de controle de registros bloqueados.");
  EXPECT_EQ(esperas, 15);
  int usuario = 0;
  EXPECT_EQ(erroDe([&] { QWRegistroEdicao::UsuarioEditReg(ds, 1, usuario); }),
            "QWErroFinalErro buscando usu\u00e1rio que est\u00e1 editando registro.");
  outro.stop();
  // Once the other process lets go, the record is applied, and its line is the only one: the
  // refused tries wrote nothing.
  aplicar(1);
  EXPECT_EQ(registro(), linha(7, "MARIA", "001\\DIST0324.QD1;FrmDist"));
}

TEST_F(RegistroEdicao, PendingDeletions) {
  ASSERT_TRUE(plat::createEmptyFile(dir / "VELHO.QD"));
  QWExclusoesPendentes::adicionar(dir / "VELHO.QD");
  // This file does not exist. It is saved and loaded like the other, and excluirPendentes must
  // still take it off the list.
  QWExclusoesPendentes::adicionar(dir / "SUMIU.QD");
  QWExclusoesPendentes::GravaTSDel();
  EXPECT_EQ(QWExclusoesPendentes::nomeArquivo(), dir / "__EXIN7.QD");
  EXPECT_EQ(vorn_test::readText(dir / "__EXIN7.QD"), (dir / "VELHO.QD") + "\r\n" + (dir / "SUMIU.QD") + "\r\n");

  // Empties the list in memory but not the saved file, so the two names counted below come from
  // the disk.
  QWExclusoesPendentes::limpar();
  QWExclusoesPendentes::carregar();
  EXPECT_EQ(QWExclusoesPendentes::lista().size(), 2u);
  QWExclusoesPendentes::excluirPendentes();
  EXPECT_TRUE(QWExclusoesPendentes::lista().empty());
  EXPECT_FALSE(plat::fileExists(dir / "VELHO.QD"));
}

TEST_F(RegistroEdicao, PendingDeletionsThatCannotBeSavedAreANotice) {
  // The folder does not exist, so no try can create the list. After nine waits the user gets one
  // notice, and no exception reaches the caller.
  vg.DiretorioPrincipal = dir / "nao/existe/";
  std::vector<std::string> avisos;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    avisos.push_back(r.text);
    return plat::ui::Ok;
  });
  QWExclusoesPendentes::adicionar("X.QD");
  QWExclusoesPendentes::GravaTSDel();
  EXPECT_EQ(esperas, 9);
  ASSERT_EQ(avisos.size(), 1u);
  EXPECT_NE(avisos[0].find("__EXIN7.QD"), std::string::npos);
}

// Every try failing on its write, as on a full disk: the notice, and the
// list saved before is still there for the next run.
TEST_F(RegistroEdicao, PendingDeletionsThatCannotBeWrittenKeepTheListSavedBefore) {
  std::vector<std::string> avisos;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    avisos.push_back(r.text);
    return plat::ui::Ok;
  });
  QWExclusoesPendentes::adicionar(dir / "VELHO.QD");
  QWExclusoesPendentes::GravaTSDel();
  const std::string antes = vorn_test::readText(dir / "__EXIN7.QD");
  ASSERT_EQ(antes, (dir / "VELHO.QD") + "\r\n");
  QWExclusoesPendentes::adicionar(dir / "OUTRO.QD");
  {
    // The fault lasts for all writes in this block. With a single failure a later try would
    // succeed and replace the saved list.
    plat::io::FaultScope falha(plat::io::Op::Write, 1, ENOSPC, plat::io::FaultScope::kFromThenOn);
    QWExclusoesPendentes::GravaTSDel();
  }
  EXPECT_EQ(avisos.size(), 1u);
  // The saved list still names just the first file; the second was added in memory alone.
  EXPECT_EQ(vorn_test::readText(dir / "__EXIN7.QD"), antes);
}
