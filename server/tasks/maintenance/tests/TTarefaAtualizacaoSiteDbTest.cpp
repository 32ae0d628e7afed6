// The update task against a loopback HTTPS update site: the connection
// test, the version list, the installed versions, and the downloads with
// their digests, through the server's own connection or the downloader
// helper (a shell script started under the Windows command prefix).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/base/Strings.h"
#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "server/core/Versao.h"
#include "server/core/agenda/TDMAgendamento.h"
#include "server/core/tarefas/Processos.h"
#include "server/model/SHA1.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TPersisteAtualizacao.h"
#include "server/tasks/maintenance/tests/AtualizacaoTeste.h"

namespace fs = std::filesystem;
using plat::http::test::TlsServer;

namespace {

// Single quotes keep spaces and dollar signs literal in the helper scripts. A path that itself
// holds a single quote would end the quoting early.
std::string entreAspas(const fs::path& p) { return "'" + p.string() + "'"; }

// Runs the task against a local TLS site whose answers each test sets and whose requests it can
// read back. The downloader helper is a shell script written by ajudante into the server's folder,
// and time is the fixture's clock, so waits of minutes pass at once.
class TTarefaAtualizacaoSiteDb : public AtualizacaoTeste {
 protected:
  // The site is started in the initializer list because the body already needs its address. The
  // closing slash matters: page names are appended to this address.
  TTarefaAtualizacaoSiteDb() : site(servidor()) { setEnderecoSiteAtualizacao(site.base() + "/"); }

  // The helper: records its arguments and the parameter file, then runs
  // `acao` (shell lines). The task's first pause waits until it has ended:
  // until it has written its arguments, so a helper not yet started (or
  // still under the test's name between fork and exec) is not taken for
  // one that has ended, and is gone.
  void ajudante(const std::string& acao) {
    // Removed first, or the wait below could be satisfied by the file an earlier helper left.
    fs::remove(tmp.path() / "argumentos");
    // The argument count and first argument are kept as "count|argument". The parameter file is
    // copied out at once, because the task deletes its working folder when the download is over.
    gravar(servidorLocal / exe, "#!/bin/sh\necho \"$#|$1\" > " + entreAspas(tmp.path() / "argumentos") + "\ncp " +
                                    entreAspas(trabalho / "parameters.json") + " " +
                                    entreAspas(tmp.path() / "parameters.json") + "\n" + acao + "\n");
    // The prefix hands the .exe to the shell as a script, so the file needs no execute permission.
    plat::ProgramLauncher::setWindowsCommandPrefix("/bin/sh");
    // The clock does not really sleep, so a real process needs one point where the test waits for
    // it. Comparing with exactly 2 seconds picks that one pause and leaves the later ones alone.
    relogio.aoDormir = [this] {
      if (relogio.decorrido == std::chrono::seconds(2)) {
        EXPECT_TRUE(vorn_test::eventually(
            [this] { return fs::exists(tmp.path() / "argumentos") && retornarPIDdoProcesso(exe) < 0; }));
      }
    };
  }
  // Tests vary only the system's code; version 2.90 is the value they later expect back from
  // getVersaoBaixada.
  std::unique_ptr<TSistemaDownload> versao(const std::string& sigla) {
    auto v = std::make_unique<TSistemaDownload>();
    v->setSigla(sigla);
    v->setVersao("2.90");
    v->setRevisao(3200);
    v->setDataLiberacaoQW("2026-12-01");
    return v;
  }
  // Reads through a new persistence object on the server's folder, so it returns what was stored
  // and not what the task remembers.
  std::string hash(const std::string& sigla) {
    TPersisteAtualizacao p;
    p.setPastaPrograma(servidorLocal);
    return p.getHash(sigla);
  }

