// The portal-helper launcher with stand-in helpers (copies of the task
// tests' stand-in desktop program) on a clock whose seconds pass at once.

#include "server/tasks/government/AplicativoPortal.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/base/UiHooks.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "platform/testing/TempDir.h"
#include "server/core/tarefas/TTarefaControllerDireruzi.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/tests/ServidorGovernoTeste.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using governo_teste::gravar;

// Drive C: holds the systems folder C:\SIS\ and the marker folder C:\temp\;
// drive D: is the server program's folder, with its conf.ini.
class AplicativoPortalDb : public governo_teste::ServidorGovernoTeste {
 protected:
  // The systems folder must exist before a test copies a helper into it. The task gets the test
  // clock here, so its waits cost no real time.
  AplicativoPortalDb() : ServidorGovernoTeste("C:\\SIS", true) {
    fs::create_directories(pastaSistema());
    tarefa_.setDescricao("Download eConsignado");
    tarefa_.setRelogio(relogio_);
    helpers_.push_back(helper_);
  }
  fs::path pastaSistema() const { return unidadeC() / "SIS" / "DPQW" / "SISTEMA"; }

  // A stand-in helper of that name in `pasta`, doing what `modo` says.
  fs::path instalarHelper(const fs::path& pasta, const std::string& nome, const std::string& modo) const {
    const fs::path helper = pasta / nome;
    fs::copy_file(VORN_DESKTOP_FALSO, helper, fs::copy_options::overwrite_existing);
    // The mode file carries the helper's full name plus .modo, so each copy can behave differently
    // even in the same folder.
    gravar(helper.string() + ".modo", modo);
    return helper;
  }

  RelogioTeste relogio_;
  TTarefaControllerDireruzi tarefa_;
  // Unique for each test, because ending a helper works by process name and a fixed name could hit
  // the processes of another test running at the same time.
  const std::string helper_ = vorn_test::uniqueName("Baixador") + ".exe";
};

TEST_F(AplicativoPortalDb, AnEmptyHelperNameTurnsTheLaunchOff) {
  // Only the eConsignado key is set, so the FGTS profile ends up with an empty program name.
  configurar("DownloaderEconsignado=x.exe\r\n");
  const auto perfil = perfilGuiasFGTS();
  EXPECT_EQ(perfil.executavel, "");
  EXPECT_FALSE(aplicativoPortalExiste(perfil));
  executarAplicativoPortal(tarefa_, perfil);
  EXPECT_EQ(logs(10002), std::vector<std::string>{"Aplicativo auxiliar não configurado: a chave DownloaderFgts da "
                                                  "seção [APLICACOES_AUXILIARES] do conf.ini está vazia; nada foi "
                                                  "iniciado."});
  // No time passed on the clock, which shows that the launch ended before any waiting step.
  EXPECT_EQ(relogio_.decorrido, 0ms);
}

TEST_F(AplicativoPortalDb, AHelperExistsOnlyAsARegularFile) {
  configurar("DownloaderXmlsEsocial=" + helper_ + "\r\n");
  auto perfil = perfilXmlsESocial();
  EXPECT_EQ(perfil.pastaAplicativo, servidor());
  EXPECT_FALSE(aplicativoPortalExiste(perfil));
  // A folder bearing the helper's name must not pass for the program.
  fs::create_directories(servidor() / helper_);
  EXPECT_FALSE(aplicativoPortalExiste(perfil));
  fs::remove(servidor() / helper_);
  instalarHelper(servidor(), helper_, "");
  EXPECT_TRUE(aplicativoPortalExiste(perfil));
}

// No Controle.txt ever: the helper is taken as finished after 21 polls,
// 25 s after the launch began.
TEST_F(AplicativoPortalDb, TheHelperGetsTheWorkFolderInWindowsFormWithOneBackslash) {
  configurar("DownloaderEconsignado=" + helper_ + "\r\n");
  const fs::path trabalho = unidadeC() / "SIS" / "DPQW" / "G1" / "PROC";
  fs::create_directories(trabalho);
  const fs::path helper = instalarHelper(pastaSistema(), helper_, "args\n");
  // The work folder is handed over without a closing backslash; the two checks on the argument
  // expect exactly one to be added.
  const auto perfil = perfilEConsignado(tarefa_, trabalho);
  EXPECT_EQ(argumentoPastaTrabalho(trabalho), "C:\\SIS\\DPQW\\G1\\PROC\\");
  executarAplicativoPortal(tarefa_, perfil);
  // The helper is a real process, while the 25 s pass at once on the test clock, so its output
  // file may appear after the launcher has already returned.
  ASSERT_TRUE(vorn_test::eventually([&] { return fs::exists(helper.string() + ".args"); }));
  EXPECT_EQ(vorn_test::readText(helper.string() + ".args"), "C:\\SIS\\DPQW\\G1\\PROC\\");
  EXPECT_EQ(relogio_.decorrido, 25s);
  EXPECT_TRUE(logs(10001).empty());
}

