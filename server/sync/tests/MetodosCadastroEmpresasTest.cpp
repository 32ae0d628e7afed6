// The registry's remote methods over HTTP on loopback, and what one call
// leaves on its connection thread for the next.
#include "server/sync/MetodosCadastroEmpresas.h"

#include <gtest/gtest.h>

#include "platform/datasnap/RestDispatcher.h"
#include "platform/datasnap/Session.h"
#include "platform/http/HttpServer.h"
#include "server/core/cadastro/TDMCadastroEmpresasDireruzi.h"
#include "server/core/rest/TWM.h"
#include "server/core/tests/CadastroTeste.h"
#include "server/core/tests/ServidorRestTeste.h"
#include "server/model/TEmpresa.h"
#include "server/model/TListaGenerica.h"
#include "server/persistence/TPersisteUsuario.h"

using rest_teste::ClienteSessao;
using rest_teste::Json;

namespace {

// Serves the registry's methods from a real HTTP server over a small tree of groups made fresh in
// SetUp: G1 with two companies, G2 with none, and a hidden folder beside them. Tests log in as
// "ana" through a ClienteSessao and post JSON bodies; the last test uses the same tree and dm_,
// but drives its own dispatcher without a socket.
class MetodosCadastroEmpresasDb : public CadastroTeste {
 protected:
  void SetUp() override {
    // Code 12 is written before code 3 on purpose: the listing test expects 3 first, so an answer
    // in stored order would fail.
    grupo(2, "DPQW\\G1", 28,
          {{{"Codigo", 12}, {"Nome", "Mercado Azul"}, {"InscricaoFederal", "11222333000181"}},
           {{"Codigo", 3}, {"Nome", "Oficina"}}});
    grupo(2, "DPQW\\G2", 28, {});
    // A folder that the listing of bases must skip; TheBasesOfASystem expects G1 alone.
    std::filesystem::create_directories(local("S\\DPQW\\.oculto"));
    TOpcoesMetodosServidor opcoes;
    opcoes.pastaPrograma = programa();
    registrarClassesMetodos(registro_, opcoes);
    registrarMetodosCadastroEmpresas(registro_, dm_);
    plat::datasnap::DispatcherSettings ajustes;
    // Methods outside this list need a session, which is why getEmpresasDoGrupo answers 500 before
    // the login.
    ajustes.methodsWithoutLogin = metodosSemLogin();
    TOpcoesWM opcoesWM;
    opcoesWM.pastaPrograma = programa();
    servidor_ = std::make_unique<vorn_test::ServidorWM>(registro_, ajustes, opcoesWM);
    TPersisteUsuario().inserirUsuario(rest_teste::usuario("ana", "s3nha", 10002));
  }
  // The server goes first, while dm_ and registro_, which its handlers work with, still exist.
  void TearDown() override { servidor_.reset(); }

  // Shared with the registered methods; the last test also calls it directly from a probe method.
  std::shared_ptr<TDMCadastroEmpresasDireruzi> dm_ = std::make_shared<TDMCadastroEmpresasDireruzi>(programa());
  plat::datasnap::Registry registro_;
  std::unique_ptr<vorn_test::ServidorWM> servidor_;
};

}  // namespace

TEST_F(MetodosCadastroEmpresasDb, TheCompaniesOfAGroupAfterALogin) {
  ClienteSessao cliente(servidor_->porta());
  const std::string pedido = R"({"sistema":"DPQW","grupo":"G1","tipo_tarefa":"10004"})";
  // The same body succeeds after the login below, so the missing session is the sole cause of this
  // 500.
  EXPECT_EQ(cliente.post("TCadastroMetodos", "getEmpresasDoGrupo", pedido).status, 500);  // no login yet
  ASSERT_TRUE(cliente.entrar("ana", "s3nha"));
  auto r = cliente.post("TCadastroMetodos", "getEmpresasDoGrupo", pedido);
  ASSERT_EQ(r.status, 200) << r.body;
  const Json empresas = ClienteSessao::resultado(r);
  // ASSERT, because the lines below index both elements.
  ASSERT_EQ(empresas.size(), 2u);
  EXPECT_EQ(empresas[0]["codigo"], 3);
  EXPECT_EQ(empresas[0]["nome"], "Oficina");
  EXPECT_EQ(empresas[1]["codigo"], 12);
  EXPECT_EQ(empresas[1]["inscricaoFederal"], "11222333000181");
  // SetUp gives no value for this field, so the key has to be present even for a company whose row
  // leaves it out.
  EXPECT_TRUE(empresas[1].contains("geraSPED"));
  // The task kind may come as a number too; an empty group gives [].
  r = cliente.post("TCadastroMetodos", "getEmpresasDoGrupo", R"({"sistema":"dpqw","grupo":"G2","tipo_tarefa":10004})");
  ASSERT_EQ(r.status, 200) << r.body;
  // The lower-case "dpqw" in this request also shows that the system's name is matched without
  // regard to case.
  EXPECT_EQ(ClienteSessao::resultado(r), Json::array());
}

