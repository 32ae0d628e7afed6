// The update task's installation support: folders, installer names, the
// client's version, the waits for installers, the MIQW update and the
// reaction to a failed site check.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/base/LittleEndian.h"
#include "platform/process/ChildProcess.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "server/core/Versao.h"
#include "server/core/tarefas/Processos.h"
#include "server/model/SHA1.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TDMRecursosDB.h"
#include "server/persistence/TPersisteAtualizacao.h"
#include "server/tasks/maintenance/TDMAtualizacoes.h"
#include "server/tasks/maintenance/tests/AtualizacaoTeste.h"

namespace fs = std::filesystem;

namespace {

// Runs each test against the `tarefa` of the inherited fixture, where a path under `C:\QWSFTW\`
// stands for the folder `raiz / "QWSFTW"` on the test's disk. A test prepares files, fake
// installers or shell scripts there, calls the task, then checks the return value together with
// what `mensagens()` and `logs()` collected. Waiting is measured on the fixture's `relogio`, so
// time-outs can be checked to the millisecond.
class TTarefaAtualizacaoSuporteDb : public AtualizacaoTeste {};

TEST_F(TTarefaAtualizacaoSuporteDb, FoldersAndInstallerNamesOfEachCode) {
  // The systems' root moves to D: while the installers below are still expected on C:, so the two
  // locations must not be derived from one another.
  tarefa->setDiretorioQW("D:\\RAIZ\\");
  struct Caso {
    const char* sigla;
    const char* pastaSistema;
    const char* instalador;
  } casos[] = {
      {"VORN", "D:\\RAIZ\\VORN\\DIRERUZI\\", "C:\\QWSFTW\\ATUALIZACOES\\InstalarDireruziVORN.exe"},
      // Codes are exact for the system's folder, upper-cased for installers.
      {"vorn", "D:\\RAIZ\\vorn\\SISTEMA\\", "C:\\QWSFTW\\ATUALIZACOES\\InstalarDireruziVORN.exe"},
      {"VNCLIENTE", "D:\\RAIZ\\VNCLIENTE\\SISTEMA\\", "C:\\QWSFTW\\ATUALIZACOES\\InstalarVORN.exe"},
      {"MIQW", "D:\\RAIZ\\MIQW\\", "C:\\QWSFTW\\ATUALIZACOES\\InstalarMIQW.exe"},
      {"efqw", "D:\\RAIZ\\efqw\\SISTEMA\\", "C:\\QWSFTW\\ATUALIZACOES\\InstalarEFQW.exe"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.sigla);
    EXPECT_EQ(tarefa->getPastaSistema(caso.sigla), caso.pastaSistema);
    EXPECT_EQ(tarefa->getArquivoInstalador(caso.sigla), caso.instalador);
  }
  // The server's and the client's installers sit beside the server's folder
  // (here the same as the systems folder's, by the layout of the test).
  EXPECT_EQ(tarefa->getPastaAtualizacoesPorSistema("vorn"), "C:\\QWSFTW\\ATUALIZACOES\\");
  // The folder must also exist on disk by now, not merely be named in the returned text.
  EXPECT_TRUE(fs::is_directory(raiz / "QWSFTW" / "ATUALIZACOES"));
  EXPECT_EQ(tarefa->getPastaSistemasConfigurada(), "C:\\QWSFTW\\");
}

TEST_F(TTarefaAtualizacaoSuporteDb, TheClientsVersionFileBesideTheServer) {
  // The dot goes after the first digit and the remaining digits follow unchanged: 282 gives
  // "2.82", 3000 gives "3.000", and a single digit keeps a trailing dot, "5.".
  struct Caso {
    int32_t numero;
    const char* versao;
  } casos[] = {{282, "2.82"}, {3000, "3.000"}, {5, "5."}};
  for (const auto& caso : casos) {
    std::string bytes(4, '\0');
    // The version file is four raw bytes holding a little-endian integer, not text.
    plat::writeLE<int32_t>(bytes.data(), caso.numero);
    gravar(raiz / "QWSFTW" / "VORN" / "CLIENTE" / "VERSAOVNCLI.QD", bytes);
    EXPECT_EQ(tarefa->getVersaoCliente(), caso.versao);
    EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("VNCLIENTE"), caso.versao);
  }
  // A server folder spelled otherwise finds the same file.
  fs::rename(raiz / "QWSFTW" / "VORN", raiz / "QWSFTW" / "Vorn");
  fs::rename(raiz / "QWSFTW" / "Vorn" / "DIRERUZI", raiz / "QWSFTW" / "Vorn" / "Direruzi");
  // The task must be pointed at the renamed folder, since the old path no longer exists. The file
  // still holds the 5 written by the last case, hence "5." below.
  tarefa->setPastaPrograma(raiz / "QWSFTW" / "Vorn" / "Direruzi");
  EXPECT_EQ(tarefa->getVersaoCliente(), "5.");
  // No CLIENTE folder: unknown, and the client counts as the server's version.
  fs::remove_all(raiz / "QWSFTW" / "Vorn" / "CLIENTE");
  EXPECT_EQ(tarefa->getVersaoCliente(), "");
  EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("VNCLIENTE"), VERSAO);
}

