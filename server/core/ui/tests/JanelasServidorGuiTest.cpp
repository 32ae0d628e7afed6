/*
 * Drives the server's progress, group choice, log export and certificate listing windows with no
 * user present. Respostas answers message boxes from a list, while modal windows are handled by a
 * callback or helper set up before the blocking call, since the test cannot act while that call
 * runs. The message handler and the global settings behind the listing are shared by the whole
 * process, so the tests that change them restore or clear them.
 */
#include <sys/time.h>
#include <unistd.h>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/base/UiHooks.h"
#include "platform/certs/CertStore.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/inicio/ui/QtDialogs.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/TGruposTrabalho.h"
#include "server/core/ui/CertificadosMenu.h"
#include "server/core/ui/TEvolucaoBase1.h"
#include "server/core/ui/TfrmSalvarLog.h"
#include "server/core/ui/TfrmSelecionaGrupo.h"
#include "tests/GuiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Answers the message boxes from a list and records their texts.
class Respostas {
 public:
  // The handler captures this, so the object must outlive any message it may answer. Answers are
  // taken from the front; once the list is empty a message gets its own default button, which lets
  // a test with no prepared answers simply record the texts.
  explicit Respostas(std::vector<plat::ui::Button> respostas = {}) : respostas_(std::move(respostas)) {
    plat::ui::setMessageHandler([this](const plat::ui::MessageRequest& r) {
      textos.push_back(r.text);
      if (respostas_.empty()) return r.defaultButton;
      auto b = respostas_.front();
      respostas_.erase(respostas_.begin());
      return b;
    });
  }
  // Puts the ordinary handlers back; otherwise the next message would call into a destroyed
  // object.
  ~Respostas() { qwvcl::ui::installDialogHandlers(); }
  std::vector<std::string> textos;

 private:
  std::vector<plat::ui::Button> respostas_;
};

TEST(TEvolucaoBase1Gui, TheWorkRunsInsideTheWindowAndTheTimesFollowTheClock) {
  EstimativaTempo::esquecerInicioCompartilhado();
  std::chrono::milliseconds agora{1'800'000'000'000};
  TEvolucaoBase1 w(nullptr, [&] { return agora; });
  std::vector<std::string> vistos;
  // Half the steps in 30 seconds predict 60 in all with 30 left, hence 00:30, 01:00 and 00:30. The
  // clock is the variable agora, so the test waits for no real time. The labels are copied while
  // the work runs, before the window closes.
  w.Timer1OnTimer = [&] {
    w.pararTemporizador();
    w.setTotalPassos(100);
    agora += std::chrono::seconds(30);
    w.avancarPassos(50);
    vistos = {w.Label2->text().toStdString(), w.Label3->text().toStdString(), w.Label4->text().toStdString()};
    w.close();
  };
  w.exibir("Restaurando", "Lendo o arquivo de cópia de segurança");
  EXPECT_EQ(vistos, (std::vector<std::string>{"00:30", "01:00", "00:30"}));
  EXPECT_EQ(w.windowTitle(), "Restaurando");
  EXPECT_FALSE(w.isVisible());
  // exibir drops the handler once the work is done, so the second run below sets a new one.
  EXPECT_FALSE(w.Timer1OnTimer);

  // An error of the work closes the window and reaches the caller.
  w.Timer1OnTimer = [&] { throw plat::Exception("falhou"); };
  EXPECT_THROW(w.exibir("Restaurando", "x"), plat::Exception);
  EXPECT_FALSE(w.isVisible());
}

TEST(TEvolucaoBase1Gui, InterruptionIsAskedOnlyAfterTheFirstStepAndCanBeWithdrawn) {
  // No step has been done at the first click, so it asks nothing and uses up no answer. After
  // avancar, Yes requests the interruption and No at the following click withdraws it.
  Respostas respostas({plat::ui::Yes, plat::ui::No});
  TEvolucaoBase1 w;
  w.setTotalPassos(10);
  w.BitBtn1Click();
  EXPECT_TRUE(respostas.textos.empty());
  EXPECT_FALSE(w.interrupcaoSolicitada());
  w.avancar();
  w.BitBtn1Click();
  EXPECT_TRUE(w.interrupcaoSolicitada());
  w.BitBtn1Click();
  EXPECT_FALSE(w.interrupcaoSolicitada());
  EXPECT_EQ(respostas.textos,
            (std::vector<std::string>{"ATENÇÃO: Confirma Interrupção?", "ATENÇÃO: Confirma Interrupção?"}));
}