TEST_F(MetodosCadastroEmpresasDb, ABadGroupOrAMissingKeyIsTheErrorAnswer) {
  ClienteSessao cliente(servidor_->porta());
  ASSERT_TRUE(cliente.entrar("ana", "s3nha"));
  // In turn: a group that is a relative path, no tipo_tarefa at all, a system XX that is not
  // known, and a tipo_tarefa whose text is not a number. EXPECT lets the remaining bodies run when
  // one of them fails.
  for (const char* pedido : {R"({"sistema":"DPQW","grupo":"../x","tipo_tarefa":"10004"})",
                             R"({"sistema":"DPQW","grupo":"G1"})", R"({"sistema":"XX","grupo":"G1","tipo_tarefa":"1"})",
                             R"({"sistema":"DPQW","grupo":"G1","tipo_tarefa":"dez"})"}) {
    const auto r = cliente.post("TCadastroMetodos", "getEmpresasDoGrupo", pedido);
    EXPECT_EQ(r.status, 500) << pedido;
    EXPECT_TRUE(Json::parse(r.body).contains("error")) << pedido << " " << r.body;
  }
  const auto r = cliente.post("TCadastroMetodos", "getEmpresasDoGrupo",
                              R"({"sistema":"DPQW","grupo":"../x","tipo_tarefa":"10004"})");
  // The message repeats the group exactly as the client sent it, not a path built from it.
  EXPECT_EQ(Json::parse(r.body)["error"], "Grupo inv\u00e1lido: ../x");
}

TEST_F(MetodosCadastroEmpresasDb, AMissingCityNamesTheFileAsTheDesktopProgramsKnowIt) {
  // The group is made after the server has started, so the call has to read the folder when asked.
  // No city with code 4205407 is there to be found, and that makes the listing fail as a whole.
  grupo(2, "DPQW\\G3", 28, {{{"Codigo", 5}, {"Nome", "Sem Cidade"}, {"CodigoIBGE", 4205407}}});
  ClienteSessao cliente(servidor_->porta());
  ASSERT_TRUE(cliente.entrar("ana", "s3nha"));
  const auto r = cliente.post("TCadastroMetodos", "getEmpresasDoGrupo",
                              R"({"sistema":"DPQW","grupo":"G3","tipo_tarefa":"10004"})");
  EXPECT_EQ(r.status, 500);
  // A missing "error" key gives an empty text. That would pass the first check below, but not the
  // second, which needs the full message.
  const std::string erro = Json::parse(r.body).value("error", "");
  // The folder where the test tree really lies must not reach the client; the next check wants the
  // C:\S form of the same file.
  EXPECT_EQ(erro.find(raiz_.string()), std::string::npos) << erro;
  EXPECT_NE(erro.find("'CodigoIBGE=4205407' n\u00e3o encontrado em 'C:\\S\\DPQW\\G3\\MUNICIP.QD'"), std::string::npos)
      << erro;
}

TEST_F(MetodosCadastroEmpresasDb, TheBasesOfASystem) {
  ClienteSessao cliente(servidor_->porta());
  ASSERT_TRUE(cliente.entrar("ana", "s3nha"));
  auto r = cliente.post("TTarefaMetodos", "getBases", R"({"sigla":"dpqw"})");
  ASSERT_EQ(r.status, 200) << r.body;
  // G2 has no company table and the hidden folder is left out.
  EXPECT_EQ(ClienteSessao::resultado(r), (Json{"G1"}));
  // SetUp makes groups under DPQW only; a system without bases is an empty list, not an error.
  r = cliente.post("TTarefaMetodos", "getBases", R"({"sigla":"EFQW"})");
  EXPECT_EQ(ClienteSessao::resultado(r), Json::array());
  // The body is valid JSON but has no "sigla", and that fails the call instead of listing nothing.
  EXPECT_EQ(cliente.post("TTarefaMetodos", "getBases", R"({"outra":"dpqw"})").status, 500);
}

