// The main window's folder, client, site and help entries without a window:
// what reaches the desktop's opener or the launcher, and the one warning line
// when something cannot be opened.

#include "server/app/TAtalhosDesktop.h"

#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/desktop/TopWindows.h"
#include "platform/desktop/testing/ServidorXTeste.h"
#include "platform/process/ProgramLauncher.h"
#include "platform/testing/Files.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/report/ui/GanchosRelatorio.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One request to the opener. `local` is true for a folder or file of this machine and false for a
// web address; the defaulted comparison lets a test compare whole lists of requests.
struct Aberto {
  std::string alvo;
  bool local;
  bool operator==(const Aberto&) const = default;
};

// Plays the main window's part: the three callbacks only record what they receive, or fail when a
// flag tells them to, so a test reads the outcome from `abertos` and `avisos`.
class Atalhos {
 public:
  // The callbacks hold `this`, and `atalhos` is built before the members they use. They may
  // therefore run only after construction, and the object must not be copied or moved.
  explicit Atalhos(fs::path pasta, std::string sistemas = {})
      : atalhos(
            std::move(pasta),
            [this](const std::string& alvo, bool local, std::function<void()> naoAbriu) {
              // Recorded before the refusal, so a refused target still counts as asked for, as the
              // case "recusada" expects.
              abertos.push_back({alvo, local});
              // The refusal comes inside the call itself, so its warning is already in `avisos`
              // when the entry's method returns.
              if (!abridorAceita) naoAbriu();
            },
            [this] {
              // The exception's text becomes the tail of the warning: "Não foi possível ler a
              // pasta dos sistemas QW: sem banco".
              if (sistemasFalha) throw std::runtime_error("sem banco");
              return pastaSistemas;
            },
            [this](const std::string& t) { avisos.push_back(t); }),
        pastaSistemas(std::move(sistemas)) {}

  TAtalhosDesktop atalhos;
  std::string pastaSistemas;
  bool sistemasFalha = false;
  bool abridorAceita = true;
  std::vector<Aberto> abertos;
  std::vector<std::string> avisos;
};

TEST(AtalhosDesktop, TheSystemsFolderGoesToTheOpenerAndWhatCannotOpenIsOneWarning) {
  vorn_test::TempDir tmp("atalhos");
  const fs::path sistemas = tmp.path() / "QWSFTW";
  fs::create_directories(sistemas);
  // An empty `aviso` means that no warning may appear. In the cases "vazia", "ausente" and "sem
  // banco" `abertos` is empty too: the entry must stop before it reaches the opener.
  struct Caso {
    const char* nome;
    std::string pasta;
    bool falha, aceita;
    std::vector<Aberto> abertos;
    std::string aviso;
  } casos[] = {
      {"aberta", sistemas.string(), false, true, {{sistemas.string(), true}}, ""},
      {"recusada",
       sistemas.string(),
       false,
       false,
       {{sistemas.string(), true}},
       "Não foi possível abrir a pasta dos sistemas QW: " + sistemas.string()},
      {"vazia", "", false, true, {}, "A pasta dos sistemas QW não está definida."},
      {"ausente",
       (tmp.path() / "nada").string(),
       false,
       true,
       {},
       "A pasta dos sistemas QW não foi encontrada: " + (tmp.path() / "nada").string()},
      {"sem banco", "", true, true, {}, "Não foi possível ler a pasta dos sistemas QW: sem banco"},
  };
  for (const auto& caso : casos) {
    Atalhos a(tmp.path(), caso.pasta);
    a.sistemasFalha = caso.falha;
    a.abridorAceita = caso.aceita;
    a.atalhos.abrirPastaQWSFTW();
    EXPECT_EQ(a.abertos, caso.abertos) << caso.nome;
    // Comparing the whole list also catches a second warning for the same failure.
    EXPECT_EQ(a.avisos, caso.aviso.empty() ? std::vector<std::string>{} : std::vector<std::string>{caso.aviso})
        << caso.nome;
  }
}

