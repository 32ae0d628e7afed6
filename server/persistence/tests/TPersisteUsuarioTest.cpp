/*
 * Checks how users are stored, signed in, changed and deleted, together with the settings row that
 * belongs to each new user. Requests are built as client JSON and go through TPersisteUsuario,
 * while the fixture reads the tables directly to see what was really written. The database starts
 * with three built-in users and one settings row, 10001, and the expected counts build on that.
 * Passwords are followed from the request to the stored hash and back through a login, since no
 * answer may carry them.
 */
#include "server/persistence/TPersisteUsuario.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/db/PasswordHash.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

class TPersisteUsuarioDb : public BancoTeste {
 protected:
  // A TUsuario JSON object as the client program sends it.
  static nlohmann::ordered_json json(int id, const std::string& usuario, const std::string& senha,
                                     const std::string& nome = "Fulano", int grupo = 10002, int configuracao = 0) {
    // The settings here differ on purpose from those a new user receives (notificar false against
    // true, som.wav against an empty name), so a test can tell whether the JSON's settings or the
    // defaults were written.
    return {{"nome", nome},
            {"usuario", usuario},
            {"senha", senha},
            {"id", id},
            {"grupo", {{"id", grupo}, {"descricao", ""}, {"permissoes", nlohmann::ordered_json::array()}}},
            {"configuracao",
             {{"id", configuracao},
              {"arquivoSom", "som.wav"},
              {"tempoVerificacaoNotificacao", 9},
              {"notificar", false},
              {"utilizarSom", true},
              {"atualizarSistemasQw", false},
              {"sistemasNotificacao", nlohmann::ordered_json::array()}}}};
  }
  // Gives the message of a plat::Exception, or an empty text when the operation succeeds. Other
  // exception types pass through and fail the test.
  static std::string erro(const std::function<void()>& operacao) {
    try {
      operacao();
    } catch (const plat::Exception& e) {
      return e.what();
    }
    return "";
  }
  // Needs an existing user, as the first row is taken without checking the size.
  plat::db::Row linha(int id) { return sql("SELECT * FROM tb_usuarios WHERE id_usuario = $1", {id})[0]; }
};

}  // namespace

TEST_F(TPersisteUsuarioDb, APasswordIsStoredHashedAndNeverAnswered) {
  const int id = TPersisteUsuario().inserirUsuario(json(777, "d'avila", "s3nh'a", "Ana d'Ávila"));
  EXPECT_NE(id, 777);
  const auto l = linha(id);
  EXPECT_TRUE(plat::password::isHash(l["senha"].asString()));
  // The plain password must not occur anywhere in the stored text, not even as a part of it.
  EXPECT_EQ(l["senha"].asString().find("s3nh'a"), std::string::npos);
  EXPECT_EQ(l["nome"].asString(), "Ana d'Ávila");

  const auto entrou = TPersisteUsuario().autenticaUsuario("d'avila", "s3nh'a");
  // Fatal, because the lines below dereference the result.
  ASSERT_TRUE(entrou);
  EXPECT_EQ((*entrou)["id"], id);
  EXPECT_EQ((*entrou)["senha"], "");
  EXPECT_EQ((*entrou)["grupo"]["id"], 10002);
  // The group's permissions come from the database: the request sent an empty list for them.
  EXPECT_EQ((*entrou)["grupo"]["permissoes"][0]["id"], 10002);
  EXPECT_EQ((*TPersisteUsuario().getUsuarioPorId(id))["senha"], "");
  const auto todos = TPersisteUsuario().getUsuarios();
  // The three built-in users and the new one.
  ASSERT_EQ(todos->size(), 4u);
  for (const auto& u : *todos) EXPECT_EQ(u["senha"], "");
}

TEST_F(TPersisteUsuarioDb, LoginAndPasswordMatchExactly) {
  TPersisteUsuario().inserirUsuario(json(0, "Maria", "Segredo"));
  EXPECT_TRUE(TPersisteUsuario().autenticaUsuario("Maria", "Segredo"));
  // Each case departs from the stored pair in one point: letter case or a trailing space in either
  // part, an empty password, or an unknown name. An unknown name gives the same empty result as a
  // wrong password.
  for (const auto& [usuario, senha] : std::vector<std::pair<std::string, std::string>>{{"maria", "Segredo"},
                                                                                       {"Maria", "segredo"},
                                                                                       {"Maria ", "Segredo"},
                                                                                       {"Maria", "Segredo "},
                                                                                       {"Maria", ""},
                                                                                       {"ninguem", "Segredo"}}) {
    EXPECT_FALSE(TPersisteUsuario().autenticaUsuario(usuario, senha)) << usuario << "/" << senha;
  }
}