TEST_F(TTarefaAtualizacaoSuporteDb, TheTestServerSwitchIsReadFromTheServersSettings) {
  // Section and key match in either case, and a non-zero value such as 7 counts as on. A missing
  // key or a missing file means off.
  struct Caso {
    const char* conteudo;  // nullptr: no conf.ini
    bool esperado;
  } casos[] = {{"[VORN]\r\ntestarAtuInterno=1\r\n", true},
               {"[vorn]\r\nTESTARATUINTERNO=7\r\n", true},
               {"[VORN]\r\ntestarAtuInterno=0\r\n", false},
               {"[VORN]\r\nPort=8080\r\n", false},
               {nullptr, false}};
  for (const auto& caso : casos) {
    // Removes the previous case's file, so that the nullptr case really runs without one.
    fs::remove(servidorLocal / "conf.ini");
    if (caso.conteudo != nullptr) gravar(servidorLocal / "conf.ini", caso.conteudo);
    EXPECT_EQ(TTarefaAtualizacaoController::lerTestarAtuInterno(servidorLocal), caso.esperado)
        << (caso.conteudo ? caso.conteudo : "(none)");
  }
}

TEST_F(TTarefaAtualizacaoSuporteDb, ATaskOfTheTestServerSwitchesTheSiteForTheRestOfTheProcess) {
  gravar(servidorLocal / "conf.ini", "[VORN]\r\ntestarAtuInterno=1\r\n[ATUALIZACAO]\r\nEnderecoSite=https://site/\r\n"
                                     "EnderecoSiteTeste=https://teste/\r\n");
  // Starts from a known address, because this setting belongs to the process and outlives a single
  // controller.
  setEnderecoSiteAtualizacao("https://site/");
  // The server's folder comes from the process's resources module.
  TDMRecursosDB recursos(servidorLocal);
  DMRecursosDB = &recursos;
  // Declared after `recursos`, so it is destroyed first: the global pointer is cleared before the
  // module it points to goes away, even when an assertion throws or returns early.
  struct Sair {
    ~Sair() { DMRecursosDB = nullptr; }
  } sair;
  EXPECT_TRUE(TTarefaAtualizacaoController().getTestarAtuInterno());
  EXPECT_EQ(getEnderecoSiteAtualizacao(), "https://teste/");
  gravar(servidorLocal / "conf.ini", "[VORN]\r\ntestarAtuInterno=0\r\n[ATUALIZACAO]\r\nEnderecoSite=https://site/\r\n");
  EXPECT_FALSE(TTarefaAtualizacaoController().getTestarAtuInterno());
  // The switch goes one way: the second controller reads 0, yet the test address chosen by the
  // first one stays.
  EXPECT_EQ(getEnderecoSiteAtualizacao(), "https://teste/");
}

