// The subsystem's windowed part plugs its two entries into the main window's
// menu; the viewer opens modal over the window the menu hands over.
#include "server/lgpd/ui/SubsistemaLGPDJanelas.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "platform/testing/TempDir.h"
#include "server/persistence/testing/BancoTeste.h"
#include "tests/GuiTestSupport.h"

namespace {

using SubsistemaLGPDJanelasDb = BancoTeste;

TEST_F(SubsistemaLGPDJanelasDb, TheViewerAndTheDeletionAreEntriesOfFuncionalidadesAndTheViewerOpensOverTheParent) {
  vorn_test::TempDir pasta("lgpdjanelas");
  auto subsistema = criarSubsistemaLGPDJanelas(pasta.path());
  std::vector<TAcaoMenu> acoes;
  subsistema->acoesMenu(acoes);
  ASSERT_EQ(acoes.size(), 2u);
  EXPECT_EQ(acoes[0].menu, "Funcionalidades");
  EXPECT_EQ(acoes[0].texto, "Consultar Logs LGPD");
  EXPECT_EQ(acoes[1].menu, "Funcionalidades");
  EXPECT_EQ(acoes[1].texto, "Deletar Todos Logs LGPD");

  QWidget principal;
  const vorn::gui::JanelaModal aberta = vorn::gui::janelaModalDe([&] { acoes[0].executar(&principal); });
  EXPECT_EQ(aberta.titulo, QStringLiteral("Consultar Logs LGPD"));
  EXPECT_EQ(aberta.pai, &principal);
}

}  // namespace