TEST_F(TPersisteUsuarioDb, LoginNamesAreUniqueAndWithoutSpaces) {
  const int id = TPersisteUsuario().inserirUsuario(json(0, "joao", "a"));
  const int configuracao = linha(id)["id_configuracao"].asInt();
  EXPECT_EQ(erro([] { TPersisteUsuario().inserirUsuario(json(0, "joao", "b")); }), "Usuário já cadastrado.");
  EXPECT_EQ(erro([] { TPersisteUsuario().inserirUsuario(json(0, "joao silva", "b")); }),
            "Não é permitido o uso do caractere espaço no campo 'usuário'.");
  EXPECT_EQ(erro([&] { TPersisteUsuario().alterarUsuario(json(id, "joao silva", "")); }),
            "Não é permitido o uso do caractere espaço no campo 'usuário'.");
  // Just the space character is refused; a tab is accepted. This second user also provides the
  // name that the next change collides with.
  EXPECT_NO_THROW(TPersisteUsuario().inserirUsuario(json(0, "joao\tsilva", "b")));
  EXPECT_EQ(erro([&] { TPersisteUsuario().alterarUsuario(json(id, "joao\tsilva", "", "J", 10002, configuracao)); }),
            "Usuário já cadastrado.");
  // Keeping one's own login name is no duplicate, so the uniqueness check has to leave out the
  // user being changed.
  EXPECT_EQ(erro([&] { TPersisteUsuario().alterarUsuario(json(id, "joao", "", "João", 10002, configuracao)); }), "");
  EXPECT_EQ(linha(id)["nome"].asString(), "João");
  // A refused insert leaves no settings row behind.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_configuracoes"), 3);
}

