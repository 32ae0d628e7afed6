#include "server/tasks/government/SubsistemaGoverno.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/core/GanchosSubsistemas.h"

namespace fs = std::filesystem;

namespace {

// The send cycle's bridge is made with the program's modules: it cleans the
// channel then, and the close command of the send cycle goes through it for
// as long as it lives.
TEST(SubsistemaGoverno, TheSendCyclesBridgeCleansTheChannelAndPublishesTheCloseCommand) {
  vorn_test::TempDir canal("subsistemagov");
  std::ofstream(canal.path() / "retorno.ws.txt") << "WS_TERMINADO_WS\r\n";
  std::ofstream(canal.path() / "envio.ws.tmp") << "x";
  auto subsistema = criarSubsistemaGoverno(canal.path(), "ProgramaQueNaoExiste");
  std::vector<std::shared_ptr<void>> modulos;
  TGanchosSubsistemas ganchos;
  subsistema->criarModulos(modulos);
  subsistema->preencherGanchos(ganchos);
  EXPECT_FALSE(fs::exists(canal.path() / "retorno.ws.txt"));
  EXPECT_FALSE(fs::exists(canal.path() / "envio.ws.tmp"));
  ASSERT_TRUE(ganchos.enviarComandoFechar);
  EXPECT_FALSE(ganchos.bufferizarCadastros);
  EXPECT_FALSE(ganchos.podeAcessarDiretorio);

  instalarGanchosSubsistemas(ganchos);
  enviarComandoFecharWS();
  EXPECT_EQ(vorn_test::readText(canal.path() / "envio.ws.txt"), "FECHAR\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");

  // The modules go first at the close: a late call publishes nothing.
  fs::remove(canal.path() / "envio.ws.txt");
  modulos.clear();
  enviarComandoFecharWS();
  EXPECT_FALSE(fs::exists(canal.path() / "envio.ws.txt"));
  instalarGanchosSubsistemas({});
}

}  // namespace
