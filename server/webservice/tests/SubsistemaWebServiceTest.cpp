/*
 * Checks that the hooks filled in by this subsystem make the scheduling module refuse a company
 * folder whose control file another process holds, and that a missing folder is not reported as
 * free. The hooks and the drive map are global, so the first test empties both again at its end.
 */
#include "server/webservice/SubsistemaWebService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/paths/PathMapper.h"
#include "platform/testing/HelperProcess.h"
#include "platform/testing/TempDir.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/testing/RelogioTeste.h"

namespace fs = std::filesystem;

namespace {

// The send-cycle control upper-cases the event log's path; the work group's
// folder is spelled "Grupo" on disk and the control file "controleEsocial.QD".
TEST(SubsistemaWebServiceProc, SendCycleSeesTheFolderHeldByAnotherProcess) {
  vorn_test::TempDir pasta("webservice_gancho");
  fs::create_directories(pasta.path() / "Grupo" / "12" / "ESOCIAL");
  const fs::path controle = pasta.path() / "Grupo" / "12" / "controleEsocial.QD";
  std::ofstream(controle) << "";
  plat::PathMapper mapa;
  mapa.mapDrive('G', pasta.path());
  plat::PathMapper::setGlobal(mapa);

  RelogioTeste relogio;
  TDMAgendamento agendamento(relogio);
  TGanchosSubsistemas ganchos;
  criarSubsistemaWebService()->preencherGanchos(ganchos);
  instalarGanchosSubsistemas(ganchos);

  const std::string log = "G:\\GRUPO\\12\\ESOCIAL\\ESOCLOG.QD";
  vorn_test::HelperProcess outro(VORN_LOCK_HELPER);
  ASSERT_EQ(outro.send("open " + controle.string() + " rw all"), "ok");
  // The path names a log inside ESOCIAL, but the answer depends on the control file one folder up,
  // in 12.
  EXPECT_FALSE(DMAgendamento->podeAcessarDiretorio(log));
  ASSERT_EQ(outro.send("close"), "ok");
  EXPECT_TRUE(DMAgendamento->podeAcessarDiretorio(log));
  // Released again at once: the other process gets it back.
  EXPECT_EQ(outro.send("open " + controle.string() + " rw all"), "ok");
  EXPECT_FALSE(fs::exists(pasta.path() / "Grupo" / "12" / "ControleEsocial.qd"));
  // The file was created empty, so a size above zero shows that the check wrote to this one,
  // despite its different spelling.
  EXPECT_GT(fs::file_size(controle), 0u);

  instalarGanchosSubsistemas({});
  plat::PathMapper::setGlobal(plat::PathMapper());
}

TEST(SubsistemaWebService, MissingFolderIsNotFree) { EXPECT_FALSE(pastaEsocialLivre("/nao/existe/")); }

}  // namespace
