/*
 * Drives the web module with requests built in memory and checks which answer each path gets: the
 * start page, a static file, the generated proxy script, a REST result or a redirect to the root.
 * The fixture lays out a program folder in a temporary directory, fills one registry with the
 * server's methods and gives it to both the dispatcher and the module. A test writes the files it
 * needs, sends a target through the fixture and compares status, headers and body. File dates
 * count as well, because the script is regenerated according to its age against the program file.
 */
#include "server/core/rest/TWM.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/datasnap/Registry.h"
#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"
#include "server/core/rest/MetodosServidor.h"

namespace fs = std::filesystem;

namespace {

class TWMTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folders must exist before a test writes into them, since an output stream creates files
    // but no folders.
    fs::create_directories(pasta_ / "static" / "js");
    fs::create_directories(pasta_ / "static" / "css");
    fs::create_directories(pasta_ / "Templates");
    // The content does not matter; the date of this file is what datar and the proxy script are
    // measured against.
    escrever(pasta_ / "programa", "bin");
    TOpcoesMetodosServidor opcoes;
    opcoes.pastaPrograma = pasta_;
    opcoes.mapeador = plat::PathMapper();
    registrarClassesMetodos(registro_, opcoes);
    plat::datasnap::DispatcherSettings ajustes;
    ajustes.methodsWithoutLogin = metodosSemLogin();
    despachante_ = std::make_unique<plat::datasnap::RestDispatcher>(registro_, sessoes_, ajustes);
    TOpcoesWM o;
    o.pastaPrograma = pasta_;
    o.arquivoPrograma = pasta_ / "programa";
    wm_ = std::make_unique<TWM>(registro_, *despachante_, o);
  }

  static void escrever(const fs::path& arquivo, const std::string& texto) {
    // The stream closes at the end of the statement, so the file is complete for the next request.
    // Writing also gives it the present date, so datar has to be called after escrever.
    std::ofstream(arquivo, std::ios::binary) << texto;
  }
  static std::string ler(const fs::path& arquivo) { return vorn_test::readText(arquivo); }
  // There is no socket or client in between, so the target reaches the module exactly as written,
  // dots and percent signs included. The default address is the server's own machine; another one
  // plays a remote caller.
  plat::http::Response pedir(const std::string& alvo, const std::string& endereco = "127.0.0.1",
                             const std::string& metodo = "GET") {
    plat::http::Request pedido;
    pedido.method = metodo;
    pedido.target = alvo;
    pedido.remoteAddress = endereco;
    pedido.localPort = 8080;
    pedido.headers = {{"Host", "servidor:8080"}};
    plat::http::Response resposta;
    wm_->atender(pedido, resposta);
    return resposta;
  }
  // Moves the file's date `segundos` away from the program file's.
  void datar(const fs::path& arquivo, int segundos) {
    fs::last_write_time(arquivo, fs::last_write_time(pasta_ / "programa") + std::chrono::seconds(segundos));
  }

  vorn_test::TempDir tmp_{"vorn_wm"};
  const fs::path pasta_ = tmp_.path();
  // The dispatcher is built on the registry and the sessions, and the module on the dispatcher.
  // Declared in this order, they are destroyed from the module backwards.
  plat::datasnap::Registry registro_;
  plat::datasnap::SessionManager sessoes_;
  std::unique_ptr<plat::datasnap::RestDispatcher> despachante_;
  std::unique_ptr<TWM> wm_;
};

}  // namespace

TEST_F(TWMTest, TheStartPageReplacesItsTagsAndLinksTheInvokerOnlyForTheServerMachine) {
  escrever(pasta_ / "Templates" / "ServerFunctionInvoker.html",
           "[<#urlpath>|<#Port>|<#host>|<#classname>|<#loginrequired>|<#serverfunctionsjs>|<#outra x=1>]"
           "<#serverfunctioninvoker>");
  auto r = pedir("/");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
  // Tag names match in any case, the host comes without its port, and an unknown tag such as outra
  // leaves nothing behind. The path tag is empty too, hence the bar right after the bracket.
  EXPECT_EQ(r.body, "[|8080|servidor|TCadastroMetodos|true|/js/serverfunctions.js|]"
                    "<div><a href='/ServerFunctionInvoker' target='_blank'>Server Functions</a></div>");
  // The IPv6 loopback and the IPv4 one mapped into IPv6 count as the server machine, and an empty
  // target gives the same page as "/".
  for (const char* local : {"::1", "::ffff:127.0.0.1"}) EXPECT_EQ(pedir("", local).body, r.body) << local;
  EXPECT_EQ(pedir("/", "192.168.0.9").body, "[|8080|servidor|TCadastroMetodos|true|/js/serverfunctions.js|]");
  // With session checks off no call needs a login, and the page says so.
  plat::datasnap::DispatcherSettings semVerificacao;
  semVerificacao.sessionChecks = false;
  plat::datasnap::RestDispatcher aberto(registro_, sessoes_, semVerificacao);
  TOpcoesWM o;
  o.pastaPrograma = pasta_;
  o.arquivoPrograma = pasta_ / "programa";
  // Built by hand because pedir goes through wm_, which is tied to the dispatcher that checks
  // logins.
  plat::http::Request pedido;
  pedido.method = "GET";
  pedido.target = "/";
  pedido.remoteAddress = "192.168.0.9";
  pedido.localPort = 8080;
  pedido.headers = {{"Host", "servidor:8080"}};
  plat::http::Response resposta;
  TWM(registro_, aberto, o).atender(pedido, resposta);
  EXPECT_EQ(resposta.body, "[|8080|servidor|TCadastroMetodos|false|/js/serverfunctions.js|]");

  EXPECT_EQ(pedir("/ServerFunctionInvoker").body, r.body);
  r = pedir("/ServerFunctionInvoker", "192.168.0.9");
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.header("Location"), "/");
}