TEST_F(TTarefaAtualizacaoSuporteDb, WaitsForTheInstallerOnTheTasksClock) {
  // Ends after 5 s of the task's clock: about 50 rounds.
  InstaladorFalso rapido(tmp.path(), "InstalarEFQW.exe");
  // The wait must not start before the process can be found by name, or it could end at once
  // without testing anything. The lookup ignores case.
  ASSERT_TRUE(vorn_test::eventually([] { return retornarPIDdoProcesso("INSTALAREFQW.EXE") >= 0; }));
  // A round is 100 ms of the task's clock, so 50 rounds make the exact 5000 ms expected below, and
  // the limit of 200 rounds makes 20000 ms.
  relogio.em(std::chrono::seconds(5), [&] { rapido.processo.kill(); });
  EXPECT_TRUE(tarefa->aguardarProcessoAtualizacao("EFQW"));
  EXPECT_EQ(relogio.decorrido, std::chrono::milliseconds(5000));
  EXPECT_TRUE(mensagens().empty());

  // Never ends: the time-out after 200 rounds, and the installer is ended.
  InstaladorFalso preso(tmp.path(), "InstalarATQW.exe", 600000);
  ASSERT_TRUE(vorn_test::eventually([] { return retornarPIDdoProcesso("INSTALARATQW.EXE") >= 0; }));
  // The clock accumulates, so the 5000 ms of the first wait are cleared before the second is
  // measured.
  relogio.decorrido = {};
  EXPECT_FALSE(tarefa->aguardarProcessoAtualizacao("ATQW"));
  EXPECT_EQ(relogio.decorrido, std::chrono::milliseconds(20000));
  EXPECT_TRUE(preso.processo.wait(std::chrono::seconds(10)));
  EXPECT_EQ(mensagens(), std::vector<std::string>{
                             "Erro de comunicação com o Instalador. Esgotado o tempo limite de processamento."});
}

TEST_F(TTarefaAtualizacaoSuporteDb, OnlyTimedOutInThisCaseClearsTheNameCache) {
  const fs::path marca = tmp.path() / "limpezas";
  // Each run of the script appends one "x" line, so the file's content counts the runs.
  gravar(tmp.path() / "limpar.sh", "echo x >> " + marca.string() + "\n");
  auto c = tarefa->configuracao();
  c.comandoLimparDns = {"/bin/sh", (tmp.path() / "limpar.sh").string()};
  tarefa->setConfiguracao(c);

  // Differs from the text that triggers the clearing only in its capitals. It is still reported,
  // but the command must not run, which leaves a single "x" from the second call.
  tarefa->tratarFalhaConexao("Connection Timed Out");
  tarefa->tratarFalhaConexao(
      "Erro recebendo dados do servidor da QW Doruvidav.\r\nConnection timed out after 10001 ms");
  EXPECT_EQ(vorn_test::readText(marca), "x\n");
  EXPECT_EQ(mensagens(), (std::vector<std::string>{
                             "Erro: Connection Timed Out",
                             "Erro: Erro recebendo dados do servidor da QW Doruvidav.\r\nConnection timed out after "
                             "10001 ms"}));
  EXPECT_EQ(logs(10999), std::vector<std::string>{"Executar comando limpar DNS."});
}

TEST_F(TTarefaAtualizacaoSuporteDb, MiqwRunsOnlyTheInstallerThatWasRecorded) {
  // The installer is a script that leaves its arguments beside itself.
  const std::string script = "#!/bin/sh\necho \"$*\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n";
  const fs::path instalador = raiz / "QWSFTW" / "ATUALIZACOES" / "InstalarMIQW.exe";
  TSistemaDownload miqw;
  miqw.setSigla("MIQW");
  miqw.setVersao("1.10");
  miqw.setDataLiberacaoQW("2026-12-01");
  TPersisteAtualizacao persiste;
  persiste.setPastaPrograma(servidorLocal);
  // Stores the installer together with its SHA-1, the value the later file is compared with.
  persiste.salvarAtualizacao(miqw, script, gerarSha1Texto(script));
  fs::permissions(instalador, fs::perms::owner_all);

  // Changed after the download: nothing starts.
  gravar(instalador, script + "# outro\n");
  fs::permissions(instalador, fs::perms::owner_all);
  EXPECT_FALSE(tarefa->atualizarMIQW());
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Não foi possível atualizar o MIQW."});
  EXPECT_FALSE(tarefa->getSistemaAtualizado());

  // The service is stopped by the configured command before the installer.
  gravar(tmp.path() / "parar.sh", "touch " + (tmp.path() / "parado").string() + "\n");
  auto c = tarefa->configuracao();
  c.comandoPararServicoMIQW = {"/bin/sh", (tmp.path() / "parar.sh").string()};
  tarefa->setConfiguracao(c);
  // Restores the exact recorded bytes, so the hash matches again.
  gravar(instalador, script);
  EXPECT_TRUE(tarefa->atualizarMIQW());
  // Checked without polling: the stop command must have finished when `atualizarMIQW` returns. The
  // installer's own output is polled for below, since it may still be running.
  EXPECT_TRUE(fs::exists(tmp.path() / "parado"));
  EXPECT_EQ(logs(10002).back(), "Parando o serviço do MIQW: /bin/sh " + (tmp.path() / "parar.sh").string());
  EXPECT_TRUE(tarefa->getSistemaAtualizado());
  EXPECT_TRUE(vorn_test::eventually([&] { return fs::exists(instalador.string() + ".args"); }));
  EXPECT_EQ(vorn_test::readText(instalador.string() + ".args"), "/SILENT\n");
  EXPECT_FALSE(fs::exists(raiz / "QWSFTW" / "ATUALIZACOES" / "InstalarMIQW.exe.args.tmp"));
}

