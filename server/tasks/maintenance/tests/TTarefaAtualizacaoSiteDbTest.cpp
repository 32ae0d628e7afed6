// The update task against a loopback HTTPS update site: the connection
// test, the version list, the installed versions, and the downloads with
// their digests, through the server's own connection or the downloader
// helper (a shell script started under the Windows command prefix).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/testing/Files.h"
#include "platform/testing/Processes.h"
#include "server/core/Versao.h"
#include "server/core/tarefas/Processos.h"
#include "server/model/SHA1.h"
#include "server/model/TSistemaDownload.h"
#include "server/persistence/TPersisteAtualizacao.h"
#include "server/tasks/maintenance/tests/AtualizacaoTeste.h"

namespace fs = std::filesystem;
using plat::http::test::TlsServer;

namespace {

std::string entreAspas(const fs::path& p) { return "'" + p.string() + "'"; }

class TTarefaAtualizacaoSiteDb : public AtualizacaoTeste {
 protected:
  TTarefaAtualizacaoSiteDb() : site(servidor()) { setEnderecoSiteAtualizacao(site.base() + "/"); }

  // The helper: records its arguments and the parameter file, then runs
  // `acao` (shell lines). The task's first pause waits until it has ended.
  void ajudante(const std::string& acao) {
    gravar(servidorLocal / "AuxiliarDownload.exe",
           "#!/bin/sh\necho \"$#|$1\" > " + entreAspas(tmp.path() / "argumentos") + "\ncp " +
               entreAspas(trabalho / "parameters.json") + " " + entreAspas(tmp.path() / "parameters.json") + "\n" +
               acao + "\n");
    plat::ProgramLauncher::setWindowsCommandPrefix("/bin/sh");
    relogio.aoDormir = [this] {
      if (relogio.decorrido == std::chrono::seconds(2)) {
        EXPECT_TRUE(vorn_test::eventually([] { return retornarPIDdoProcesso("AuxiliarDownload.exe") < 0; }));
      }
    };
  }
  std::unique_ptr<TSistemaDownload> versao(const std::string& sigla) {
    auto v = std::make_unique<TSistemaDownload>();
    v->setSigla(sigla);
    v->setVersao("2.90");
    v->setRevisao(3200);
    v->setDataLiberacaoQW("2026-12-01");
    return v;
  }
  std::string hash(const std::string& sigla) {
    TPersisteAtualizacao p;
    p.setPastaPrograma(servidorLocal);
    return p.getHash(sigla);
  }

  TlsServer site;
  const fs::path atualizacoes = raiz / "QWSFTW" / "ATUALIZACOES";
  const fs::path trabalho = servidorLocal / "Processamento" / "AuxiliarDownload";
};

TEST_F(TTarefaAtualizacaoSiteDb, OnlyAnExactOkPassesTheConnectionTest) {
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
    sql("DELETE FROM tb_mensagens");
    site.answer("GET", "/testar_conexao.php", caso.status, caso.resposta);
    EXPECT_EQ(tarefa->testarConexaoSite(), caso.ok) << caso.resposta;
    EXPECT_EQ(mensagens(), caso.mensagem ? std::vector<std::string>{caso.mensagem} : std::vector<std::string>{});
  }
  // A site that is not HTTPS is never asked.
  const auto pedidos = site.requests().size();
  sql("DELETE FROM tb_mensagens");
  setEnderecoSiteAtualizacao("http://127.0.0.1:" + std::to_string(site.port()) + "/");
  EXPECT_FALSE(tarefa->testarConexaoSite());
  EXPECT_EQ(site.requests().size(), pedidos);
  EXPECT_EQ(mensagens(), std::vector<std::string>{"Erro: O endereço do site de atualização não usa HTTPS: http://127.0.0.1:" +
                                                  std::to_string(site.port()) + "/"});
}

TEST_F(TTarefaAtualizacaoSiteDb, TheVersionListIsReadAsAsciiJson) {
  TSistemaDownload::setBuscaResumo(
      [this](const std::string& s, const std::string& v) { return tarefa->getResumoPorSistemaVersao(s, v); });
  site.answer("GET", "/get_resumo.php", 200, "Notas \xE9");
  site.answer("GET", "/get_versoes.php", 200,
              "[{\"id\":1,\"sigla\":\"efqw\",\"versao\":\"2.82 \\u00e7\",\"revisao\":3137,\"temconversao\":1,"
              "\"dataLiberacaoQW\":\"2026-12-01\"},"
              "{\"id\":\"2\",\"sigla\":\"ATQW\",\"versao\":\"1.0 \xE7\",\"revisao\":\"x\",\"temconversao\":0,"
              "\"dataLiberacaoQW\":\"2026-12-02\"}]");
  tarefa->buscarVersoesLiberadas();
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
  EXPECT_EQ(pedidos[1].target, "/get_resumo.php?sistema=EFQW&versao=2.82%20%E7");
  EXPECT_EQ(pedidos[2].target, "/get_resumo.php?sistema=ATQW&versao=1.0%20?");

  // Any other answer empties the list.
  site.answer("GET", "/get_versoes.php", 200, "{\"sigla\":\"EFQW\"}");
  tarefa->buscarVersoesLiberadas();
  EXPECT_TRUE(tarefa->getListaSistemasDownload().empty());
}