TEST_F(TWMTest, ServerTimeTagAndBuiltInPage) {
  const auto r = pedir("/");
  EXPECT_NE(r.body.find("TCadastroMetodos"), std::string::npos);
  EXPECT_EQ(r.body.find("<#"), std::string::npos);
  EXPECT_EQ(TWM::substituirTag("ServerTime", {}).size(), 19u);  // dd/mm/yyyy hh:nn:ss
}

TEST_F(TWMTest, StaticFilesOnlyFromTheStaticFolderAndOfTheKnownKinds) {
  escrever(pasta_ / "static" / "css" / "a.css", "css");
  escrever(pasta_ / "static" / "Logo.PNG", "png");
  escrever(pasta_ / "static" / "foto.jpe", "jpe");
  escrever(pasta_ / "static" / "notas.txt", "txt");
  escrever(pasta_ / "static" / ".oculto.css", "oculto");
  escrever(pasta_ / "segredo.css", "fora");
  escrever(pasta_ / "Templates" / "ServerFunctionInvoker.html", "modelo");
  // The link has an accepted name and lies in the static folder, so a redirect for it can come
  // only from where it leads.
  fs::create_symlink(pasta_ / "segredo.css", pasta_ / "static" / "atalho.css");

  struct Caso {
    const char* alvo;
    int status;
    const char* tipo;
    const char* corpo;
  };
  // The refused targets, except nada.css, name files that do exist, so a redirect shows a refusal
  // and not a missing file. For example, /css%2f..%2f..%2fsegredo.css decodes to a path that
  // climbs from css past static to segredo.css in the program folder.
  const Caso casos[] = {
      {"/css/a.css", 200, "text/css", "css"},
      {"/css/a.css?v=2", 200, "text/css", "css"},
      {"/logo.png", 200, "image/x-png", "png"},  // names found without regard to case
      {"/foto.jpe", 200, "image/jpeg", "jpe"},
      {"/notas.txt", 302, "", ""},
      {"/.oculto.css", 302, "", ""},
      {"/../segredo.css", 302, "", ""},
      {"/css/%2e%2e/%2e%2e/segredo.css", 302, "", ""},
      {"/css%2f..%2f..%2fsegredo.css", 302, "", ""},
      {"/atalho.css", 302, "", ""},
      {"/Templates/ServerFunctionInvoker.html", 302, "", ""},
      {"/templates/ServerFunctionInvoker.html", 302, "", ""},
      {"/nada.css", 302, "", ""},
  };
  for (const auto& c : casos) {
    const auto r = pedir(c.alvo);
    EXPECT_EQ(r.status, c.status) << c.alvo;
    if (c.status == 200) {
      EXPECT_EQ(r.header("Content-Type"), c.tipo) << c.alvo;
      EXPECT_EQ(r.body, c.corpo) << c.alvo;
    } else {
      EXPECT_EQ(r.header("Location"), "/") << c.alvo;
    }
  }
  // The same target that GET serves above: the method alone makes the difference.
  EXPECT_EQ(pedir("/css/a.css", "127.0.0.1", "POST").status, 302);
}

TEST_F(TWMTest, TheProxyScriptIsRewrittenOnlyWhenOlderThanTheProgram) {
  const auto script = pasta_ / "static" / "js" / "serverfunctions.js";
  EXPECT_EQ(pedir("/js/serverfunctions.js").status, 302);  // absent: nothing is written
  EXPECT_FALSE(fs::exists(script));

  escrever(script, "antigo");
  datar(script, -60);
  auto r = pedir("/js/serverfunctions.js");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Content-Type"), "text/javascript");
  EXPECT_NE(r.body.find("TLogMetodos.prototype.handShake = function ()"), std::string::npos);
  EXPECT_NE(r.body.find("TCadastroMetodos.prototype.inserirGrupo = function (JSONGrupo)"), std::string::npos);
  // The new text must be on disk as well as in the answer, not made for this one request.
  EXPECT_EQ(r.body, ler(script));

  escrever(script, "novo");
  // One minute newer than the program, so the file is served with its own content.
  datar(script, 60);
  EXPECT_EQ(pedir("/js/serverfunctions.js").body, "novo");
}

TEST_F(TWMTest, AnyOtherPathIsRedirectedAndRestPathsGoToTheDispatcher) {
  auto r = pedir("/qualquer/coisa");
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.header("Location"), "/");
  r = pedir("/datasnap/rest/TLogMetodos/handShake");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"result":[{"resultado":"OK"}]})");
}
