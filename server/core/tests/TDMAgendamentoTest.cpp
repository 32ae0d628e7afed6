// The send-cycle rules, on a clock whose time passes only when the test says.
// No message service here: the log lines are not the point.

#include "server/core/agenda/TDMAgendamento.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/DateTime.h"
#include "platform/paths/PathMapper.h"
#include "platform/testing/TempDir.h"
#include "server/core/GanchosSubsistemas.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/persistence/TDMMensagens.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Moments are compared in whole milliseconds because a TDateTime is a floating-point count of
// days, and sums of fractions of a day may differ in the last bits.
int64_t ms(plat::TDateTime v) { return plat::toMillis(v); }

// Drives the scheduler on a fake clock that starts at 10:00 and counts the close commands it
// sends. Nothing runs in the background: time moves through passar(), and the scheduler acts only
// when a test calls it, above all through deveIniciarEnviosWS().
class EnvioTeste : public ::testing::Test {
 protected:
  EnvioTeste() {
    instalarEnviarComandoFechar([this] { ++fechamentos; });
  }
  // The hooks are global and capture this fixture or a test's locals, so both are removed here,
  // even when a test stops early on an ASSERT.
  ~EnvioTeste() override {
    instalarEnviarComandoFechar({});
    instalarPodeAcessarDiretorio({});
  }
  void passar(std::chrono::milliseconds d) { relogio.sleep(d); }
  // The moment m minutes after the 10:00 start, as a fraction of a day of 1440 minutes;
  // em(minutes(65)) is 11:05.
  plat::TDateTime em(std::chrono::minutes m) { return inicio + static_cast<double>(m.count()) / 1440.0; }

  // The order of these members matters: the clock is built from inicio and the scheduler from the
  // clock.
  plat::TDateTime inicio = plat::encodeDate(2026, 3, 10) + plat::encodeTime(10, 0, 0, 0);
  RelogioTeste relogio{inicio};
  TDMAgendamento dm{relogio};
  int fechamentos = 0;
};

TEST_F(EnvioTeste, FirstCheckStartsACycleAndANormalEndWaits15MinutesWithNothingMonitored) {
  EXPECT_TRUE(dm.deveIniciarEnviosWS());
  EXPECT_TRUE(dm.getEnviandoWS());
  // A full cycle gets a limit of 60 minutes from its start, here 11:00.
  EXPECT_EQ(ms(dm.getHorarioPreempcaoEnvioWS()), ms(em(minutes(60))));
  EXPECT_FALSE(dm.deveIniciarEnviosWS());  // running, within its limit
  passar(minutes(10));
  dm.setFinalEnviosWS(false);
  EXPECT_FALSE(dm.getEnviandoWS());
  // The wait counts from the end of the cycle, not its start: ended at 10:10, next at 10:25.
  EXPECT_EQ(ms(dm.getProximoEnvio()), ms(em(minutes(25))));
  EXPECT_EQ(fechamentos, 1);  // no token: the program closes between cycles
  EXPECT_FALSE(dm.deveIniciarEnviosWS());
  passar(minutes(15));
  EXPECT_TRUE(dm.deveIniciarEnviosWS());
}

TEST_F(EnvioTeste, WithATokenTheCloseCommandIsNotSentAtTheEnd) {
  dm.setPossuiToken(true);
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  dm.setFinalEnviosWS(false);
  EXPECT_EQ(fechamentos, 0);
}