TEST_F(TTarefaAtualizacaoSiteDb, InstalledVersions) {
  std::string bloco(526, '\0');
  bloco.replace(6, 4, "2.75");
  gravar(raiz / "QWSFTW" / "EFQW" / "SISTEMA" / "VERSAO.QD", bloco);
  bloco.replace(6, 4, "1.04");
  gravar(raiz / "QWSFTW" / "MIQW" / "VERSAO.QD", bloco);
  EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("EFQW"), "2.75");
  EXPECT_EQ(tarefa->getDiretorioQW(), "C:\\QWSFTW\\");
  EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("MIQW"), "1.04");
  EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("ATQW"), "");
  EXPECT_DOUBLE_EQ(tarefa->getVersaoInstaladaNumerica("EFQW"), 2.75);
  EXPECT_DOUBLE_EQ(tarefa->getVersaoInstaladaNumerica("ATQW"), 0);
  // The server's own version, whatever root is processed.
  tarefa->setDiretorioQW("C:\\OUTRA\\");
  EXPECT_EQ(tarefa->getVersaoInstaladaPorSistema("VORN"), VERSAO);
  EXPECT_DOUBLE_EQ(tarefa->getVersaoInstaladaNumerica("VORN"), 2.82);
  EXPECT_DOUBLE_EQ(tarefa->getVersaoInstaladaNumerica("EFQW"), 0);
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(TTarefaAtualizacaoSiteDb, AnInstallerIsStoredWithTheDigestOfWhatWasReceived) {
  const std::string efqw("MZ\x90\0efqw", 8);
  const std::string vorn("MZ\x90\0vorn-servidor", 17);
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
  EXPECT_EQ(vorn_test::readText(atualizacoes / "InstalarDireruziVORN.exe.sha1"), gerarSha1Texto(vorn) + "\r\n");
  EXPECT_EQ(site.requests()[0].target, "/links_download.php?sigla=EFQW");
  EXPECT_TRUE(mensagens().empty());
}

TEST_F(TTarefaAtualizacaoSiteDb, WhenTheHttpsDownloadFailsTheHelpersFileGetsItsOwnDigest) {
  const std::string entregue("MZ pelo auxiliar", 16);
  gravar(tmp.path() / "entregue.exe", entregue);
  gravar(atualizacoes / "InstalarATQW.exe", "antigo");
  ajudante("cp " + entreAspas(tmp.path() / "entregue.exe") + " " + entreAspas(atualizacoes / "InstalarATQW.exe"));
  site.answer("GET", "/links_download.php", 200, site.base() + "/down/InstalarATQW.exe");
  // /down/InstalarATQW.exe is not served: 404.
  auto sistema = versao("ATQW");
  EXPECT_TRUE(tarefa->baixarVersao(*sistema));
  EXPECT_EQ(hash("ATQW"), gerarSha1Texto(entregue));
  EXPECT_EQ(tarefa->getCaminhoInstalador("ATQW"), "C:\\QWSFTW\\ATUALIZACOES\\InstalarATQW.exe");
  EXPECT_EQ(logs(10999).back(), "Falha HTTPS, tentando via AuxiliarDownload.exe: HTTP/1.1 404 Not Found");
  EXPECT_EQ(vorn_test::readText(tmp.path() / "argumentos"),
            "1|C:\\QWSFTW\\VORN\\DIRERUZI\\Processamento\\AuxiliarDownload\\\n");
  EXPECT_EQ(vorn_test::readText(tmp.path() / "parameters.json"),
            "{\r\n\t\"download_link\": \"" + site.base() +
                "/down/InstalarATQW.exe\",\r\n\t\"download_path\": \"C:\\\\QWSFTW\\\\ATUALIZACOES\\\\\"\r\n\t}\r\n");
  EXPECT_FALSE(fs::exists(trabalho));
  EXPECT_EQ(relogio.decorrido, std::chrono::seconds(8)) << "the helper ended without its control file: round 6";
}