// The system's table of downloaded updates in `pasta`, open.
struct TabelaAtualizacoes {
  TabelaAtualizacoes(const fs::path& pasta, bool somenteLeitura) {
    ds.SetTabela(&dm.TBAtualizacoes());
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta.string() + "/");
    ds.Open(somenteLeitura);
  }
  ~TabelaAtualizacoes() { ds.Close(); }
  TDMAtualizacoes dm;
  QWDataSource ds{"ds", "teste"};
};

// Appends one record of a version to the system's table, as the run does.
void acrescentarVersao(const fs::path& pasta, const std::string& versao, bool naoAtualizar) {
  TabelaAtualizacoes t(pasta, false);
  auto& ds = t.ds;
  ds.Insert();
  ds.SV("Versao", QWVariant(versao));
  ds.SV("Revisao", QWVariant(std::string("3137")));
  ds.SV("NaoAtualizar", QWVariant(naoAtualizar));
  ds.Post();
}

TEST_F(TTarefaAtualizacaoSuporteDb, TheNoUpdateFlagOfTheLastRecord) {
  VARIAVEISGLOBAIS::ContextoPastas contexto;
  // With this root, the task's folder for EFQW is `C:\QWSFTW\EFQW\SISTEMA\`, the same folder that
  // `efqw` names on disk.
  tarefa->setDiretorioQW("C:\\QWSFTW\\");
  const fs::path efqw = raiz / "QWSFTW" / "EFQW" / "SISTEMA";
  fs::create_directories(efqw);
  // An empty table: nothing is written and nothing is reported.
  tarefa->setNaoAtualizar("EFQW", true);
  // Accepts either no table file or an empty one.
  EXPECT_FALSE(fs::exists(efqw / "ATUALIZ.QD") && fs::file_size(efqw / "ATUALIZ.QD") > 0);
  EXPECT_TRUE(mensagens().empty());

  acrescentarVersao(efqw, "2.81", false);
  acrescentarVersao(efqw, "2.82", false);
  EXPECT_FALSE(tarefa->getNaoAtualizar("EFQW"));
  tarefa->setNaoAtualizar("EFQW", true);
  EXPECT_TRUE(tarefa->getNaoAtualizar("EFQW"));
  tarefa->setNaoAtualizar("EFQW", false);
  EXPECT_FALSE(tarefa->getNaoAtualizar("EFQW"));
  // Only the last record changed; its flag is stored as "1"/"0".
  tarefa->setNaoAtualizar("EFQW", true);
  // Opened read-only to inspect the stored records directly, after the task's last call. 2.81 must
  // still hold "0", while the last record, 2.82, holds "1".
  TabelaAtualizacoes t(efqw, true);
  auto& ds = t.ds;
  ds.First();
  EXPECT_EQ(ds.GV("Versao").texto(), "2.81");
  EXPECT_EQ(ds.GV("NaoAtualizar").texto(), "0");
  ds.Last();
  EXPECT_EQ(ds.GV("NaoAtualizar").texto(), "1");
  EXPECT_TRUE(mensagens().empty());
}

}  // namespace
