// The maintenance subsystem's windowed part: "Restaurar Cópias" opens the
// backup history modal over the window the menu hands over.
#include "server/tasks/maintenance/ui/SubsistemaAtualizacaoJanelas.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "server/persistence/testing/BancoTeste.h"
#include "tests/GuiTestSupport.h"

namespace {

using SubsistemaAtualizacaoJanelasDb = BancoTeste;

TEST_F(SubsistemaAtualizacaoJanelasDb, RestoringCopiesOpensTheBackupHistoryOverTheParent) {
  std::vector<TAcaoMenu> acoes;
  criarSubsistemaAtualizacaoJanelas()->acoesMenu(acoes);
  ASSERT_EQ(acoes.size(), 1u);
  EXPECT_EQ(acoes[0].menu, "Funcionalidades");
  EXPECT_EQ(acoes[0].texto, "Restaurar C\u00f3pias");

  QWidget principal;
  const vorn::gui::JanelaModal aberta = vorn::gui::janelaModalDe([&] { acoes[0].executar(&principal); });
  EXPECT_EQ(aberta.titulo, QStringLiteral("C\u00f3pias de Seguran\u00e7a"));
  EXPECT_EQ(aberta.pai, &principal);
}

}  // namespace
