#include "server/tasks/government/SubsistemaGoverno.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/tarefas/TFabricaTarefas.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/tasks/government/TTarefaDownloadGuiaFGTSMensal.h"
#include "server/tasks/government/TTarefaDownloadXmlsEsocial.h"
#include "server/tasks/government/TTarefaWSController.h"
#include "server/tasks/government/TTarefaWSEsocial.h"
#include "server/tasks/government/TTarefaWSReinf.h"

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
  TModulos modulos;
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
  modulos.destruir();
  enviarComandoFecharWS();
  EXPECT_FALSE(fs::exists(canal.path() / "envio.ws.txt"));
  instalarGanchosSubsistemas({});
}

}  // namespace

namespace {

// The send cycle closes the program from the scheduler's thread while a run
// publishes its command: each publication stays whole, none fails.
TEST(SubsistemaGoverno, CloseCommandsFromAnotherThreadNeverBreakAPublication) {
  vorn_test::TempDir canal("canalconcorrente");
  RelogioTeste relogio;
  TTarefaWSController envio(canal.path(), "ProgramaQueNaoExiste");
  envio.setRelogio(relogio);
  TTarefaWSController ciclo(canal.path(), "ProgramaQueNaoExiste");
  const std::string comando = "DPQW\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n";
  std::atomic<bool> fim{false};
  std::thread fechando([&] {
    while (!fim) ciclo.enviarComandoFechar();
  });
  int falhas = 0;
  for (int i = 0; i < 300; ++i) {
    if (!envio.gravarArquivoEnvioWS("DPQW\n1\n2\n3\n4\n5\n6\n7")) ++falhas;
  }
  fim = true;
  fechando.join();
  EXPECT_EQ(falhas, 0);
  const std::string publicado = vorn_test::readText(canal.path() / "envio.ws.txt");
  EXPECT_TRUE(publicado == comando || publicado == "FECHAR\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n") << publicado;
}

// The subsystem's task kinds; building a task opens nothing (the structure
// files need not be loaded).
TEST(SubsistemaGoverno, RegistersTheEsocialAndReinfTaskKinds) {
  removerCriadoresTarefas();
  criarSubsistemaGoverno()->registrarTarefas();
  const auto tipos = getTiposTarefaRegistrados();
  for (TipoTarefa t : {10007, 10008, 10022, 10025})
    EXPECT_NE(std::find(tipos.begin(), tipos.end(), t), tipos.end()) << t;
  EXPECT_NE(dynamic_cast<TTarefaWSEsocial*>(criarControllerPorTipo(10007).get()), nullptr);
  EXPECT_NE(dynamic_cast<TTarefaWSReinf*>(criarControllerPorTipo(10008).get()), nullptr);
  EXPECT_NE(dynamic_cast<TTarefaDownloadGuiaFGTSMensal*>(criarControllerPorTipo(10022).get()), nullptr);
  EXPECT_NE(dynamic_cast<TTarefaDownloadXmlsEsocial*>(criarControllerPorTipo(10025).get()), nullptr);
  removerCriadoresTarefas();
}

}  // namespace
