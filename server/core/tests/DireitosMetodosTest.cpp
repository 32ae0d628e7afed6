// What a viewer may not do through the REST interface: the changes only an
// administrator makes, the server's log without "Visualizar Log.", and the
// list of every user. The built-in viewer ("geral") is refused each; the
// administrator is not.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/core/tests/ServidorRestTeste.h"
#include "server/model/TMensagem.h"

using namespace rest_teste;

namespace {

using MetodosDireitosDb = ServidorRest;

const char* const kRecusa = R"({"error":"Usu\u00e1rio sem permiss\u00e3o para esta opera\u00e7\u00e3o."})";

struct Chamada {
  const char* http;
  const char* caminho;
  const char* corpo;
};

const Chamada kChamadas[] = {
    {"POST", "TTarefaMetodos/%22inserirErroRecuperavel%22",
     R"({"titulo":"x","mensagem":"parar","tipo":10002,"idHistoricoAgendamento":"999999"})"},
    {"GET", "TLicencaMetodos/gravarVersaoVornCliente/9.99", ""},
    {"GET", "TLogMetodos/getLogPorPeriodo/16%2F12%2F2026/16%2F12%2F2026", ""},
    {"GET", "TLogMetodos/getMensagensDoLog/0", ""},
    {"GET", "TCadastroMetodos/getUsuarios", ""},
};

}  // namespace

TEST_F(MetodosDireitosDb, AViewerIsRefusedWhatTheOfficeDidNotGrantIt) {
  ClienteSessao geral(porta_);
  ASSERT_TRUE(geral.entrar("geral", "vinco"));
  ClienteSessao comum(porta_);
  ASSERT_TRUE(comum.entrar("comum", "outra"));
  ClienteSessao admin(porta_);
  ASSERT_TRUE(admin.entrar("admin2", "s3nha"));
  const int mensagens = inteiro("SELECT count(*) FROM tb_mensagens");
  for (const auto& c : kChamadas) {
    for (ClienteSessao* visitante : {&geral, &comum}) {
      const auto r = visitante->chamar(c.http, std::string("/datasnap/rest/") + c.caminho, c.corpo);
      EXPECT_EQ(r.status, 500) << c.caminho;
      EXPECT_EQ(r.body, kRecusa) << c.caminho;
    }
    const auto r = admin.chamar(c.http, std::string("/datasnap/rest/") + c.caminho, c.corpo);
    EXPECT_NE(r.body, kRecusa) << c.caminho;
  }
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens"), mensagens + 0);
  EXPECT_EQ(ClienteSessao::resultado(admin.get("TCadastroMetodos/getUsuarios")).size(), 5u);
  EXPECT_TRUE(ClienteSessao::resultado(admin.get("TLogMetodos/getMensagensDoLog/0")).is_object());
}

// A message names the system it comes from; only an administrator may name
// the server (an update notice on the administrators' page, say) or any other
// program: anyone else's message comes from the client program it was sent
// with.
TEST_F(MetodosDireitosDb, AMessageComesFromItsCallerUnlessAnAdministratorSentIt) {
  struct Caso {
    const char* login;
    const char* senha;
    int origem;  // as stored
  };
  const Caso casos[] = {{"geral", "vinco", 10011}, {"comum", "outra", 10011}, {"admin2", "s3nha", 10007}};
  for (const auto& caso : casos) {
    ClienteSessao c(porta_);
    ASSERT_TRUE(c.entrar(caso.login, caso.senha));
    TMensagem m;
    m.setTitulo(std::string("Atualização de ") + caso.login);
    m.setMensagem("Instale a nova versão.");
    m.setTipo(10005);
    m.setData(plat::encodeDate(2026, 12, 19));
    m.getSistemaOrigem().setSigla("VORN");
    m.getSistemaDestino().setSigla("EFQW");
    EXPECT_EQ(c.post("TMensagemMetodos", "inserirMensagem", mjson::texto(*m.toJSON())).body, R"({"result":[true]})");
    EXPECT_EQ(inteiro("SELECT id_sistema_origem FROM tb_mensagens WHERE titulo = $1", {m.getTitulo()}), caso.origem)
        << caso.login;
  }
}