TEST_F(AplicativoPortalDb, TheTestMarkerAsksBeforeTheStart) {
  configurar("DownloaderFgts=" + helper_ + "\r\n");
  instalarHelper(servidor(), helper_, "");
  std::vector<plat::ui::MessageRequest> perguntas;
  // Keeps each question for the checks below and answers No.
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    perguntas.push_back(r);
    return plat::ui::No;
  });
  executarAplicativoPortal(tarefa_, perfilGuiasFGTS());
  EXPECT_TRUE(perguntas.empty());
  gravar(unidadeC() / "temp" / "TESTANDO_FGTS.QD", "");
  executarAplicativoPortal(tarefa_, perfilGuiasFGTS());
  ASSERT_EQ(perguntas.size(), 1u);
  // The path in the question is the server program's folder in Windows form, drive D: in this
  // fixture.
  EXPECT_EQ(perguntas[0].text, "Testando FGTS, continuar processo download? \r\nD:\\");
  EXPECT_EQ(perguntas[0].buttons, plat::ui::Yes | plat::ui::No);
  // The marker folder is a setting; where no drive reaches it, no marker.
  configurar("DownloaderFgts=" + helper_ + "\r\nPastaMarcadoresTeste=Q:\\temp\\\r\n");
  executarAplicativoPortal(tarefa_, perfilGuiasFGTS());
  // The marker file still exists in C:\temp, so the unchanged count shows that the launcher looks
  // where the setting points.
  EXPECT_EQ(perguntas.size(), 1u);
  // The clock is not reset between calls, so this is the total of the three launches.
  EXPECT_EQ(relogio_.decorrido, 12s);
}

TEST_F(AplicativoPortalDb, TheControlAndErrorWait) {
  struct Caso {
    const char* nome;
    bool controle;                                    // Controle.txt from the start
    std::optional<std::chrono::milliseconds> erroEm;  // Erro.txt appears (and Controle.txt goes) then
    bool resultado;
    std::chrono::seconds duracao;
    int linhasErro;
  };
  // Durations follow from polling once a second. An error written at 20.5 s is seen by the poll at
  // 21 s, and a control file removed at 30.5 s by the one at 31 s. With no control file at all,
  // the wait gives up after 21 polls and reports success; with one that never goes away, it fails
  // at 301 s.
  const Caso casos[] = {
      {"no helper", false, std::nullopt, true, 21s, 0},
      {"helper never ends", true, std::nullopt, false, 301s, 0},
      {"error at once", true, 0ms, false, 1s, 1},
      {"error left after the 20th poll", true, 20500ms, false, 21s, 1},
      {"finished after the 20th poll", true, std::nullopt, true, 31s, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    vorn_test::TempDir trabalho("trabalho");
    // Clears earlier lines, so that each case counts only the errors it logged itself.
    sql("DELETE FROM tb_log");
    RelogioTeste relogio;
    tarefa_.setRelogio(relogio);
    if (c.controle) gravar(trabalho.path() / "Controle.txt", "");
    if (c.erroEm) {
      // Both file changes happen at the same moment between two polls, so the wait finds
      // Controle.txt gone and Erro.txt present together, and must not take that for a normal end.
      relogio.em(*c.erroEm, [&] {
        fs::remove(trabalho.path() / "Controle.txt");
        // The byte E9 is é in the Windows Western code page. The check below expects it in UTF-8,
        // so the text has to be converted on its way to the log.
        gravar(trabalho.path() / "Erro.txt", "Portal fora do ar: \xE9poca\r\n");
      });
    } else if (c.resultado && c.controle) {
      relogio.em(30500ms, [&] { fs::remove(trabalho.path() / "Controle.txt"); });
    }
    EXPECT_EQ(aguardarAplicativoPortal(tarefa_, trabalho.path()), c.resultado);
    EXPECT_EQ(relogio.decorrido, c.duracao);
    const auto erros = logs(10001);
    EXPECT_EQ(static_cast<int>(erros.size()), c.linhasErro);
    if (c.linhasErro > 0) {
      EXPECT_EQ(erros[0], "ERRO: Portal fora do ar: época\r\n");
    }
  }
  // The loop's clocks no longer exist here, so the task goes back to the fixture's own.
  tarefa_.setRelogio(relogio_);
}

TEST_F(AplicativoPortalDb, EveryProcessOfTheHelperNameEndsWhateverItsLetterCase) {
  std::string maiusculo = helper_;
  for (auto& ch : maiusculo) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::vector<plat::ChildProcess> processos;
  // Starts two running helpers whose names differ only in letter case, including the .exe ending.
  for (const auto& nome : {helper_, maiusculo}) {
    plat::SpawnOptions opcoes;
    opcoes.argv = {instalarHelper(pastaSistema(), nome, "esperar\n").string()};
    processos.push_back(plat::ChildProcess::spawn(opcoes));
  }
  matarAplicativoPortal(tarefa_, "");
  // A wait of 0 ms that returns false means the process is still running, so an empty name must
  // end nothing.
  EXPECT_FALSE(processos[0].wait(0ms));
  matarAplicativoPortal(tarefa_, helper_);
  for (auto& p : processos) {
    EXPECT_TRUE(p.wait(10s));
    // A nonzero signal shows that the process was ended from outside and did not finish by itself.
    EXPECT_NE(p.signal(), 0);
  }
}

}  // namespace