TEST_F(EnvioTeste, EarlyCycleWidensItsLimitTo15MinutesAndIsAskedToStopThere) {
  // The file does not exist, but being on the list is enough to make the pause after a cycle 60
  // minutes instead of 15.
  dm.atualizarListaArquivos("C:\\NAO\\EXISTE\\ESOCIAL\\ESOCLOG.QD", 1, 7);
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  dm.setFinalEnviosWS(false);  // 10:00: next full cycle at 11:00
  EXPECT_EQ(ms(dm.getProximoEnvio()), ms(em(minutes(60))));
  passar(minutes(50));
  EXPECT_FALSE(dm.deveIniciarEnviosWS());
  dm.setTarefaAlterada();  // 10:50
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  // The early cycle should give way to the full one at 11:00, only 10 minutes off, so its limit is
  // moved to 15 minutes after its own start: 10:50 + 15 = 11:05.
  EXPECT_EQ(ms(dm.getHorarioPreempcaoEnvioWS()), ms(em(minutes(65))));
  const int antes = fechamentos;
  passar(minutes(14));
  EXPECT_FALSE(dm.deveIniciarEnviosWS());
  EXPECT_FALSE(dm.getSolicitarInterrupcaoEnvioWS());
  passar(minutes(1));  // 11:05
  // Reaching the limit only asks the running cycle to stop; no new one may start until
  // setFinalEnviosWS() reports its end.
  EXPECT_FALSE(dm.deveIniciarEnviosWS());
  EXPECT_TRUE(dm.getSolicitarInterrupcaoEnvioWS());
  EXPECT_EQ(fechamentos, antes + 1);
  // The continuous run gives way: the full cycle follows at once.
  dm.setFinalEnviosWS(true);
  EXPECT_FALSE(dm.getSolicitarInterrupcaoEnvioWS());
  EXPECT_TRUE(dm.deveIniciarEnviosWS());
  // The full cycle starts at 11:05, so its 60-minute limit falls at 12:05, 125 minutes after the
  // start.
  EXPECT_EQ(ms(dm.getHorarioPreempcaoEnvioWS()), ms(em(minutes(125))));
}

TEST_F(EnvioTeste, EarlyCycleFarFromTheFullOneKeepsThatMomentAsItsLimit) {
  dm.atualizarListaArquivos("C:\\NAO\\EXISTE\\LOGREINF.QD", 1, 7);
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  dm.setFinalEnviosWS(false);
  passar(minutes(20));
  dm.setTarefaAlterada();
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  // Started at 10:20 with 40 minutes to go, more than the 15-minute minimum, so the limit stays at
  // 11:00.
  EXPECT_EQ(ms(dm.getHorarioPreempcaoEnvioWS()), ms(em(minutes(60))));
}

TEST_F(EnvioTeste, ACycleRunningFor50MinutesIsGivenUpAndTheNextFollowsAMinuteLater) {
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  // Kept so that the late end of this run can be told apart from the end of the cycle that
  // replaces it.
  const auto ciclo = dm.cicloAtual();
  passar(minutes(50));
  EXPECT_FALSE(dm.deveIniciarEnviosWS());
  EXPECT_TRUE(dm.getEnviandoWS());  // exactly 50 minutes is still allowed
  passar(seconds(1));
  EXPECT_FALSE(dm.deveIniciarEnviosWS());
  EXPECT_FALSE(dm.getEnviandoWS());
  // Tells the code still waiting for a reply to drop it; the flag is cleared when the next cycle
  // starts.
  EXPECT_TRUE(dm.getAbortarEsperaRetornoWS());
  EXPECT_EQ(fechamentos, 1);
  // Given up at 10:50:01, so the next cycle is due at 10:51:01; the last term is that one second.
  EXPECT_EQ(ms(dm.getProximoEnvio()), ms(em(minutes(51)) + 1.0 / 86400.0));
  passar(minutes(1));
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  EXPECT_FALSE(dm.getAbortarEsperaRetornoWS());
  // The given-up run returns now: it must not close the new cycle.
  dm.setFinalEnviosWS(false, ciclo);
  EXPECT_TRUE(dm.getEnviandoWS());
  dm.setFinalEnviosWS(false, dm.cicloAtual());
  EXPECT_FALSE(dm.getEnviandoWS());
}

