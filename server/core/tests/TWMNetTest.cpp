// A connection thread serves call after call of a keep-alive client: what one
// call chose for its thread (the record engine's folders and company, the
// message service's company) must not reach the next.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "platform/datasnap/Registry.h"
#include "platform/http/testing/HttpTestClient.h"
#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/core/testing/ServidorWMTeste.h"
#include "server/persistence/TContextoTarefa.h"

namespace {

using plat::datasnap::Call;

TEST(TWMNet, FoldersAndCompanyOfOneCallNeverReachTheNextCallOnItsConnection) {
  plat::datasnap::Registry registro;
  registro.addClass("TContextoTeste")
      .function("escolher", {},
                [](Call&) -> nlohmann::ordered_json {
                  VARIAVEISGLOBAIS::DiretorioPrincipal = "C:\\QWSFTW\\GRUPO1\\";
                  VARIAVEISGLOBAIS::DiretorioSecundario = "C:\\QWSFTW\\GRUPO1\\EMPRESA0001\\";
                  VARIAVEISGLOBAIS::CodigoEmpresa = 1;
                  VARIAVEISGLOBAIS::NumeroUsuario = 7;
                  TContextoTarefa::atual().nomeEmpresa = "Empresa Um";
                  TContextoTarefa::atual().diretorioAtualLog = "C:\\QWSFTW\\GRUPO1\\EMPRESA0001\\";
                  return "ok";
                })
      .function("ler", {}, [](Call&) -> nlohmann::ordered_json {
        return VARIAVEISGLOBAIS::DiretorioPrincipal + "|" + VARIAVEISGLOBAIS::DiretorioSecundario + "|" +
               std::to_string(VARIAVEISGLOBAIS::CodigoEmpresa) + "|" + std::to_string(VARIAVEISGLOBAIS::NumeroUsuario) +
               "|" + TContextoTarefa::atual().nomeEmpresa + "|" + TContextoTarefa::atual().diretorioAtualLog;
      });
  vorn_test::ServidorWM servidor(registro);

  plat::http::test::Client cliente(servidor.porta());
  for (int vez = 0; vez < 3; ++vez) {
    ASSERT_EQ(cliente.get("/datasnap/rest/TContextoTeste/escolher").body, R"({"result":["ok"]})");
    EXPECT_EQ(cliente.get("/datasnap/rest/TContextoTeste/ler").body, R"({"result":["||0|0||"]})") << "vez " << vez;
  }
  EXPECT_EQ(cliente.connectionsOpened(), 1) << "both calls must have shared one connection thread";
}

// The start page fills in the Host header the caller sent: as text, never as
// markup, in the built-in page and in an installed template alike. A host
// holding markup (quotes, angle brackets, blanks) is no host: the server
// refuses the request before any page is made; what a host may hold is still
// written escaped.
TEST(TWMNet, TheStartPageWritesTheCallersHostAsText) {
  vorn_test::TempDir pasta{"vorn_wm_host"};
  const std::string host = "x');alert('vorn');(&a=1";
  const std::string escapado = "x&#39;);alert(&#39;vorn&#39;);(&amp;a=1";
  for (bool modelo : {false, true}) {
    if (modelo) {
      std::filesystem::create_directories(pasta.path() / "Templates");
      std::ofstream(pasta.path() / "Templates" / "ServerFunctionInvoker.html", std::ios::binary)
          << "<a href=\"http://<#host>:<#port>/\">[<#host>]</a><#serverfunctioninvoker>";
    }
    plat::datasnap::Registry registro;
    TOpcoesWM opcoes;
    opcoes.pastaPrograma = pasta.path();
    opcoes.arquivoPrograma = pasta.path() / "programa";
    vorn_test::ServidorWM servidor(registro, {}, opcoes);
    plat::http::test::Client cliente(servidor.porta());
    EXPECT_EQ(cliente.get("/", {{"Host", "x\"><script>alert('vorn')</script><a b='"}}).status, 400);
    plat::http::test::Client outro(servidor.porta());
    const auto pagina = outro.get("/", {{"Host", host}});
    ASSERT_EQ(pagina.status, 200) << modelo;
    EXPECT_EQ(pagina.body.find("<script>"), std::string::npos) << pagina.body;
    EXPECT_EQ(pagina.body.find("x\""), std::string::npos) << pagina.body;
    EXPECT_NE(pagina.body.find(escapado), std::string::npos) << pagina.body;
    // The page's own link to the invoker stays markup.
    EXPECT_NE(pagina.body.find("<a href='/ServerFunctionInvoker'"), std::string::npos) << pagina.body;
    if (modelo) {
      EXPECT_EQ(pagina.body.rfind("<a href=\"http://" + escapado + ":" + std::to_string(servidor.porta()) + "/\">[", 0),
                0u)
          << pagina.body;
    }
  }
}

}  // namespace
