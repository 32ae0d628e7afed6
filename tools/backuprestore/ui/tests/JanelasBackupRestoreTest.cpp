// The two windows on the offscreen platform: the restore runs a second after
// the window shows and the window stays open until it has ended; unattended
// it closes by itself and starts the server; the backup button shows a
// configuration error in a message box.

#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/util/ui/PlataformaQt.h"
#include "server/backup/TRestauracaoVORN.h"
#include "tests/GuiTestSupport.h"
#include "tools/backuprestore/ui/TfrmBackup.h"
#include "tools/backuprestore/ui/TfrmPrincipal.h"

TEST(RestauracaoJanelaGui, RunsAfterShowingAndMayCloseOnlyAfterwards) {
  vorn_test::TempDir pasta("vorn-ui");
  TfrmPrincipal janela({}, pasta.path());
  janela.show();
  janela.close();
  EXPECT_TRUE(janela.isVisible());  // the procedure has not run yet
  ASSERT_TRUE(QTest::qWaitFor([&] { return janela.restauracao().getPodeFechar(); }, 5000));
  EXPECT_TRUE(janela.mProgresso->toPlainText().contains(
      QStringLiteral("O arquivo de configuração do VORN não foi encontrado.")));
  janela.close();
  EXPECT_FALSE(janela.isVisible());
}

TEST(RestauracaoJanelaGui, UnattendedWithoutDisplayClosesAndStartsTheServer) {
  vorn_test::TempDir pasta("vorn-ui");
  const auto servidor = pasta.path() / "DireruziVorn";
  std::ofstream(servidor) << "#!/bin/sh\ntouch \"$(dirname \"$0\")/iniciado\"\n";
  ::chmod(servidor.c_str(), 0755);
  TfrmPrincipal janela({"VORN", (pasta.path() / "x.qwb").string()}, pasta.path());
  janela.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !janela.isVisible(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(pasta.path() / "iniciado"); }, 5000));
  EXPECT_EQ(janela.codigoSaida(), 1) << "nothing was restored";
}

TEST(BackupJanelaGui, MissingConfigurationIsShownInAMessageBox) {
  vorn_test::TempDir pasta("vorn-ui");
  std::string mostrado;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    mostrado = r.text;
    return plat::ui::Ok;
  });
  TfrmBackup janela(pasta.path());
  janela.show();
  janela.btnSalvar->click();
  plat::ui::setMessageHandler({});
  EXPECT_EQ(mostrado.rfind("Arquivos necessários para o funcionamento deste aplicativo estão faltando.", 0), 0u)
      << mostrado;
  EXPECT_TRUE(janela.btnSalvar->isEnabled());
}

// Both windows as an office user sees them: nothing blank, no stray "&", no
// cut text; the pictures land in telas/ for a person to look at.
TEST(TelasFerramentasGui, EachWindowShowsNothingBlankOrCut) {
  vorn_test::TempDir pasta("vorn-ui");
  vorn::gui::SemErrosNaTela semErros;
  {
    TfrmPrincipal restauracao({}, pasta.path());
    // On a display the window first asks for the file to restore: nobody
    // picks one here.
    if (!qwvcl::ui::isWindowless()) vorn::gui::onNextModal([](QWidget* dialogo) { dialogo->close(); });
    restauracao.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return restauracao.restauracao().getPodeFechar(); }, 5000));
    vorn::gui::salvarTela(restauracao, "restauracao");
    for (const std::string& falta : vorn::gui::faltasVisuais(restauracao)) ADD_FAILURE() << falta;
    restauracao.close();
  }
  TfrmBackup backup(pasta.path());
  vorn::gui::mostrarJanela(backup);
  vorn::gui::salvarTela(backup, "backup");
  for (const std::string& falta : vorn::gui::faltasVisuais(backup)) ADD_FAILURE() << falta;
}