TEST_F(EnvioTeste, AChangedLogFileStartsACycleOnlyWhenItsCompanyFolderIsFree) {
  const vorn_test::TempDir tmp("envio");
  const auto pasta = tmp.path();
  std::filesystem::create_directories(pasta / "G" / "001" / "ESOCIAL");
  plat::PathMapper mapa;
  mapa.mapDrive('Q', pasta);
  plat::PathMapper::setGlobal(mapa);
  const std::string arquivo = "Q:\\G\\001\\ESOCIAL\\ESOCLOG.QD";
  std::ofstream(pasta / "G" / "001" / "ESOCIAL" / "ESOCLOG.QD") << "a";
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  // Listed before the cycle ends, so the file's present time becomes the reference against which a
  // later change is seen.
  dm.atualizarListaArquivos(arquivo, 1, 42);
  dm.setFinalEnviosWS(false);
  passar(minutes(5));
  EXPECT_FALSE(dm.deveIniciarEnviosWS());  // unchanged

  // Set an hour ahead of the real clock, so the time differs from the first one however coarse the
  // file system's timestamps are. The scheduler's fake clock plays no part in it.
  std::filesystem::last_write_time(pasta / "G" / "001" / "ESOCIAL" / "ESOCLOG.QD",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  bool livre = false;
  std::string pastaVista;
  instalarPodeAcessarDiretorio([&](const std::string& p) {
    pastaVista = p;
    return livre;
  });
  EXPECT_FALSE(dm.deveIniciarEnviosWS());
  // The question is about the company's folder, two levels above the log file, and in the drive
  // form the task used rather than the local path.
  EXPECT_EQ(pastaVista, "Q:\\G\\001\\");
  livre = true;
  // A change seen while the folder was busy is not used up: the same change starts the cycle once
  // the folder is free.
  EXPECT_TRUE(dm.deveIniciarEnviosWS());
  EXPECT_EQ(dm.getBaseParaEnvio().CodigoEmpresa, 1);
  // The company and the task are those given when the file was listed, and tell the cycle which
  // base to send.
  EXPECT_EQ(dm.getBaseParaEnvio().idTarefa, 42);
  plat::PathMapper::setGlobal({});
  std::filesystem::remove_all(pasta);
}

TEST_F(EnvioTeste, AChangedLogFileInMixedCaseFoldersIsFound) {
  // The desktop programs' folders keep whatever case they were made with;
  // the task names the file in its own spelling.
  const auto pasta = std::filesystem::path(::testing::TempDir()) /
                     ("envio_caixa_" + std::to_string(::getpid()) + "_" + std::to_string(plat::toMillis(plat::now())));
  // Differs from the task's spelling in both the last folder and the file name, so on a
  // case-sensitive file system a plain path join would miss it.
  const auto arquivoLocal = pasta / "Grupo" / "001" / "eSocial" / "EsocLog.qd";
  std::filesystem::create_directories(arquivoLocal.parent_path());
  std::ofstream(arquivoLocal) << "a";
  plat::PathMapper mapa;
  mapa.mapDrive('Q', pasta);
  plat::PathMapper::setGlobal(mapa);
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  dm.atualizarListaArquivos("Q:\\Grupo\\001\\ESOCIAL\\ESOCLOG.QD", 1, 42);
  dm.setFinalEnviosWS(false);
  passar(minutes(5));
  EXPECT_FALSE(dm.deveIniciarEnviosWS());  // unchanged

  std::filesystem::last_write_time(arquivoLocal, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  // No access hook is installed in this test, and the change alone is then enough to start the
  // cycle.
  EXPECT_TRUE(dm.deveIniciarEnviosWS());
  EXPECT_EQ(dm.getBaseParaEnvio().idTarefa, 42);
  plat::PathMapper::setGlobal({});
  std::filesystem::remove_all(pasta);
}

TEST_F(EnvioTeste, ImmediateSendBringsTheFullCycleForwardOnlyWhenIdle) {
  ASSERT_TRUE(dm.deveIniciarEnviosWS());
  dm.setEnvioImediato();  // running: only the message
  EXPECT_TRUE(dm.getEnviandoWS());
  dm.setFinalEnviosWS(false);
  passar(minutes(1));
  dm.setEnvioImediato();
  // With nothing monitored the next cycle was due at 10:15; the request moves it to the current
  // moment, 10:01.
  EXPECT_EQ(ms(dm.getProximoEnvio()), ms(em(minutes(1))));
  EXPECT_TRUE(dm.deveIniciarEnviosWS());
}

TEST_F(EnvioTeste, ReloadRequestAndUpdatePaceAnswerOnce) {
  EXPECT_TRUE(dm.getRecarregarAgendamentos());  // set at creation
  // Reading the flag also clears it, so one request leads to one reload.
  EXPECT_FALSE(dm.getRecarregarAgendamentos());
  sinalizarRecarregarAgendamentos(true);
  EXPECT_TRUE(dm.getRecarregarAgendamentos());
  EXPECT_FALSE(dm.getRecarregarAgendamentos());

  // The first question is answered yes at once, and later ones only after a full hour has passed
  // since then.
  EXPECT_TRUE(dm.deveVerificarAtualizacoes());
  passar(minutes(59));
  EXPECT_FALSE(dm.deveVerificarAtualizacoes());
  passar(minutes(1));
  EXPECT_TRUE(dm.deveVerificarAtualizacoes());
}

// The same scheduler with a message service and the test database, so that its log lines can be
// counted in tb_log. The service is declared first and so outlives the scheduler.
class EnvioDb : public BancoTeste {
 protected:
  EnvioDb() { sql("DELETE FROM tb_log"); }
  // Counts log lines by a LIKE pattern: one ending in % matches the start of a line, one without
  // it must match the whole text.
  int linhas(const std::string& padrao) {
    return inteiro("SELECT COUNT(*) FROM tb_log WHERE mensagem LIKE $1", {padrao});
  }
  TDMMensagens servico_;
  RelogioTeste relogio_{plat::encodeDate(2026, 3, 10) + plat::encodeTime(10, 0, 0, 0)};
  TDMAgendamento dm_{relogio_};
};

TEST_F(EnvioDb, TheStopWaitIsLoggedEveryFiveMinutesAndItsEndInWholeMinutes) {
  ASSERT_TRUE(dm_.deveIniciarEnviosWS());
  dm_.setFinalEnviosWS(false);  // nothing monitored: next full cycle at 10:15
  relogio_.sleep(minutes(1));
  dm_.setTarefaAlterada();
  ASSERT_TRUE(dm_.deveIniciarEnviosWS());  // early, limit widened to 10:16
  EXPECT_EQ(linhas("Ciclo WS: limite de preempcao alargado a 15 min%"), 1);
  relogio_.sleep(minutes(15));  // the limit: the stop is asked
  EXPECT_FALSE(dm_.deveIniciarEnviosWS());
  EXPECT_EQ(linhas("[AGUARDANDO_INTERRUPCAO:ENTRADA]%"), 1);
  // Eight passes of 56.25 seconds make 450 seconds. Two waiting lines fit into that at five-minute
  // intervals only if the first comes near the start of the wait.
  for (int i = 0; i < 8; ++i) {  // 7.5 minutes of passes, 56 s apart
    relogio_.sleep(milliseconds(56250));
    EXPECT_FALSE(dm_.deveIniciarEnviosWS());
  }
  EXPECT_EQ(linhas("PROCESSANDO: aguardando interrupcao%"), 2);
  dm_.setFinalEnviosWS(true);
  // The stop was asked at 10:16:00 and the cycle ends at 10:23:30; the 7.5 minutes are logged as
  // 8.
  EXPECT_EQ(linhas("[AGUARDANDO_INTERRUPCAO:SAIDA] Espera encerrada apos 8 min."), 1);
  // After an interrupted cycle the full one is due at once, so the moment logged is the current
  // one, 10:23:30.
  EXPECT_EQ(linhas("Envio eSocial/Reinf interrompido por horario agendado. Proximo ciclo imediato; proximo envio "
                   "completo: 10/03/2026 10:23:30."),
            1);
}

}  // namespace