  TlsServer site;
  const fs::path atualizacoes = raiz / "QWSFTW" / "ATUALIZACOES";
  // Used for the script's file name, for finding its process and in the expected messages, so the
  // three cannot drift apart.
  const std::string exe = auxiliar() + ".exe";
  // The folder both sides share: the task puts parameters.json here, and the helper may leave
  // Erro.txt or Controle.txt.
  const fs::path trabalho = servidorLocal / "Processamento" / auxiliar();
};

TEST_F(TTarefaAtualizacaoSiteDb, OnlyAnExactOkPassesTheConnectionTest) {
  // The body is compared byte for byte, so a trailing line break or lower case fails, and the
  // message quotes what came. A 404 fails even with the right body, and then the status line is
  // reported.
  struct Caso {
    int status;
    const char* resposta;
    bool ok;
    const char* mensagem;
  } casos[] = {
      {200, "OK", true, nullptr},
      {200, "OK\r\n", false, "Erro: OK\r\n"},
      {200, "ok", false, "Erro: ok"},
      {404, "OK", false, "Erro: Erro recebendo dados do servidor da QW Doruvidav.\r\nHTTP/1.1 404 Not Found"},
  };
  for (const auto& caso : casos) {
    // Cleared for each case, as the comparison below takes in the whole message table.
    sql("DELETE FROM tb_mensagens");
    site.answer("GET", "/testar_conexao.php", caso.status, caso.resposta);
    EXPECT_EQ(tarefa->testarConexaoSite(), caso.ok) << caso.resposta;
    EXPECT_EQ(mensagens(), caso.mensagem ? std::vector<std::string>{caso.mensagem} : std::vector<std::string>{});
  }
  // A site that is not HTTPS is never asked.
  const auto pedidos = site.requests().size();
  sql("DELETE FROM tb_mensagens");
  // Same host and port as the running site, so a request sent in spite of the plain address would
  // show up in the count.
  setEnderecoSiteAtualizacao("http://127.0.0.1:" + std::to_string(site.port()) + "/");
  EXPECT_FALSE(tarefa->testarConexaoSite());
  EXPECT_EQ(site.requests().size(), pedidos);
  EXPECT_EQ(mensagens(),
            std::vector<std::string>{"Erro: O endereço do site de atualização não usa HTTPS: http://127.0.0.1:" +
                                     std::to_string(site.port()) + "/"});
}

TEST_F(TTarefaAtualizacaoSiteDb, TheVersionListIsReadAsAsciiJson) {
  // A static hook through which each version read from the list fetches its release notes. It
  // captures this fixture, so it has to be cleared before the fixture goes.
  TSistemaDownload::setBuscaResumo(
      [this](const std::string& s, const std::string& v) { return tarefa->getResumoPorSistemaVersao(s, v); });
  site.answer("GET", "/get_resumo.php", 200, "Notas \xE9");
  // The two entries differ on purpose: id as number and as text, an accent as JSON escape and as
  // raw byte, and a revision that is no number and must become 0.
  site.answer("GET", "/get_versoes.php", 200,
              "[{\"id\":1,\"sigla\":\"efqw\",\"versao\":\"2.82 \\u00e7\",\"revisao\":3137,\"temconversao\":1,"
              "\"dataLiberacaoQW\":\"2026-12-01\"},"
              "{\"id\":\"2\",\"sigla\":\"ATQW\",\"versao\":\"1.0 \xE7\",\"revisao\":\"x\",\"temconversao\":0,"
              "\"dataLiberacaoQW\":\"2026-12-02\"}]");
  tarefa->buscarVersoesLiberadas();
  // Cleared before the list is inspected. The notes are there all the same, so they were fetched
  // while the list was being read.
  TSistemaDownload::setBuscaResumo(nullptr);
  const auto& lista = tarefa->getListaSistemasDownload();
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0]->getSigla(), "EFQW");
  EXPECT_EQ(lista[0]->getVersao(), "2.82 \u00e7");  // a JSON escape survives
  EXPECT_EQ(lista[0]->getTemConversao(), 1);
  EXPECT_EQ(lista[0]->getResumo(), "Notas \u00e9");
  EXPECT_EQ(lista[1]->getVersao(), "1.0 ?");  // a raw accent does not
  EXPECT_EQ(lista[1]->getRevisao(), 0);
  const auto pedidos = site.requests();
  ASSERT_EQ(pedidos.size(), 3u);
  EXPECT_EQ(pedidos[0].target, "/get_versoes.php?codigoCliente=123");
  // The accent goes out as the single byte %E7, not as UTF-8's two bytes, and the space as %20. In
  // the next request the question mark that replaced the raw accent is sent as it is.
  EXPECT_EQ(pedidos[1].target, "/get_resumo.php?sistema=EFQW&versao=2.82%20%E7");
  EXPECT_EQ(pedidos[2].target, "/get_resumo.php?sistema=ATQW&versao=1.0%20?");

  // Any other answer empties the list.
  site.answer("GET", "/get_versoes.php", 200, "{\"sigla\":\"EFQW\"}");
  // This is valid JSON but an object, not an array, and the two versions from before must not
  // survive it.
  tarefa->buscarVersoesLiberadas();
  EXPECT_TRUE(tarefa->getListaSistemasDownload().empty());
}

