// A session lives no longer than its user: deleting the user ends every one
// of its sessions, and a new password ends the others (the administrator's
// own session that set it stays). Other users' sessions are not touched.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include "server/core/tests/ServidorRestTeste.h"

using namespace rest_teste;

namespace {

using SessoesUsuarioDb = ServidorRest;

const char* const kExpirada = R"({"SessionExpired":"Sess\u00e3o expirada ou inexistente."})";

// A read any logged-in session may make.
bool vive(ClienteSessao& c) {
  const auto r = c.get("TCadastroMetodos/getGrupos");
  if (r.status == 403) {
    EXPECT_EQ(r.body, kExpirada);
    return false;
  }
  EXPECT_EQ(r.status, 200) << r.body;
  return true;
}

}  // namespace

TEST_F(SessoesUsuarioDb, DeletingAUserEndsEveryOneOfItsSessions) {
  ClienteSessao comum(porta_), comumOutra(porta_), admin(porta_), geral(porta_);
  ASSERT_TRUE(comum.entrar("comum", "outra"));
  ASSERT_TRUE(comumOutra.entrar("comum", "outra"));
  ASSERT_TRUE(admin.entrar("admin2", "s3nha"));
  ASSERT_TRUE(geral.entrar("geral", "vinco"));
  ASSERT_EQ(comum.post("TMensagemMetodos", "inserirMensagem", mensagem("antes")).body, R"({"result":[true]})");
  const int mensagens = inteiro("SELECT count(*) FROM tb_mensagens");

  auto u = ClienteSessao::resultado(admin.get("TCadastroMetodos/getUsuarioPorId/" + std::to_string(idComum_)));
  auto r = admin.post("TCadastroMetodos", "deletarUsuario", u.dump());
  ASSERT_EQ(r.body, R"({"result":[{"resultado":true}]})");

  // The calls that went on after the deletion.
  for (ClienteSessao* c : {&comum, &comumOutra}) {
    r = c->get("TTarefaMetodos/getCadastroTipoTarefas");
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, kExpirada);
    r = c->post("TMensagemMetodos", "inserirMensagem", mensagem("depois"));
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, kExpirada);
  }
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens"), mensagens);
  EXPECT_TRUE(vive(admin));
  EXPECT_TRUE(vive(geral));
  // Nor can the deleted user come back.
  ClienteSessao denovo(porta_);
  EXPECT_FALSE(denovo.entrar("comum", "outra"));
}

TEST_F(SessoesUsuarioDb, ANewPasswordEndsTheUsersOtherSessions) {
  struct Caso {
    const char* alvo;   // whose password the administrator's session changes
    const char* senha;  // empty: the password stays
    bool comumVive;     // for each of comum's two sessions
    bool adminOutraVive;
  };
  const Caso casos[] = {
      {"comum", "nova1", false, true},
      {"comum", "", true, true},
      {"admin2", "nova2", true, false},  // its own: the session that changed it stays
  };
  std::map<std::string, std::string> senhas{{"comum", "outra"}, {"admin2", "s3nha"}};
  const std::map<std::string, int> ids{{"comum", idComum_}, {"admin2", idAdmin_}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.alvo) + " '" + caso.senha + "'");
    ClienteSessao comum(porta_), comumOutra(porta_), admin(porta_), adminOutra(porta_);
    ASSERT_TRUE(comum.entrar("comum", senhas["comum"]));
    ASSERT_TRUE(comumOutra.entrar("comum", senhas["comum"]));
    ASSERT_TRUE(admin.entrar("admin2", senhas["admin2"]));
    ASSERT_TRUE(adminOutra.entrar("admin2", senhas["admin2"]));

    // As the client edits a user: read it, change it, send it back.
    auto u = ClienteSessao::resultado(
        admin.get("TCadastroMetodos/getUsuarioPorId/" + std::to_string(ids.at(caso.alvo))));
    u["senha"] = caso.senha;
    u["nome"] = std::string("Nome ") + caso.senha;
    ASSERT_EQ(admin.post("TCadastroMetodos", "alterarUsuario", u.dump()).body, R"({"result":[{"resultado":true}]})");
    if (*caso.senha) senhas[caso.alvo] = caso.senha;

    EXPECT_EQ(vive(comum), caso.comumVive);
    EXPECT_EQ(vive(comumOutra), caso.comumVive);
    EXPECT_TRUE(vive(admin));
    EXPECT_EQ(vive(adminOutra), caso.adminOutraVive);
    ClienteSessao denovo(porta_);
    EXPECT_TRUE(denovo.entrar(caso.alvo, senhas[caso.alvo]));
  }
}
