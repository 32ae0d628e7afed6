// The main window's toolbar "Exportar Log" on the offscreen platform: the
// grid written to logatual.txt, and the user told where it is, since no
// desktop opens it here.

#include <QPushButton>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/UiHooks.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/app/ui/TfrmPrincipal.h"
#include "server/persistence/TDMRecursosDB.h"

namespace {

TEST(PrincipalArquivosGui, ExportingTheLogSaysWhereTheFileIs) {
  vorn_test::TempDir tmp{"vorn-servidor"};
  TDMRecursosDB recursos(tmp.path());
  TfrmPrincipal frm(recursos, tmp.path());
  frm.habilitarMenus(true);  // as the end of the start-up leaves them
  frm.limparGrid();
  frm.logMensagem("16/12/2026 10:00:00", "Aviso", "uma linha");

  std::vector<std::string> mensagens;
  plat::ui::setMessageHandler([&](const plat::ui::MessageRequest& r) {
    mensagens.push_back(r.title + ": " + r.text);
    return r.defaultButton;
  });
  QPushButton* exportar = nullptr;
  for (QPushButton* b : frm.findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Exportar Log")) exportar = b;
  ASSERT_NE(exportar, nullptr);
  exportar->click();
  plat::ui::setMessageHandler({});

  const auto arquivo = tmp.path() / "logatual.txt";
  EXPECT_EQ(vorn_test::readText(arquivo), "16/12/2026 10:00:00|Aviso|uma linha\r\n");
  EXPECT_EQ(mensagens, std::vector<std::string>{"Exportar Log: Arquivo gravado em:\n" + arquivo.string()});
}

}  // namespace
