// The two windows on the offscreen platform: the restore runs a second after
// the window shows and the window stays open until it has ended; unattended
// it closes by itself and starts the server; the backup button shows a
// configuration error in a message box.

#include <stdlib.h>
#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "tools/backuprestore/TRestauracaoVORN.h"
#include "tools/backuprestore/ui/TfrmBackup.h"
#include "tools/backuprestore/ui/TfrmPrincipal.h"

namespace {

class Pasta {
 public:
  Pasta() {
    std::string modelo = (std::filesystem::temp_directory_path() / "vorn-ui-XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp");
    caminho_ = modelo;
  }
  ~Pasta() {
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

}  // namespace

TEST(RestauracaoJanelaGui, RunsAfterShowingAndMayCloseOnlyAfterwards) {
  Pasta pasta;
  TfrmPrincipal janela({}, pasta.caminho());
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
  Pasta pasta;
  const auto servidor = pasta.caminho() / "DireruziVorn";
  std::ofstream(servidor) << "#!/bin/sh\ntouch \"$(dirname \"$0\")/iniciado\"\n";
  ::chmod(servidor.c_str(), 0755);
  TfrmPrincipal janela({"VORN", (pasta.caminho() / "x.qwb").string()}, pasta.caminho());
  janela.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !janela.isVisible(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(pasta.caminho() / "iniciado"); }, 5000));
}

TEST(BackupJanelaGui, MissingConfigurationIsShownInAMessageBox) {
  Pasta pasta;
  std::string mostrado;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    mostrado = r.text;
    return plat::ui::Ok;
  });
  TfrmBackup janela(pasta.caminho());
  janela.show();
  janela.btnSalvar->click();
  plat::ui::setMessageHandler({});
  EXPECT_EQ(mostrado.rfind("Arquivos necessários para o funcionamento deste aplicativo estão faltando.", 0), 0u)
      << mostrado;
  EXPECT_TRUE(janela.btnSalvar->isEnabled());
}