// Runs every request on the test's own thread, with no socket, so consecutive calls are sure to
// share thread state. A probe class reports that state from inside a call, first after filling it
// and then at the start of later calls.
TEST_F(MetodosCadastroEmpresasDb, ACallLeavesNoFoldersOrCompanyToTheNextOnTheSameThread) {
  plat::datasnap::Registry registro;
  TOpcoesMetodosServidor opcoes;
  opcoes.pastaPrograma = programa();
  registrarClassesMetodos(registro, opcoes);
  registrarMetodosCadastroEmpresas(registro, dm_);
  // What the thread holds: after a listing and a company's message data in
  // the same call, and at the start of a call.
  const auto estado = [] {
    // Two folders and the company name, in the order the expected arrays below use.
    return Json{VARIAVEISGLOBAIS::DiretorioPrincipal, VARIAVEISGLOBAIS::DiretorioSecundario,
                TContextoTarefa::atual().nomeEmpresa};
  };
  registro.addClass("TSonda")
      .function("estado", {}, [estado](plat::datasnap::Call&) { return estado(); })
      .function("grupo", {}, [this, estado](plat::datasnap::Call&) {
        dm_->getEmpresasDoGrupo("DPQW", "G1", 10004);
        DMMensagens->atualizarDadosEmpresa("Mercado Azul", "11222333000181");
        return estado();
      });
  // Comes after the last addClass, and before the dispatcher is built on this registry.
  registro.seal();
  plat::datasnap::SessionManager sessoes;
  plat::datasnap::DispatcherSettings ajustes;
  // The requests below carry no session, so the check has to be off for the probe to be reached.
  ajustes.sessionChecks = false;
  plat::datasnap::RestDispatcher despachante(registro, sessoes, ajustes);
  TOpcoesWM opcoesWM;
  opcoesWM.pastaPrograma = programa();
  TWM wm(registro, despachante, opcoesWM);
  // Builds a minimal request and returns once wm has answered it, on the calling thread.
  const auto atender = [&](const std::string& metodo, const std::string& alvo, const std::string& corpo = {}) {
    plat::http::Request pedido;
    pedido.method = metodo;
    pedido.target = alvo;
    pedido.body = corpo;
    pedido.remoteAddress = "127.0.0.1";
    pedido.localPort = 8080;
    pedido.headers = {{"Host", "servidor:8080"}};
    plat::http::Response resposta;
    wm.atender(pedido, resposta);
    return resposta;
  };
  // The folder variables end in a slash, so the expected text needs one too.
  const std::string g1 = local("S\\DPQW\\G1").string() + "/";
  auto r = atender("GET", "/datasnap/rest/TSonda/grupo");
  ASSERT_EQ(r.status, 200) << r.body;
  // Proves that the probe sees values when they are set; without this, the empty answers below
  // would show nothing. The "result" array holds the returned value as its first element.
  EXPECT_EQ(Json::parse(r.body)["result"][0], (Json{g1, g1, "Mercado Azul"}));
  r = atender("GET", "/datasnap/rest/TSonda/estado");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Json::parse(r.body)["result"][0], (Json{"", "", ""}));
  // %22 is an encoded double quote; in DataSnap's REST convention a quoted name is used as it
  // stands, without the prefix a POST would otherwise add.
  r = atender("POST", "/datasnap/rest/TCadastroMetodos/%22getEmpresasDoGrupo%22",
              R"({"sistema":"DPQW","grupo":"G1","tipo_tarefa":"10004"})");
  ASSERT_EQ(r.status, 200) << r.body;
  // The same check after a real registry method instead of the probe's own listing.
  r = atender("GET", "/datasnap/rest/TSonda/estado");
  EXPECT_EQ(Json::parse(r.body)["result"][0], (Json{"", "", ""}));
  // The thread's own folders are as they were before the calls.
  EXPECT_EQ(VARIAVEISGLOBAIS::DiretorioPrincipal, "");
}