TEST_F(TTarefaAtualizacaoSiteDb, APlainDownloadAddressStartsNothing) {
  ajudante("touch " + entreAspas(tmp.path() / "rodou"));
  const std::string claro = "http://127.0.0.1:" + std::to_string(site.port()) + "/down/InstalarEFQW.exe";
  site.answer("GET", "/links_download.php", 200, claro);
  site.answer("GET", "/down/InstalarEFQW.exe", 200, "MZ");
  auto sistema = versao("EFQW");
  EXPECT_FALSE(tarefa->baixarVersao(*sistema));
  EXPECT_EQ(site.requests().size(), 1u);
  EXPECT_FALSE(fs::exists(tmp.path() / "rodou"));
  EXPECT_FALSE(fs::exists(atualizacoes / "InstalarEFQW.exe"));
  EXPECT_EQ(mensagens(), std::vector<std::string>{
                             "TTarefaAtualizacaoController::baixarVersao: Endereço de download sem HTTPS recusado: " +
                             claro});
}

TEST_F(TTarefaAtualizacaoSiteDb, TheServersRowStaysWhenTheClientsDownloadFails) {
  site.answer("GET", "/links_download.php", 200, site.base() + "/down/InstalarDireruziVORN.exe");
  site.answer("GET", "/down/InstalarDireruziVORN.exe", 200, "MZ servidor");
  auto sistema = versao("VORN");
  EXPECT_TRUE(tarefa->baixarVersao(*sistema));
  // The client's address is not served and there is no helper.
  site.answer("GET", "/links_download.php", 200, site.base() + "/down/InstalarVORN.exe");
  EXPECT_FALSE(tarefa->baixarVersaoCliente(*sistema));
  EXPECT_EQ(sistema->getSigla(), "VNCLIENTE");
  EXPECT_EQ(hash("VORN"), gerarSha1Texto("MZ servidor"));
  EXPECT_EQ(tarefa->getVersaoBaixada("VNCLIENTE"), "");
  EXPECT_EQ(mensagens(), std::vector<std::string>{"AuxiliarDownload.exe nao encontrado: "
                                                  "C:\\QWSFTW\\VORN\\DIRERUZI\\AuxiliarDownload.exe"});
  const auto pedidos = site.requests();
  ASSERT_EQ(pedidos.size(), 4u);
  EXPECT_EQ(pedidos[2].target, "/links_download.php?sigla=VNCLIENTE");
  EXPECT_EQ(pedidos[3].target, "/down/InstalarVORN.exe");
}

struct CasoAjudante {
  const char* nome;
  std::optional<std::string> acao;  // shell lines of the helper; none: no helper
  bool resultado;
  std::chrono::seconds espera;  // the task's time the wait took
  std::vector<std::string> mensagens;
  std::vector<std::string> errosLog;
};

TEST_F(TTarefaAtualizacaoSiteDb, TheHelpersFilesEndTheWait) {
  const std::string pasta = "'" + trabalho.string() + "'";
  const CasoAjudante casos[] = {
      {"fails", "printf 'sem rede\\r\\nlinha 2\\r\\n' > " + std::string(pasta) + "/Erro.txt", false,
       std::chrono::seconds(3), {}, {"sem rede\r\nlinha 2\r\n"}},
      {"hangs with its control file", "touch " + std::string(pasta) + "/Controle.txt", false, std::chrono::seconds(203),
       {"aguardarConclusaoProcesso - Esgotado o tempo limite."}, {"aguardarConclusaoProcesso - Esgotado o tempo limite."}},
      {"missing", std::nullopt, false, std::chrono::seconds(0),
       {"AuxiliarDownload.exe nao encontrado: C:\\QWSFTW\\VORN\\DIRERUZI\\AuxiliarDownload.exe"},
       {"AuxiliarDownload.exe nao encontrado: C:\\QWSFTW\\VORN\\DIRERUZI\\AuxiliarDownload.exe"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    sql("DELETE FROM tb_mensagens");
    sql("DELETE FROM tb_log");
    fs::remove(servidorLocal / "AuxiliarDownload.exe");
    if (caso.acao) ajudante(*caso.acao);
    relogio.decorrido = {};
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
  ajudante("cp " + entreAspas(servidorLocal / "AuxiliarDownload.exe") + " " + entreAspas(raiz / "AUX" / "novo.exe"));
  fs::create_directories(raiz / "AUX");
  gravar(raiz / "AUX" / "existente.exe", "x");
  tarefa->setDirAppsAuxiliares("C:\\AUX\\");
  EXPECT_TRUE(tarefa->baixarAplicativoAuxiliar("https://127.0.0.1/existente.exe", "existente.exe"));
  EXPECT_FALSE(fs::exists(tmp.path() / "argumentos"));
  EXPECT_TRUE(tarefa->baixarAplicativoAuxiliar("https://127.0.0.1/novo.exe", "novo.exe"));
  EXPECT_TRUE(fs::exists(tmp.path() / "argumentos"));
  EXPECT_EQ(logs(10002), (std::vector<std::string>{"Baixando aplicativo auxiliar existente.exe...",
                                                   "Baixando aplicativo auxiliar novo.exe..."}));
  EXPECT_FALSE(fs::exists(trabalho));
}

}  // namespace