TEST(AtalhosDesktop, TheSiteIsTheSettingsAddressAndWithoutOneNothingOpens) {
  vorn_test::TempDir tmp("atalhos");
  Atalhos a(tmp.path());
  a.atalhos.abrirSite();
  EXPECT_TRUE(a.abertos.empty());
  ASSERT_EQ(a.avisos.size(), 1u);
  EXPECT_EQ(a.avisos[0], "O endereço do site não está definido ([VORN] EnderecoSiteQW do conf.ini).");

  // Written after `a` was built and had already failed once, so the address has to be read when
  // the entry is used. Section and key are in lower case and the value has blanks around it; the
  // address must still come out trimmed.
  std::ofstream(tmp.path() / "conf.ini", std::ios::binary)
      << "[vorn]\r\nenderecositeqw= https://exemplo.invalid/qw \r\n";
  a.avisos.clear();
  a.atalhos.abrirSite();
  EXPECT_EQ(a.abertos, (std::vector<Aberto>{{"https://exemplo.invalid/qw", false}}));
  EXPECT_TRUE(a.avisos.empty());
  a.abridorAceita = false;
  a.atalhos.abrirSite();
  EXPECT_EQ(a.avisos, (std::vector<std::string>{"Não foi possível abrir o site: https://exemplo.invalid/qw"}));
}

TEST(AtalhosDesktop, TheClientLiesBesideTheServersFolderInAnyCase) {
  vorn_test::TempDir tmp("atalhos");
  const fs::path servidor = tmp.path() / "QW" / "Vorn" / "Direruzi";
  fs::create_directories(servidor);
  fs::create_directories(tmp.path() / "QW" / "Vorn" / "cliente");
  // The folder exists but holds no program yet: the result keeps the folder's real spelling,
  // "cliente", and adds the default name VORN.exe, which gives the caller a path to show in its
  // warning.
  EXPECT_EQ(TAtalhosDesktop::programaCliente(servidor), tmp.path() / "QW" / "Vorn" / "cliente" / "VORN.exe")
      << "the folder as it is spelled, a program not there as it is asked for";
  std::ofstream(tmp.path() / "QW" / "Vorn" / "cliente" / "vorn.EXE").put('x');
  EXPECT_EQ(TAtalhosDesktop::programaCliente(servidor), tmp.path() / "QW" / "Vorn" / "cliente" / "vorn.EXE");
  // There is no client folder beside this one, so the result is an empty path and not an invented
  // one.
  EXPECT_EQ(TAtalhosDesktop::programaCliente(tmp.path() / "servidor"), fs::path());
}

class AtalhosDesktopProc : public testing::Test {
 protected:
  // The prefix belongs to the whole process; clearing it here keeps it from later tests even when
  // an assertion ends the test early.
  ~AtalhosDesktopProc() override { plat::ProgramLauncher::setWindowsCommandPrefix(""); }
  vorn_test::TempDir tmp_{"atalhos"};
};

// Through the program's desktop opener, with a desktop that opens nothing
// (xdg-open's "no program for it", exit 3, as for a folder, a .chm or an
// address without a handler): each entry still gives its warning.
TEST_F(AtalhosDesktopProc, WhatNoProgramOfTheDesktopOpensIsOneWarning) {
  const fs::path sistemas = tmp_.path() / "QWSFTW";
  fs::create_directories(sistemas);
  std::ofstream(tmp_.path() / "Ajuda.chm").put('x');
  std::ofstream(tmp_.path() / "conf.ini", std::ios::binary) << "[VORN]\r\nEnderecoSiteQW=https://exemplo.invalid/qw\r\n";
  const fs::path abridor = tmp_.path() / "bin" / "xdg-open";
  fs::create_directories(abridor.parent_path());
  std::ofstream(abridor) << "#!/bin/sh\nexit 3\n";
  // Without the execute permission the search through PATH would pass over this script and could
  // reach the real xdg-open.
  fs::permissions(abridor, fs::perms::owner_all);
  const std::string caminho = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Placed in front, so the script is found before an installed xdg-open, while other commands are
  // still found in the rest of PATH.
  setenv("PATH", (abridor.parent_path().string() + ":" + caminho).c_str(), 1);

  std::vector<std::string> avisos;
  TAtalhosDesktop atalhos(
      tmp_.path(),
      [](const std::string& alvo, bool, std::function<void()> naoAbriu) {
        qwvcl::ui::showWithDesktop(alvo, std::move(naoAbriu));
      },
      [&] { return sistemas.string(); }, [&](const std::string& t) { avisos.push_back(t); });
  // The refusals may arrive after these calls return, so the wait below runs the event loop until
  // three warnings are in or 15 seconds pass.
  atalhos.abrirPastaQWSFTW();
  atalhos.abrirSite();
  atalhos.ajuda();
  (void)QTest::qWaitFor([&] { return avisos.size() >= 3; }, 15000);
  setenv("PATH", caminho.c_str(), 1);
  // The three openers are separate processes that may end in any order; sorting makes the
  // comparison independent of it.
  std::sort(avisos.begin(), avisos.end());
  EXPECT_EQ(avisos, (std::vector<std::string>{
                        "Não foi possível abrir a ajuda: " + (tmp_.path() / "Ajuda.chm").string(),
                        "Não foi possível abrir a pasta dos sistemas QW: " + sistemas.string(),
                        "Não foi possível abrir o site: https://exemplo.invalid/qw"}));
}

