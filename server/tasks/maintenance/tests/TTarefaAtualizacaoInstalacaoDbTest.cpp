// The update task's installation in a systems root: the working days after a
// release, the waiting rules, the lock of a program that stays out of date,
// the stored installer and the server's own case.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessList.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "server/core/tarefas/Processos.h"
#include "server/model/SHA1.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TPersisteAtualizacao.h"
#include "server/tasks/maintenance/TDMAtualizacoes.h"
#include "server/tasks/maintenance/tests/AtualizacaoTeste.h"

namespace fs = std::filesystem;

namespace {

// Leaves its arguments beside itself and ends.
const std::string kInstalador = "#!/bin/sh\necho \"$*\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n";

class InstalacaoDb : public AtualizacaoTeste {
 protected:
  InstalacaoDb() {
    // Each test its own system: installers and programs are found by name
    // among all of this user's processes, so tests running at once must not
    // share one.
    for (const char* s : {"GEQW", "DPQW", "SCQW"})
      gravar(raiz / "QWSFTW" / s / "SISTEMA" / (std::string(s) + ".exe"), "");
    tarefa->setDiretorioQW("C:\\QWSFTW\\");
  }

  // The stored download of a version released on `liberacao` (yyyy-mm-dd),
  // in this root's table too; its installer file as received.
  void versao(const std::string& sigla, const std::string& numero, const std::string& liberacao,
              const std::string& instalador = kInstalador) {
    TSistemaDownload v;
    v.setSigla(sigla);
    v.setVersao(numero);
    v.setDataLiberacaoQW(liberacao);
    TPersisteAtualizacao persiste;
    persiste.setPastaPrograma(servidorLocal);
    persiste.salvarAtualizacao(v, instalador, gerarSha1Texto(instalador));
    fs::permissions(arquivoInstalador(sigla), fs::perms::owner_all);
    tarefa->registrarVersaoBaixada(v);
  }
  fs::path arquivoInstalador(const std::string& sigla) {
    return plat::PathMapper::global().toLocal(tarefa->getCaminhoInstalador(sigla));
  }
  // Today on the task's clock.
  void hoje(int ano, int mes, int dia) {
    relogio_ = std::make_unique<RelogioTeste>(plat::encodeDate(ano, mes, dia) + plat::encodeTime(10, 0, 0, 0));
    tarefa->setRelogio(*relogio_);
  }
  // "Atualizado|NaoAtualizar|DataAtualizacao" of the table's last record.
  std::string ultimoRegistro(const std::string& pasta) {
    TDMAtualizacoes dm;
    QWDataSource ds("DSAtualizacoes");
    ds.SetTabela(&dm.TBAtualizacoes());
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita((raiz / pasta).string() + "/");
    ds.Open(true);
    ds.Last();
    const std::string r =
        ds.GV("Atualizado").texto() + "|" + ds.GV("NaoAtualizar").texto() + "|" + ds.GV("DataAtualizacao").texto();
    ds.Close();
    return r;
  }
  fs::path bloqueio(const std::string& sigla) const {
    return raiz / "QWSFTW" / "DADOSGERAIS" / ("QWBSSA" + sigla + ".QD");
  }