class TfrmSelecionaGrupoGui : public testing::Test {
 protected:
  // pasta is usable here because members are initialised before the constructor body, and tmp
  // before pasta, in the order of declaration.
  TfrmSelecionaGrupoGui() {
    TGruposTrabalho::setArquivoPreferencias(pasta / "preferencias.ini");
    fs::create_directories(pasta / "EFQW" / "SISTEMA");
  }
  // Sets the directory's access and modification times to quando, in seconds, so that the order by
  // date does not depend on when the test created the groups.
  void grupo(const std::string& nome, time_t quando) {
    fs::path p = pasta / "EFQW" / nome;
    fs::create_directories(p);
    struct timeval t[2] = {{quando, 0}, {quando, 0}};
    ::utimes(p.c_str(), t);
  }
  vorn_test::TempDir tmp{"grupogui"};
  const fs::path pasta = tmp.path();
};

TEST_F(TfrmSelecionaGrupoGui, NoneOrOneGroupIsAnsweredWithoutTheDialog) {
  const std::string inicial = (pasta / "EFQW" / "INICIAL").string() + "/";
  EXPECT_EQ(definirGrupoTrabalho(inicial, "", false), inicial);
  EXPECT_TRUE(fs::is_directory(inicial));
  // The first call created INICIAL. With it gone Matriz is the one group left, SISTEMA not being
  // offered, and its name comes back in capitals.
  fs::remove(inicial);
  grupo("Matriz", 1'700'000'000);
  EXPECT_EQ(definirGrupoTrabalho(inicial, "", false), (pasta / "EFQW" / "MATRIZ").string() + "/");
  EXPECT_EQ(definirGrupoTrabalho("C:\\S\\EFQW\\INICIAL\\", "FILIAL", true), "C:\\S\\EFQW\\FILIAL\\");
}

TEST_F(TfrmSelecionaGrupoGui, ThreeGroupsAreOfferedByNameOrNewestFirst) {
  grupo("Matriz", 1'700'000'000);
  grupo("Filial", 1'750'000'000);
  grupo("Antigo", 1'600'000'000);
  std::vector<std::string> itens;
  vorn::gui::onNextModal([&](QWidget* janela) {
    auto* d = dynamic_cast<TfrmSelecionaGrupo*>(janela);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < d->lbListaBases->count(); ++i) itens.push_back(d->lbListaBases->item(i)->text().toStdString());
    // Switches from names to newest first: the times 1'750'000'000, 1'700'000'000 and
    // 1'600'000'000 give FILIAL, MATRIZ, ANTIGO, so row 1 is MATRIZ, the group the call must
    // return.
    d->btOrdemClick();
    EXPECT_EQ(d->btOrdem->text(), "&Ordem='Data'");
    EXPECT_EQ(d->lbListaBases->item(0)->text(), "FILIAL");
    EXPECT_EQ(d->lbListaBases->item(2)->text(), "ANTIGO");
    d->lbListaBases->setCurrentRow(1);
    d->btConfirma->click();
  });
  TfrmSelecionaGrupo dialogo;
  const std::string sistema = (pasta / "EFQW").string() + "/";
  EXPECT_EQ(dialogo.listarGrupos(sistema), sistema + "MATRIZ/");
  EXPECT_EQ(itens, (std::vector<std::string>{"ANTIGO", "FILIAL", "MATRIZ"}));
  EXPECT_EQ(dialogo.grupoSelecionado, "MATRIZ");
}

TEST(TfrmSalvarLogGui, ExecuteWaitsForAFileAndRefusesABackwardPeriod) {
  Respostas respostas;
  TfrmSalvarLog dialogo;
  EXPECT_EQ(dialogo.windowTitle(), "Exportar Log");
  EXPECT_EQ(dialogo.dtpInicial->date(), QDate::currentDate());
  EXPECT_EQ(dialogo.dtpFinal->date(), QDate::currentDate());
  EXPECT_FALSE(dialogo.btnExecutar->isEnabled());
  dialogo.arquivoEscolhido("");
  EXPECT_FALSE(dialogo.btnExecutar->isEnabled());
  dialogo.arquivoEscolhido("/tmp/log_vorn.CSV");
  EXPECT_TRUE(dialogo.btnExecutar->isEnabled());
  // An ending in capitals does not count as the extension, so .csv is added after .CSV.
  EXPECT_EQ(dialogo.edCaminhoArquivo->text(), "/tmp/log_vorn.CSV.csv");

  dialogo.dtpInicial->setDate(QDate(2026, 3, 10));
  // The earliest end date is one day before the start, so a period that runs backward by a day can
  // still be entered and is refused on execution.
  EXPECT_EQ(dialogo.dtpFinal->minimumDate(), QDate(2026, 3, 9));
  dialogo.dtpFinal->setDate(QDate(2026, 3, 9));
  dialogo.show();
  dialogo.btnExecutarClick();
  EXPECT_EQ(respostas.textos, std::vector<std::string>{"A data final não pode ser anterior a data inicial"});
  EXPECT_TRUE(dialogo.isVisible());
  EXPECT_FALSE(fs::exists("/tmp/log_vorn.CSV.csv"));
  EXPECT_TRUE(dialogo.btnExecutar->isEnabled());
}

}  // namespace

namespace {

// The file dialog behind the little button is titled, as the office's
// desktop titles a save dialog, and in Portuguese.
TEST(TfrmSalvarLogGui, TheSaveDialogHasItsTitle) {
  qwvcl::ui::installDialogHandlers(qwvcl::ui::DialogMode::AlwaysShow);
  // The destructor restores the default handlers however the test body ends.
  struct Reinstala {
    ~Reinstala() { qwvcl::ui::installDialogHandlers(); }
  } reinstala;
  TfrmSalvarLog dialogo;
  dialogo.show();
  dialogo.activateWindow();
  const vorn::gui::JanelaModal aberta = vorn::gui::janelaModalDe([&] { dialogo.btnSalvarClick(); });
  EXPECT_EQ(aberta.titulo, QStringLiteral("Salvar como"));
  EXPECT_FALSE(dialogo.btnExecutar->isEnabled());  // closed: nothing chosen
}

}  // namespace

namespace {

// "Listar Certificados" writes its listing and, with no desktop to open it
// (offscreen), tells the user where it is.
TEST(CertificadosMenuGui, TheListingIsNamedWhenNothingCanOpenIt) {
  vorn_test::TempDir tmp{"certmenu"};
  fs::create_directories(tmp.path() / "loja");
  fs::create_directories(tmp.path() / "programa");
  fs::create_directories(tmp.path() / "S" / "EFQW" / "INICIAL");
  VARIAVEISGLOBAIS::DiretorioPrincipal = (tmp.path() / "S" / "EFQW" / "INICIAL").string() + "/";
  vg.SenhaCertificado = "senha-das-exportacoes";
  Respostas respostas;
  listarCertificadosMenu(nullptr, plat::CertStore(tmp.path() / "loja"), tmp.path() / "programa");
  // Cleared before the checks so that later tests do not inherit these globals.
  VARIAVEISGLOBAIS::DiretorioPrincipal.clear();
  vg.SenhaCertificado.clear();
  const fs::path arquivo = tmp.path() / "programa" / "certificadosEncontrados.txt";
  EXPECT_TRUE(fs::exists(arquivo));
  EXPECT_EQ(respostas.textos, std::vector<std::string>{"Arquivo gravado em:\n" + arquivo.string()});
}

}  // namespace
