// A connection thread serves call after call of a keep-alive client: what one
// call chose for its thread (the record engine's folders and company, the
// message service's company) must not reach the next.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/datasnap/Registry.h"
#include "platform/http/testing/HttpTestClient.h"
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

}  // namespace