  std::unique_ptr<RelogioTeste> relogio_;
};

TEST_F(InstalacaoDb, WorkingDaysAreCountedFromTheDayAfterTheRelease) {
  struct Caso {
    int liberacao;
    int dia;
    int dias;
  } casos[] = {
      // A Monday's release: Tuesday 1, Wednesday 2, Thursday 3.
      {20260302, 3, 1},
      {20260302, 4, 2},
      {20260302, 5, 3},
      // A Friday's: Saturday, Sunday and Monday 1, Tuesday 2, Wednesday 3.
      {20260306, 7, 1},
      {20260306, 8, 1},
      {20260306, 9, 1},
      {20260306, 10, 2},
      {20260306, 11, 3},
  };
  for (const auto& caso : casos) {
    hoje(2026, 3, caso.dia);
    EXPECT_EQ(tarefa->contarDiasUteis(caso.liberacao), caso.dias) << caso.liberacao << " dia " << caso.dia;
  }
}

TEST_F(InstalacaoDb, AReleaseWaitsForTwoWorkingDaysThenInstalls) {
  versao("GEQW", "2.90", "2026-03-02");
  const fs::path args = arquivoInstalador("GEQW").string() + ".args";
  for (int dia : {3, 4}) {
    hoje(2026, 3, dia);
    tarefa->instalarAtualizacao("GEQW");
    EXPECT_FALSE(fs::exists(args));
  }
  EXPECT_EQ(logs(10002), std::vector<std::string>(2, "Há uma nova versão disponível do GEQW. A atualização automática "
                                                     "do sistema será executada após 2 dias úteis da Liberação QW. "
                                                     "Data Liberação: 02/03/2026\r\nDiretório: C:\\QWSFTW\\"));
  hoje(2026, 3, 5);
  tarefa->instalarAtualizacao("GEQW");
  ASSERT_TRUE(vorn_test::eventually([&] { return fs::exists(args); }));
  EXPECT_EQ(vorn_test::readText(args), "ATUALIZAR C:\n");
  EXPECT_EQ(ultimoRegistro("QWSFTW/GEQW/SISTEMA"), "1|0|20260305");
  EXPECT_EQ(logs(10002).back(), "GEQW atualizado com sucesso. Diretório: C:\\QWSFTW\\");
  EXPECT_TRUE(tarefa->getSistemaAtualizado());
}

TEST_F(InstalacaoDb, AProgramKeptOpenIsLockedFromTheFourthWorkingDay) {
  versao("DPQW", "2.90", "2026-03-02");
  InstaladorFalso aberto(tmp.path(), "DPQW.exe", 600000);
  ASSERT_TRUE(vorn_test::eventually([] { return retornarPIDdoProcesso("DPQW.EXE") >= 0; }));
  hoje(2026, 3, 5);  // third working day
  tarefa->instalarAtualizacao("DPQW");
  EXPECT_FALSE(fs::exists(bloqueio("DPQW")));
  hoje(2026, 3, 6);  // fourth
  tarefa->instalarAtualizacao("DPQW");
  EXPECT_TRUE(fs::exists(bloqueio("DPQW")));
  EXPECT_EQ(logs(10002).back(),
            "Não foi possível atualizar o DPQW. O mesmo se encontra em execução. Diretório C:\\QWSFTW\\");
  EXPECT_EQ(mensagens(), std::vector<std::string>{
                             "Acesso ao DPQW foi bloqueado, até que o mesmo seja atualizado. Diretório: C:\\QWSFTW\\"});

  // Closed again: the next run installs and lifts the lock.
  aberto.processo.kill();
  ASSERT_TRUE(aberto.processo.wait(std::chrono::seconds(60)));
  tarefa->instalarAtualizacao("DPQW");
  EXPECT_FALSE(fs::exists(bloqueio("DPQW")));
  EXPECT_EQ(ultimoRegistro("QWSFTW/DPQW/SISTEMA"), "1|0|20260306");
}

TEST_F(InstalacaoDb, OnlyTheRecordedInstallerRunsAndItsWaitIsBounded) {
  versao("SCQW", "2.90", "2026-03-02");
  hoje(2026, 3, 10);
  // Changed after its download: never started, and the lock rule applies.
  gravar(arquivoInstalador("SCQW"), kInstalador + "# outro\n");
  fs::permissions(arquivoInstalador("SCQW"), fs::perms::owner_all);
  tarefa->instalarAtualizacao("SCQW");
  EXPECT_FALSE(fs::exists(arquivoInstalador("SCQW").string() + ".args"));
  EXPECT_EQ(mensagens(),
            (std::vector<std::string>{
                "Não foi possível atualizar o SCQW. Diretório: C:\\QWSFTW\\",
                "Acesso ao SCQW foi bloqueado, até que o mesmo seja atualizado. Diretório: C:\\QWSFTW\\"}));
  EXPECT_EQ(ultimoRegistro("QWSFTW/SCQW/SISTEMA"), "0|0|0");

  // One already running is waited for, not started again; one that never
  // ends is given up after 1200 polls and ended.
  InstaladorFalso preso(tmp.path(), "InstalarSCQW.exe", 600000);
  ASSERT_TRUE(vorn_test::eventually([] { return retornarPIDdoProcesso("INSTALARSCQW.EXE") >= 0; }));
  relogio_->decorrido = {};
  EXPECT_FALSE(tarefa->executarInstalador("SCQW"));
  EXPECT_EQ(relogio_->decorrido, std::chrono::milliseconds(120000));
  EXPECT_TRUE(preso.processo.wait(std::chrono::seconds(60)));
  EXPECT_EQ(mensagens().back(), "Erro de comunicação com o Instalador. Esgotado o tempo limite de processamento.");
}

TEST_F(InstalacaoDb, TheServerIsHandedToTheMonitorOnlyWithItsRecordedInstaller) {
  gravar(raiz / "QWSFTW" / "VORN" / "DIRERUZI" / "DireruziVorn", "");
  gravar(servidorLocal / "VornMonitor", "#!/bin/sh\necho \"$*\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
  fs::permissions(servidorLocal / "VornMonitor", fs::perms::owner_all);
  hoje(2026, 3, 10);
  versao("VORN", "3.10", "2026-03-02");
  gravar(arquivoInstalador("VORN"), "alterado");
  tarefa->instalarAtualizacao("VORN");
  EXPECT_EQ(ultimoRegistro("QWSFTW/VORN/DIRERUZI"), "0|0|0");
  EXPECT_FALSE(fs::exists(servidorLocal / "VornMonitor.args"));
  const auto m = mensagens();
  EXPECT_EQ(std::count(m.begin(), m.end(), "Não foi possível atualizar o VORN."), 2) << testing::PrintToString(m);

  // The file as it was received again.
  gravar(arquivoInstalador("VORN"), kInstalador);
  tarefa->instalarAtualizacao("VORN");
  EXPECT_EQ(ultimoRegistro("QWSFTW/VORN/DIRERUZI"), "1|0|20260310");
  ASSERT_TRUE(vorn_test::eventually([&] { return fs::exists(servidorLocal / "VornMonitor.args"); }));
  EXPECT_EQ(vorn_test::readText(servidorLocal / "VornMonitor.args"), "ATUALIZAR\n");
}

TEST_F(InstalacaoDb, OnlyTheCompanionsBesideThisServerAreEnded) {
  // The same program of another installation, or of a test run, on this
  // account.
  fs::create_directories(tmp.path() / "outra");
  InstaladorFalso aqui(servidorLocal, "ServicoSat", 600000);
  InstaladorFalso outra(tmp.path() / "outra", "ServicoSat", 600000);
  const std::string exeAqui = fs::canonical(servidorLocal / "ServicoSat").string();
  const std::string exeOutra = fs::canonical(tmp.path() / "outra" / "ServicoSat").string();
  ASSERT_TRUE(vorn_test::eventually([&] {
    return plat::processExecutable(aqui.processo.pid()) == exeAqui &&
           plat::processExecutable(outra.processo.pid()) == exeOutra;
  }));
  tarefa->encerrarAplicativosDireruzi();
  // A KILL from the task would have come before this TERM.
  ASSERT_EQ(::kill(outra.processo.pid(), SIGTERM), 0);
  ASSERT_TRUE(outra.processo.wait(std::chrono::seconds(60)));
  EXPECT_EQ(outra.processo.signal(), SIGTERM);
  ASSERT_TRUE(aqui.processo.wait(std::chrono::seconds(60)));
  EXPECT_EQ(aqui.processo.signal(), SIGKILL);
}

}  // namespace