// Looking for the name before inserting is not enough when six threads do so together. One insert
// must win and the others must get the ordinary duplicate message, not a database error.
TEST_F(TPersisteUsuarioDb, InsertsOfOneLoginAtOnceStoreOneUser) {
  std::atomic<int> gravados{0};
  std::atomic<int> recusados{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      try {
        TPersisteUsuario().inserirUsuario(json(0, "mesmo", "x"));
        ++gravados;
      } catch (const plat::Exception& e) {
        // A refusal with another message is not counted, so the two totals would then miss six and
        // the test fails.
        if (std::string(e.what()) == "Usuário já cadastrado.") ++recusados;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(gravados.load(), 1);
  EXPECT_EQ(recusados.load(), 5);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_configuracoes"), 2);  // 10001 and the one stored user's
}

TEST_F(TPersisteUsuarioDb, ANewUserGetsNewDefaultSettings) {
  // The request names settings 10001, which already exist; sharing that row would let one user's
  // changes reach another, so the insert must create its own.
  const int id = TPersisteUsuario().inserirUsuario(json(0, "novo", "x", "Novo", 10002, 10001));
  const int configuracao = linha(id)["id_configuracao"].asInt();
  EXPECT_NE(configuracao, 10001);
  const auto u = TPersisteUsuario().getUsuarioPorId(id);
  EXPECT_EQ((*u)["configuracao"]["id"], configuracao);
  // True and an empty file name are the defaults; the JSON asked for false and som.wav, which an
  // insert does not take over.
  EXPECT_EQ((*u)["configuracao"]["notificar"], true);
  EXPECT_EQ((*u)["configuracao"]["arquivoSom"], "");
  EXPECT_EQ((*u)["nome"], "Novo");
  EXPECT_EQ((*u)["usuario"], "novo");
}

TEST_F(TPersisteUsuarioDb, AnEmptyPasswordKeepsTheStoredOne) {
  const int id = TPersisteUsuario().inserirUsuario(json(0, "ana", "antiga"));
  const int configuracao = linha(id)["id_configuracao"].asInt();
  // Login, name and group change in one call with an empty password, and the old password must
  // then work under the new login.
  EXPECT_TRUE(TPersisteUsuario().alterarUsuario(json(id, "ana2", "", "Ana", 10001, configuracao)));
  EXPECT_TRUE(TPersisteUsuario().autenticaUsuario("ana2", "antiga"));
  const auto l = linha(id);
  EXPECT_EQ(l["id_grupo"].asInt(), 10001);
  EXPECT_EQ(l["nome"].asString(), "Ana");
  // The settings the JSON carries are written with the user.
  EXPECT_EQ(sql("SELECT arquivo_som FROM tb_configuracoes WHERE id_configuracao = $1", {configuracao})[0][0].asString(),
            "som.wav");

  TPersisteUsuario().alterarUsuario(json(id, "ana2", "nova", "Ana", 10001, configuracao));
  // Both logins are tried, because a change that merely added the new password would pass the
  // second check alone.
  EXPECT_FALSE(TPersisteUsuario().autenticaUsuario("ana2", "antiga"));
  EXPECT_TRUE(TPersisteUsuario().autenticaUsuario("ana2", "nova"));
  EXPECT_TRUE(TPersisteUsuario().alterarUsuario(json(9999, "outro", "", "x", 10001, configuracao)));  // no row
}

TEST_F(TPersisteUsuarioDb, ABuiltInUserChangesOnlyItsPassword) {
  const auto antes = linha(10001);
  // The request tries to change name, login and group together with the password, so each of those
  // fields can be seen to stay.
  TPersisteUsuario().alterarUsuario(json(10001, "outro", "trocada", "Outro", 10002, 10001));
  const auto depois = linha(10001);
  EXPECT_EQ(depois["nome"].asString(), antes["nome"].asString());
  EXPECT_EQ(depois["usuario"].asString(), antes["usuario"].asString());
  EXPECT_EQ(depois["id_grupo"].asInt(), 10001);
  EXPECT_EQ(depois["id_configuracao"].asInt(), 10001);
  EXPECT_TRUE(TPersisteUsuario().autenticaUsuario(antes["usuario"].asString(), "trocada"));
  // The settings row is still written for a built-in user; the restriction concerns the other
  // columns of the user's own row.
  EXPECT_EQ(sql("SELECT arquivo_som FROM tb_configuracoes WHERE id_configuracao = 10001")[0][0].asString(), "som.wav");

  // At 10000 too only the password is written.
  sql("INSERT INTO tb_usuarios (id_usuario, nome, usuario, senha, id_grupo, id_configuracao) "
      "VALUES (10000, 'Limite', 'limite', '', 10002, 10001)");
  TPersisteUsuario().alterarUsuario(json(10000, "limite", "x", "Novo", 10001, 10001));
  EXPECT_TRUE(plat::password::verify("x", linha(10000)["senha"].asString()));
  EXPECT_EQ(linha(10000)["nome"].asString(), "Limite");
  EXPECT_EQ(linha(10000)["id_grupo"].asInt(), 10002);
}

TEST_F(TPersisteUsuarioDb, DeletingRemovesTheDeliveriesAndKeepsTheSettings) {
  EXPECT_EQ(erro([] { TPersisteUsuario().deletarUsuario(json(10001, "admin", "")); }),
            "Não é possível excluir usuário padrão do sistema.");
  // The refused deletion must leave the row in place.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_usuarios WHERE id_usuario = 10001"), 1);

  const int id = TPersisteUsuario().inserirUsuario(json(0, "sai", "x"));
  const int configuracao = linha(id)["id_configuracao"].asInt();
  const int mensagem = inteiro("INSERT INTO tb_mensagens (titulo) VALUES ('t') RETURNING id_mensagem");
  sql("INSERT INTO tb_mensagens_usuarios (id_usuario, id_mensagem) VALUES ($1, $2)", {id, mensagem});
  // The same message also goes to user 10001, to show that deletion removes deliveries by user and
  // not by message.
  sql("INSERT INTO tb_mensagens_usuarios (id_usuario, id_mensagem) VALUES (10001, $1)", {mensagem});
  TPersisteUsuario().deletarUsuario(json(id, "sai", ""));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_usuarios WHERE id_usuario = $1", {id}), 0);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens_usuarios WHERE id_usuario = $1", {id}), 0);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_mensagens_usuarios WHERE id_usuario = 10001"), 1);
  // The settings row outlives its user, so the number of settings rows may exceed the number of
  // users.
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_configuracoes WHERE id_configuracao = $1", {configuracao}), 1);
  // Deleting an id without a row passes silently.
  EXPECT_NO_THROW(TPersisteUsuario().deletarUsuario(json(9999, "x", "")));
}

TEST_F(TPersisteUsuarioDb, MissingUsersAnswerNone) {
  EXPECT_FALSE(TPersisteUsuario().getUsuarioPorId(9999));
  EXPECT_EQ(TPersisteUsuario().getUsuarios()->size(), 3u);  // the built-in users
  sql("DELETE FROM tb_usuarios");
  const auto vazio = TPersisteUsuario().getUsuarios();
  // An empty JSON null also answers true to empty(), so the type is checked first: the client must
  // get an array.
  EXPECT_TRUE(vazio->is_array());
  EXPECT_TRUE(vazio->empty());
}