TEST_F(AtalhosDesktopProc, TheClientStartsUnderTheWindowsPrefixInItsFolderOrSaysItIsMissing) {
  const fs::path servidor = tmp_.path() / "VORN" / "DIRERUZI";
  const fs::path cliente = tmp_.path() / "VORN" / "Cliente";
  fs::create_directories(servidor);
  fs::create_directories(cliente);
  // The prefix (wine on an office machine) says what it was asked to run, and where.
  const fs::path prefixo = tmp_.path() / "wine-teste";
  const fs::path chamado = tmp_.path() / "chamado.txt";
  // The text is written to a .tmp file and then renamed, so the loop below, which waits only for
  // the name to exist, cannot read half a line. Streaming a path puts it in double quotes, and the
  // shell joins "…/chamado.txt" and .tmp into one word.
  std::ofstream(prefixo) << "#!/bin/sh\nprintf '%s|%s\\n' \"$1\" \"$(pwd)\" > " << chamado << ".tmp && mv " << chamado
                         << ".tmp " << chamado << "\n";
  ::chmod(prefixo.c_str(), 0755);
  plat::ProgramLauncher::setWindowsCommandPrefix(prefixo.string());

  Atalhos a(servidor);
  a.atalhos.abrirVornCliente();
  // The folder appears as it is spelled on disk, "Cliente", with the default program name.
  EXPECT_EQ(a.avisos, (std::vector<std::string>{"VORN Cliente não encontrado: " + (cliente / "VORN.exe").string()}));

  std::ofstream(cliente / "Vorn.exe").put('x');
  a.avisos.clear();
  a.atalhos.abrirVornCliente();
  EXPECT_TRUE(a.avisos.empty());
  // The launch does not wait for the program, hence the polling. If the time runs out, the
  // comparison of the text fails.
  const auto limite = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(chamado) && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(20ms);
  // The prefix gets the client's full path as its first argument and runs in the client's folder,
  // not in the server's.
  EXPECT_EQ(vorn_test::readText(chamado), (cliente / "Vorn.exe").string() + "|" + cliente.string() + "\n");
  EXPECT_TRUE(a.abertos.empty()) << "started, not opened";
}

class AtalhosDesktopGui : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(servidorX_.display().empty());
    // Points the window functions at the test's own X server, so that closing a help window cannot
    // touch the desktop of whoever runs the tests.
    plat::desktop::setDisplayName(servidorX_.display());
    ASSERT_EQ(programa_.send("abrir " + servidorX_.display()), "ok");
  }
  void TearDown() override { plat::desktop::setDisplayName({}); }

  vorn_test::TempDir tmp_{"atalhos"};
  vorn_test::ServidorX servidorX_;
  // Declared after the X server it connects to, so it is destroyed first, while the display still
  // exists.
  vorn_test::HelperProcess programa_{VORN_JANELA_TESTE};
};

TEST_F(AtalhosDesktopGui, HelpClosesTheEarlierHelpWindowAndOpensTheHelpFileWhenThereIsOne) {
  const std::string janela = programa_.send("janela fecha Ajuda VORN");
  // This title only begins with the help window's title. It must survive, which shows that the
  // match is on the whole title.
  const std::string outra = programa_.send("janela fecha Ajuda VORN - anterior");
  ASSERT_EQ(janela.rfind("ok ", 0), 0u);
  Atalhos a(tmp_.path());
  a.atalhos.ajuda();
  // The reply was "ok " and the window's identifier, so `substr(3)` leaves the identifier. The
  // earlier window is closed even though there is no help file to open.
  EXPECT_EQ(programa_.send("existe " + janela.substr(3)), "nao");
  EXPECT_EQ(programa_.send("existe " + outra.substr(3)), "sim");
  EXPECT_TRUE(a.abertos.empty());
  EXPECT_EQ(a.avisos, (std::vector<std::string>{"Não há arquivo de ajuda: " + (tmp_.path() / "Ajuda.chm").string()}));

  // File names are case-sensitive here, so the entry must find this spelling and hand it to the
  // opener, not the Ajuda.chm of its warning.
  std::ofstream(tmp_.path() / "AJUDA.CHM").put('x');
  a.avisos.clear();
  a.atalhos.ajuda();
  EXPECT_EQ(a.abertos, (std::vector<Aberto>{{(tmp_.path() / "AJUDA.CHM").string(), true}}));
  EXPECT_TRUE(a.avisos.empty());
}

}  // namespace