TEST_F(TTarefaAtualizacaoSiteDb, InstalledVersions) {
  // The version file is a block of 526 bytes with the version text from byte 6; here "2.75" fills
  // bytes 6 to 9 and the zeros after it end the text.
  std::string bloco(526, '\0');
  bloco.replace(6, 4, "2.75");
  gravar(raiz / "QWSFTW" / "EFQW" / "SISTEMA" / "VERSAO.QD", bloco);
  bloco.replace(6, 4, "1.04");
  // MIQW keeps its version file directly in its folder, not under SISTEMA as EFQW does, so both
  // paths are covered.
  gravar(raiz / "QWSFTW" / "MIQW" / "VERSAO.QD", bloco);
  EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("EFQW"), "2.75");
  EXPECT_EQ(tarefa->getDiretorioQW(), "C:\\QWSFTW\\");
  EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("MIQW"), "1.04");
  // Without a version file the text is blank and the number 0, and no message is posted.
  EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("ATQW"), "");
  EXPECT_DOUBLE_EQ(tarefa->getVersaoInstaladaNumerica("EFQW"), 2.75);
  EXPECT_DOUBLE_EQ(tarefa->getVersaoInstaladaNumerica("ATQW"), 0);
  // The server's own version, whatever root is processed.
  tarefa->setDiretorioQW("C:\\OUTRA\\");
  EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("VORN"), VERSAO);
  // A literal, unlike the line above: when VERSAO changes, this number has to follow it.
  EXPECT_DOUBLE_EQ(tarefa->getVersaoInstaladaNumerica("VORN"), 2.82);
  // The same call gave 2.75 under the earlier root, so the version is read from the current root
  // each time and not remembered.
  EXPECT_DOUBLE_EQ(tarefa->getVersaoInstaladaNumerica("EFQW"), 0);
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(TTarefaAtualizacaoSiteDb, AnInstallerIsStoredWithTheDigestOfWhatWasReceived) {
  // The length is given because the content holds a zero byte: 3 + 1 + 4 = 8. Without it the
  // string would stop after three bytes, and the test would no longer show that binary content
  // survives.
  const std::string efqw("MZ\x90\0efqw", 8);
  const std::string vorn("MZ\x90\0vorn-servidor", 17);
  // A download takes two requests: this page answers with an address as plain text, and the file
  // is then fetched from there.
  site.answer("GET", "/links_download.php", 200, site.base() + "/down/InstalarEFQW.exe");
  site.answer("GET", "/down/InstalarEFQW.exe", 200, efqw);
  auto sistema = versao("EFQW");
  EXPECT_TRUE(tarefa->baixarVersao(*sistema));
  EXPECT_EQ(vorn_test::readText(atualizacoes / "InstalarEFQW.exe"), efqw);
  EXPECT_EQ(hash("EFQW"), gerarSha1Texto(efqw));
  EXPECT_EQ(tarefa->getVersaoBaixada("EFQW"), "2.90");
  EXPECT_EQ(tarefa->getCaminhoInstalador("EFQW"), "C:\\QWSFTW\\ATUALIZACOES\\InstalarEFQW.exe");
  EXPECT_FALSE(fs::exists(atualizacoes / "InstalarEFQW.exe.sha1"));

  // The server's installer also gets its digest file for the monitor.
  site.answer("GET", "/links_download.php", 200, site.base() + "/down/InstalarDireruziVORN.exe");
  site.answer("GET", "/down/InstalarDireruziVORN.exe", 200, vorn);
  sistema = versao("VORN");
  EXPECT_TRUE(tarefa->baixarVersao(*sistema));
  EXPECT_EQ(hash("VORN"), gerarSha1Texto(vorn));
  // The digest file holds the same digest as the stored row, followed by CRLF.
  EXPECT_EQ(vorn_test::readText(atualizacoes / "InstalarDireruziVORN.exe.sha1"), gerarSha1Texto(vorn) + "\r\n");
  EXPECT_EQ(site.requests()[0].target, "/links_download.php?sigla=EFQW");
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(TTarefaAtualizacaoSiteDb, WhenTheHttpsDownloadFailsTheHelpersFileGetsItsOwnDigest) {
  const std::string entregue("MZ pelo auxiliar", 16);
  gravar(tmp.path() / "entregue.exe", entregue);
  // An older installer is already in place, so the digest checked below proves that the delivered
  // file was measured and not this one.
  gravar(atualizacoes / "InstalarATQW.exe", "antigo");
  ajudante("cp " + entreAspas(tmp.path() / "entregue.exe") + " " + entreAspas(atualizacoes / "InstalarATQW.exe"));
  site.answer("GET", "/links_download.php", 200, site.base() + "/down/InstalarATQW.exe");
  // /down/InstalarATQW.exe is not served: 404.
  auto sistema = versao("ATQW");
  EXPECT_TRUE(tarefa->baixarVersao(*sistema));
  EXPECT_EQ(hash("ATQW"), gerarSha1Texto(entregue));
  EXPECT_EQ(tarefa->getCaminhoInstalador("ATQW"), "C:\\QWSFTW\\ATUALIZACOES\\InstalarATQW.exe");
  EXPECT_EQ(logs(10999).back(), "Falha HTTPS, tentando via " + exe + ": HTTP/1.1 404 Not Found");
  // One argument only: the working folder in its Windows form, with the closing backslash.
  EXPECT_EQ(vorn_test::readText(tmp.path() / "argumentos"),
            "1|C:\\QWSFTW\\VORN\\DIRERUZI\\Processamento\\" + auxiliar() + "\\\n");
  // The backslashes are doubled once for JSON and once more for the C++ literal; in the file each
  // separator is a pair.
  EXPECT_EQ(vorn_test::readText(tmp.path() / "parameters.json"),
            "{\r\n\t\"download_link\": \"" + site.base() +
                "/down/InstalarATQW.exe\",\r\n\t\"download_path\": \"C:\\\\QWSFTW\\\\ATUALIZACOES\\\\\"\r\n\t}\r\n");
  EXPECT_FALSE(fs::exists(trabalho));
  // The figure fits a first pause of 2 seconds and then rounds of one second: 2 + 6 = 8.
  EXPECT_EQ(relogio.decorrido, std::chrono::seconds(8)) << "the helper ended without its control file: round 6";
}

// The updates folder cannot be made (a file holds its name): the error says
// which folder, the helper is still given that folder, and its failed write
// is the download's own message. Nothing lands in the working folder.
TEST_F(TTarefaAtualizacaoSiteDb, AnUpdatesFolderThatCannotBeMadeIsStillTheOneTheHelperGets) {
  gravar(atualizacoes, "um arquivo, não uma pasta");
  // The routine that prepares the folder differs between the server's own installer and the
  // others, and its name is part of the error, so both are tried.
  struct Caso {
    const char* sigla;
    const char* instalador;
    const char* rotina;
  } casos[] = {{"ATQW", "InstalarATQW.exe", "recuperarCaminhoAtualizacoes"},
               {"VORN", "InstalarDireruziVORN.exe", "getCaminhaAtualizacoesVORN"}};
  for (const auto& c : casos) {
    sql("DELETE FROM tb_mensagens");
    sql("DELETE FROM tb_log");
    // The copy must fail because the parent of its target is a file; the part after || then
    // reports this in Erro.txt, which the task reads from the working folder.
    ajudante("cp /dev/null " + entreAspas(atualizacoes / c.instalador) + " 2>/dev/null || echo 'Falha ao gravar " +
             c.instalador + "' > " + entreAspas(trabalho / "Erro.txt"));
    site.answer("GET", "/links_download.php", 200, site.base() + "/down/" + c.instalador);  // not served: 404
    auto sistema = versao(c.sigla);
    EXPECT_FALSE(tarefa->baixarVersao(*sistema)) << c.sigla;
    const std::string erro = std::string("TTarefaAtualizacaoController::") + c.rotina +
                             " - Não foi possível criar a pasta: 'C:\\QWSFTW\\ATUALIZACOES\\'.";
    // Searched and not compared whole, because only this one message matters here.
    const auto postadas = mensagens();
    EXPECT_NE(std::find(postadas.begin(), postadas.end(), erro), postadas.end()) << c.sigla;
    EXPECT_EQ(vorn_test::readText(tmp.path() / "parameters.json"),
              "{\r\n\t\"download_link\": \"" + site.base() + "/down/" + c.instalador +
                  "\",\r\n\t\"download_path\": \"C:\\\\QWSFTW\\\\ATUALIZACOES\\\\\"\r\n\t}\r\n")
        << c.sigla;
    const auto erros = logs(10001);
    // The script's echo ends its line with a bare line feed, while the logged text ends with CRLF.
    EXPECT_NE(std::find(erros.begin(), erros.end(), std::string("Falha ao gravar ") + c.instalador + "\r\n"),
              erros.end())
        << c.sigla;
    // A lost folder would turn the target into a bare file name, which would land in the current
    // folder or beside the server.
    EXPECT_FALSE(fs::exists(fs::current_path() / c.instalador)) << c.sigla;
    EXPECT_FALSE(fs::exists(servidorLocal / c.instalador)) << c.sigla;
  }
}

TEST_F(TTarefaAtualizacaoSiteDb, APlainDownloadAddressStartsNothing) {
  // The marker file shows whether the helper ran. A refused address must not lead to the fallback
  // either, unlike a download that failed.
  ajudante("touch " + entreAspas(tmp.path() / "rodou"));
  const std::string claro = "http://127.0.0.1:" + std::to_string(site.port()) + "/down/InstalarEFQW.exe";
  site.answer("GET", "/links_download.php", 200, claro);
  site.answer("GET", "/down/InstalarEFQW.exe", 200, "MZ");
  auto sistema = versao("EFQW");
  EXPECT_FALSE(tarefa->baixarVersao(*sistema));
  // Only the address page was asked; the file itself is served, so a request for it would have
  // succeeded and been counted.
  EXPECT_EQ(site.requests().size(), 1u);
  EXPECT_FALSE(fs::exists(tmp.path() / "rodou"));
  EXPECT_FALSE(fs::exists(atualizacoes / "InstalarEFQW.exe"));
  EXPECT_EQ(mensagens(),
            std::vector<std::string>{
                "TTarefaAtualizacaoController::baixarVersao: Endereço de download sem HTTPS recusado: " + claro});
}

TEST_F(TTarefaAtualizacaoSiteDb, TheServersRowStaysWhenTheClientsDownloadFails) {
  site.answer("GET", "/links_download.php", 200, site.base() + "/down/InstalarDireruziVORN.exe");
  site.answer("GET", "/down/InstalarDireruziVORN.exe", 200, "MZ servidor");
  auto sistema = versao("VORN");
  EXPECT_TRUE(tarefa->baixarVersao(*sistema));
  // The client's address is not served and there is no helper.
  site.answer("GET", "/links_download.php", 200, site.base() + "/down/InstalarVORN.exe");
  // The call renames the object it is given to VNCLIENTE, so a caller that still needs the
  // server's code has to keep it elsewhere.
  EXPECT_FALSE(tarefa->baixarVersaoCliente(*sistema));
  EXPECT_EQ(sistema->getSigla(), "VNCLIENTE");
  // The client's download has a row of its own, so its failure leaves the server's digest as it
  // was.
  EXPECT_EQ(hash("VORN"), gerarSha1Texto("MZ servidor"));
  EXPECT_EQ(tarefa->getVersaoBaixada("VNCLIENTE"), "");
  EXPECT_EQ(mensagens(), std::vector<std::string>{exe + " nao encontrado: C:\\QWSFTW\\VORN\\DIRERUZI\\" + exe});
  const auto pedidos = site.requests();
  // Two requests for the server and two for the client. The last one shows that the HTTPS download
  // was tried before the missing helper was reported.
  ASSERT_EQ(pedidos.size(), 4u);
  EXPECT_EQ(pedidos[2].target, "/links_download.php?sigla=VNCLIENTE");
  EXPECT_EQ(pedidos[3].target, "/down/InstalarVORN.exe");
}

// One way for the helper to end, with what the task must return, how long it waits on the test
// clock, and what it tells users (mensagens) as against what it only logs (errosLog).
struct CasoAjudante {
  const char* nome;
  std::optional<std::string> acao;  // shell lines of the helper; none: no helper
  bool resultado;
  std::chrono::seconds espera;  // the task's time the wait took
  std::vector<std::string> mensagens;
  std::vector<std::string> errosLog;
};

TEST_F(TTarefaAtualizacaoSiteDb, TheHelpersFilesEndTheWait) {
  // Only the folder is quoted; the shell joins the quoted part with the file name that follows it.
  const std::string pasta = "'" + trabalho.string() + "'";
  // Erro.txt ends the wait early, after 2 + 1 = 3 seconds, and its full text goes to the log
  // alone. A control file that never goes away holds the task until its limit, 203 seconds. A
  // missing program costs no time, and that error reaches both users and log.
  const CasoAjudante casos[] = {
      {"fails",
       "printf 'sem rede\\r\\nlinha 2\\r\\n' > " + std::string(pasta) + "/Erro.txt",
       false,
       std::chrono::seconds(3),
       {},
       {"sem rede\r\nlinha 2\r\n"}},
      {"hangs with its control file",
       "touch " + std::string(pasta) + "/Controle.txt",
       false,
       std::chrono::seconds(203),
       {"aguardarConclusaoProcesso - Esgotado o tempo limite."},
       {"aguardarConclusaoProcesso - Esgotado o tempo limite."}},
      {"missing",
       std::nullopt,
       false,
       std::chrono::seconds(0),
       {exe + " nao encontrado: C:\\QWSFTW\\VORN\\DIRERUZI\\" + exe},
       {exe + " nao encontrado: C:\\QWSFTW\\VORN\\DIRERUZI\\" + exe}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    sql("DELETE FROM tb_mensagens");
    sql("DELETE FROM tb_log");
    // Takes away the previous case's script; otherwise the case without a helper would find one.
    fs::remove(servidorLocal / exe);
    if (caso.acao) ajudante(*caso.acao);
    // Each case starts from zero, both for the expected wait and because the pause hook looks for
    // exactly 2 seconds.
    relogio.decorrido = {};
    // Put back for each case. It must be gone afterwards even where no helper exists, so the
    // deletion comes before the search for the program.
    gravar(atualizacoes / "InstalarEFQW.exe", "antigo");
    EXPECT_EQ(tarefa->baixarPorAuxiliar("EFQW", site.base() + "/down/InstalarEFQW.exe"), caso.resultado);
    EXPECT_EQ(relogio.decorrido, caso.espera);
    EXPECT_FALSE(fs::exists(atualizacoes / "InstalarEFQW.exe")) << "the old installer is deleted first";
    EXPECT_FALSE(fs::exists(trabalho));
    EXPECT_EQ(mensagens(), caso.mensagens);
    EXPECT_EQ(logs(10001), caso.errosLog);
  }
}

TEST_F(TTarefaAtualizacaoSiteDb, AnAuxiliaryFileAlreadyThereIsNotFetchedAgain) {
  // The helper copies its own script as the new file. The target folder is made on the next line,
  // in time, because the script runs only when a download starts.
  ajudante("cp " + entreAspas(servidorLocal / exe) + " " + entreAspas(raiz / "AUX" / "novo.exe"));
  fs::create_directories(raiz / "AUX");
  gravar(raiz / "AUX" / "existente.exe", "x");
  tarefa->setDirAppsAuxiliares("C:\\AUX\\");
  EXPECT_TRUE(tarefa->baixarAplicativoAuxiliar("https://127.0.0.1/existente.exe", "existente.exe"));
  // Success was returned without the helper having run, so the file already there was enough.
  EXPECT_FALSE(fs::exists(tmp.path() / "argumentos"));
  EXPECT_TRUE(tarefa->baixarAplicativoAuxiliar("https://127.0.0.1/novo.exe", "novo.exe"));
  EXPECT_TRUE(fs::exists(tmp.path() / "argumentos"));
  // The "Baixando" line is logged for both files, so it does not prove that a download took place.
  EXPECT_EQ(logs(10002), (std::vector<std::string>{"Baixando aplicativo auxiliar existente.exe...",
                                                   "Baixando aplicativo auxiliar novo.exe..."}));
  EXPECT_FALSE(fs::exists(trabalho));
}

}  // namespace

// ---- the run

namespace {

// The debug lines of the run, without those of the helper's downloads.
const char* const kSemRaiz =
    "Atualizacao QW: nenhuma raiz de sistemas utilizavel. Confira 'Local Sistemas QW' no cadastro e pastas VORN/MIQW "
    "nas unidades.";

// Adds what a whole Executar needs: a site that passes the connection test, release notes, offered
// versions and installed programs. Tests arrange these first, run the task once or twice and then
// read logs, messages and files.
class ExecucaoAtualizacaoDb : public TTarefaAtualizacaoSiteDb {
 protected:
  // The id 4 appears in the step lines the tests look for, "4 - Atualização".
  ExecucaoAtualizacaoDb() {
    tarefa->setId(4);
    site.answer("GET", "/testar_conexao.php", 200, "OK");
    site.answer("GET", "/get_resumo.php", 200, "Notas");
    TSistemaDownload::setBuscaResumo(
        [this](const std::string& s, const std::string& v) { return tarefa->getResumoPorSistemaVersao(s, v); });
  }
  // Both are global and would outlive the test: the hook captures this fixture, and DMAgendamento
  // may point to an object local to one test.
  ~ExecucaoAtualizacaoDb() override {
    TSistemaDownload::setBuscaResumo(nullptr);
    DMAgendamento = nullptr;
  }
  // The site offers these versions ("sigla:versao:data").
  void oferecer(const std::vector<std::string>& versoes) {
    // Colons separate the parts, which leaves the dashes and slashes of a date free. The comma is
    // written once the text is longer than its opening bracket, that is from the second version
    // on.
    std::string json = "[";
    for (const auto& v : versoes) {
      const auto partes = plat::split(v, ':');
      json += std::string(json.size() > 1 ? "," : "") + "{\"id\":1,\"sigla\":\"" + partes[0] + "\",\"versao\":\"" +
              partes[1] + "\",\"revisao\":1,\"temconversao\":0,\"dataLiberacaoQW\":\"" + partes[2] + "\"}";
      site.answer("GET", "/links_download.php", 200, site.base() + "/down/" + partes[0]);
      site.answer("GET", "/down/" + partes[0], 200, "instalador " + partes[0]);
    }
    site.answer("GET", "/get_versoes.php", 200, json + "]");
  }
  // A desktop program of version `versao` in the root C:\QWSFTW\.
  void instalado(const std::string& sigla, const std::string& versao) {
    // The version is written over zeros from byte 6, so the block keeps its 526 bytes whatever the
    // length of the text.
    std::string bloco(526, '\0');
    bloco.replace(6, versao.size(), versao);
    gravar(raiz / "QWSFTW" / sigla / "SISTEMA" / "VERSAO.QD", bloco);
    gravar(raiz / "QWSFTW" / sigla / "SISTEMA" / (sigla + ".exe"), "");
  }
};

TEST_F(ExecucaoAtualizacaoDb, TheHourlyGateAndTheMarkerStopARunBeforeTheSite) {
  TDMAgendamento agenda(relogio);
  DMAgendamento = &agenda;
  gravar(servidorLocal / "NAOATUALIZAR.QW$", "");
  // Marker and hourly gate would both stop this run, but the log holds the marker's line alone, so
  // the marker is looked at first. With it removed, the next run gets as far as the gate.
  tarefa->Executar();
  EXPECT_EQ(logs(10999), std::vector<std::string>{"Encontrado arquivo NAOATUALIZAR."});
  fs::remove(servidorLocal / "NAOATUALIZAR.QW$");
  tarefa->Executar();
  EXPECT_EQ(logs(10999).back(), "Aguardando passar uma hora da última verificação.");
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(ExecucaoAtualizacaoDb, WithoutAnUpdateSiteOneLineSaysTheCheckIsOffAndNoErrorIsLogged) {
  setEnderecoSiteAtualizacao("");
  tarefa->Executar();
  // The whole list is compared, so a second notice would fail as well, and the run must stop
  // before its first request to the site.
  EXPECT_EQ(logs(10002), std::vector<std::string>{"Verificação de atualizações desligada: nenhum site configurado "
                                                  "([ATUALIZACAO] EnderecoSite no conf.ini a liga)."});
  EXPECT_TRUE(logs(10001).empty());
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(ExecucaoAtualizacaoDb, EachOfferedVersionIsAStepAndOnlyOlderInstallationsAreUpdated) {
  instalado("EFQW", "2.82");
  // Read as numbers, the offered 2.10 is 2.1 and lies below 2.9, so this installation counts as up
  // to date.
  instalado("DPQW", "2.9");
  gravar(raiz / "QWSFTW" / "MIQW" / "MIQW.EXE", "");
  // EFQW dated tomorrow: the root's record waits for the day after.
  const plat::DateTimeParts amanha = plat::decode(relogio.now() + 1);
  // Month and day are padded to two digits, as in 2026-03-05, because the release date is expected
  // in that form.
  const std::string data = std::to_string(amanha.year) + "-" + (amanha.month < 10 ? "0" : "") +
                           std::to_string(amanha.month) + "-" + (amanha.day < 10 ? "0" : "") +
                           std::to_string(amanha.day);
  // The last date is not in year-month-day form. Its step must still start and finish; the
  // unreadable date only leaves a debug line.
  oferecer({"EFQW:2.9:" + data, "DPQW:2.10:2026-03-02", "ATQW:1.0:02/03/2026"});
  tarefa->Executar();

  const auto avisos = logs(10002);
  for (int i = 1; i <= 3; ++i) {
    const std::string etapa = "A tarefa '4 - Atualização' etapa " + std::to_string(i) + " de 3 foi ";
    // The start line is matched by its beginning because the system's name follows; the closing
    // line is compared whole. Each of the three steps needs both.
    EXPECT_NE(std::find_if(avisos.begin(), avisos.end(),
                           [&](const std::string& a) { return a.rfind(etapa + "iniciada. Sistema: ", 0) == 0; }),
              avisos.end())
        << i;
    EXPECT_NE(std::find(avisos.begin(), avisos.end(), etapa + "finalizada."), avisos.end()) << i;
  }
  const auto depuracao = logs(10999);
  EXPECT_NE(std::find(depuracao.begin(), depuracao.end(), "Não foi possível ler a data de liberação do Sistema ATQW"),
            depuracao.end());
  // 2.82 is older than 2.9 and waits for the day after its release; 2.9 is
  // not older than 2.10.
  EXPECT_NE(std::find_if(avisos.begin(), avisos.end(),
                         [](const std::string& a) {
                           return a.rfind("Há uma nova versão disponível do EFQW. Sistema será atualizado", 0) == 0;
                         }),
            avisos.end());
  const auto m = mensagens();
  // Exactly one notice for EFQW, and none for DPQW below although its version was offered too.
  EXPECT_EQ(std::count_if(m.begin(), m.end(),
                          [](const std::string& t) {
                            return t.rfind("Uma nova versão do sistema EFQW foi baixada e está disponível", 0) == 0;
                          }),
            1)
      << testing::PrintToString(m);
  EXPECT_EQ(std::count_if(m.begin(), m.end(),
                          [](const std::string& t) { return t.find("sistema DPQW") != std::string::npos; }),
            0);
}

TEST_F(ExecucaoAtualizacaoDb, WithoutARootVersionsAreStillStoredAndNobodyIsTold) {
  // The configured systems folder is one this test does not create, so the run finds no root to
  // update.
  sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = 'C:\\NADA\\' RETURNING 1");
  oferecer({"EFQW:2.9:2026-03-02"});
  tarefa->Executar();
  const auto avisos = logs(10002);
  // The lack of a root is reported once in the run, and the download goes on: the digest checked
  // next is that of the offered file.
  EXPECT_EQ(std::count(avisos.begin(), avisos.end(), kSemRaiz), 1);
  EXPECT_EQ(hash("EFQW"), gerarSha1Texto("instalador EFQW"));
  for (const auto& t : mensagens()) EXPECT_EQ(t.find("Uma nova versão do sistema"), std::string::npos) << t;
}

TEST_F(ExecucaoAtualizacaoDb, AuxiliaryProgramsFollowTheSitesListAndItsDigests) {
  // The helper hands over, from the store, the file the link names.
  const fs::path loja = tmp.path() / "loja";
  const fs::path auxiliares = atualizacoes / "Auxiliares";
  gravar(loja / "conversor.exe", "conversor novo");
  gravar(loja / "b.exe", "b adulterado");
  gravar(loja / "u.exe", "util");
  // The script takes the link out of parameters.json, adds it to the pedidos file and keeps what
  // follows the last slash, so ".../aux/b.exe" becomes "b.exe". It then copies that file from the
  // store, if it is there.
  ajudante("link=$(sed -n 's/.*\"download_link\" *: *\"\\([^\"]*\\)\".*/\\1/p' " +
           entreAspas(trabalho / "parameters.json") + ")\necho \"$link\" >> " + entreAspas(tmp.path() / "pedidos") +
           "\nn=${link##*/}\n[ -f " + entreAspas(loja) + "/\"$n\" ] && cp " + entreAspas(loja) + "/\"$n\" " +
           entreAspas(auxiliares) + "/\"$n\"\n");
  auto c = tarefa->configuracao();
  c.enderecoAuxiliares = site.base() + "/aux/";
  // UTEIS is not among the versions offered below, yet its program has to be installed, so the
  // auxiliary groups do not depend on the offer.
  c.aplicativosAuxiliares = {{"EFQW", {"conversor.exe", "b.exe"}}, {"UTEIS", {"u.exe"}}};
  tarefa->setConfiguracao(c);
  instalado("EFQW", "2.9");
  gravar(raiz / "QWSFTW" / "EFQW" / "SISTEMA" / "Conversor.exe", "conversor instalado");
  gravar(raiz / "QWSFTW" / "EFQW" / "SISTEMA" / "b.exe", "b instalado");
  // The site announces the digest of "b novo" while the store hands over other content, so b.exe
  // is fetched and then fails its check.
  const std::string hb = gerarSha1Texto("b novo");
  site.answer("GET", "/aux/ListaHashs.txt", 200,
              "conversor.EXE|AAAA\r\nb.exe|" + hb + "\r\nu.exe|" + gerarSha1Texto("util") + "\r\n");
  // The local list from the last run decides what is fetched: equal digests skip a program, and
  // names are matched without regard to case. b.exe has another digest here and u.exe has no line,
  // so both are requested.
  gravar(auxiliares / "ListaHashsLocal.txt", "CONVERSOR.exe|AAAA\r\nb.exe|VELHO\r\n");
  oferecer({"EFQW:2.9:2026-03-02", "MIQW:1.0:2026-03-02"});
  tarefa->Executar();

  // conversor unchanged on the site: not fetched; b fetched and refused;
  // u new: installed in UTEIS.
  EXPECT_EQ(vorn_test::readText(tmp.path() / "pedidos"), site.base() + "/aux/b.exe\n" + site.base() + "/aux/u.exe\n");
  EXPECT_EQ(vorn_test::readText(raiz / "QWSFTW" / "EFQW" / "SISTEMA" / "b.exe"), "b instalado");
  EXPECT_EQ(vorn_test::readText(raiz / "QWSFTW" / "UTEIS" / "u.exe"), "util");
  const auto m = mensagens();
  EXPECT_NE(std::find(m.begin(), m.end(), "Erro ao validar a aplicação auxiliar b.exe"), m.end());
  // b keeps its old line, so the next run tries it again.
  EXPECT_EQ(vorn_test::readText(auxiliares / "ListaHashsLocal.txt"),
            "conversor.EXE|AAAA\r\nb.exe|VELHO\r\nu.exe|" + gerarSha1Texto("util") + "\r\n");
  // The site's list and the delivered program are only passing through this folder; the local list
  // is what remains for the next run.
  EXPECT_FALSE(fs::exists(auxiliares / "ListaHashs.txt"));
  EXPECT_FALSE(fs::exists(auxiliares / "u.exe"));
  EXPECT_EQ(logs(10002).back(), "Finalizado download aplicativos auxiliares sem erros.");
}

TEST_F(ExecucaoAtualizacaoDb, ThreeFailedDownloadsInARowStopASystem) {
  // The helper ends without an error but delivers nothing, so a download is judged by its file and
  // not by how the program ended.
  ajudante("exit 0");
  auto c = tarefa->configuracao();
  c.enderecoAuxiliares = site.base() + "/aux/";
  // Four programs against a limit of three: the last must not be tried at all, so it leaves no
  // failure line.
  c.aplicativosAuxiliares = {{"EFQW", {"a.exe", "b.exe", "c.exe", "d.exe"}}};
  tarefa->setConfiguracao(c);
  instalado("EFQW", "2.9");
  // Only a.exe has a line in the site's list, and the other programs are attempted nevertheless.
  site.answer("GET", "/aux/ListaHashs.txt", 200, "a.exe|1\r\n");
  oferecer({"EFQW:2.9:2026-03-02"});
  tarefa->Executar();
  const auto depuracao = logs(10999);
  for (const char* n : {"a.exe", "b.exe", "c.exe"})
    EXPECT_NE(std::find(depuracao.begin(), depuracao.end(), std::string("Nao foi possivel baixar o exe ") + n),
              depuracao.end());
  EXPECT_EQ(std::find(depuracao.begin(), depuracao.end(), "Nao foi possivel baixar o exe d.exe"), depuracao.end());
  EXPECT_NE(std::find(depuracao.begin(), depuracao.end(), "Download auxiliar interrompido apos 3 falhas: EFQW"),
            depuracao.end());
}

TEST_F(ExecucaoAtualizacaoDb, TheNoticesSayWhatHappened) {
  // The notices only quote this address. The same page answers for server and client, so the first
  // message carries it twice.
  site.answer("GET", "/links_download.php", 200, "https://site/baixar");
  auto v = versao("VORN");
  v->setResumo("Correções");
  tarefa->notificarFalhaDownload(*v);
  tarefa->setDiretorioQW("C:\\QWSFTW\\");
  auto efqw = versao("EFQW");
  efqw->setResumo("Notas");
  tarefa->notificarNovaVersao(*efqw);
  // The texts are compared byte for byte, including the places where the first notice has two
  // carriage returns before the line feed.
  EXPECT_EQ(mensagens(), (std::vector<std::string>{
                             "Uma nova versão do sistema VORN está disponível.\r\r\nNão foi possível baixar "
                             "automaticamente esta versão.\r\r\nVersão disponível em: https://site/baixar\r\nA "
                             "atualização do cliente local para o VORN está disponível em: https://site/baixar\r\n\r\n"
                             "Resumo:\r\n\r\nCorreções",
                             "Uma nova versão do sistema EFQW foi baixada e está disponível para instalação.\r\nÉ "
                             "possível instalar novas versões indo até o Voduzedo VORN no menu Funcionalidades > "
                             "Versões.\r\n\r\nResumo:\r\n\r\nNotas"}));
  // The titles are read straight from the table, ordered by id and so in the order of posting, to
  // match them with the two texts above.
  std::vector<std::string> titulos;
  for (const auto& l : sql("SELECT titulo FROM tb_mensagens ORDER BY id_mensagem")) titulos.push_back(l[0].asString());
  EXPECT_EQ(titulos, (std::vector<std::string>{"Atualização disponível.", "Atualização EFQW"}));
}

}  // namespace
