/*
 * Runs TPersistePermissao against a real test database and compares what it returns, stores and
 * refuses with rows read back by plain SQL. The fixture writes the starting rows and reads the
 * results itself, so a mistake in the class under test cannot hide behind its own reads. Requests
 * go in as client JSON, where systems are named by acronym, and come out as (system, attribute)
 * pairs. Ids above 10000 belong to permissions that can be neither changed nor deleted, and
 * several tests sit on that border.
 */
#include "server/persistence/TPersistePermissao.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/persistence/testing/BancoTeste.h"

namespace {

using Par = std::pair<int, int>;  // (id_sistema, id_atributo)

class TPersistePermissaoDb : public BancoTeste {
 protected:
  // Stores a permission without going through TPersistePermissao. The bound values follow the
  // column list (system, permission, attribute), which differs from the order inside Par.
  int novaPermissao(const std::vector<Par>& lista) {
    const int id = inteiro("INSERT INTO tb_permissoes (descricao) VALUES ('p') RETURNING id_permissao");
    for (const auto& [sistema, atributo] : lista) {
      sql("INSERT INTO tb_permissoes_sistemas (id_sistema, id_permissao, id_atributo) VALUES ($1, $2, $3)",
          {sistema, id, atributo});
    }
    return id;
  }
  // A multiset ignores row order but keeps duplicates, so a pair stored twice makes a comparison
  // fail instead of being merged.
  std::multiset<Par> pares(int permissao) {
    std::multiset<Par> lidos;
    for (const auto& l :
         sql("SELECT id_sistema, id_atributo FROM tb_permissoes_sistemas WHERE id_permissao = $1", {permissao})) {
      lidos.insert({l[0].asInt(), l[1].asInt()});
    }
    return lidos;
  }
  // A TPermissao JSON object as the client program sends it; the systems
  // travel with their acronyms, which decide their ids.
  static nlohmann::ordered_json json(int id, const std::string& descricao,
                                     const std::vector<std::pair<const char*, int>>& lista) {
    nlohmann::ordered_json j = {{"descricao", descricao}, {"id", id}, {"sistemas", nlohmann::ordered_json::array()}};
    for (const auto& [sigla, atributo] : lista) {
      j["sistemas"].push_back({{"id", 0}, {"sigla", sigla}, {"nome", ""}, {"visivel", true}, {"atributo", atributo}});
    }
    return j;
  }
  // Needs an existing row, because the first row is taken without checking the result's size.
  std::string descricao(int permissao) {
    return sql("SELECT descricao FROM tb_permissoes WHERE id_permissao = $1", {permissao})[0][0].asString();
  }
};

}  // namespace

TEST_F(TPersistePermissaoDb, TheEditableListLeavesTheBuiltInPermissionsOut) {
  sql("INSERT INTO tb_permissoes (id_permissao, descricao) VALUES (10000, 'limite')");
  // SCQW (10004) is inserted first yet expected last, so the answer's order does not come from
  // insertion. Row 10000 is missing from the list too, which leaves just this new permission.
  const int id = novaPermissao({{10004, 10002}, {10003, 10001}, {10003, 10002}});
  const auto lista = TPersistePermissao().getPermissoes();
  ASSERT_EQ(lista->size(), 1u);
  const auto& p = (*lista)[0];
  EXPECT_EQ(p["id"], id);
  EXPECT_EQ(p["descricao"], "p");
  ASSERT_EQ(p["sistemas"].size(), 3u);
  EXPECT_EQ(p["sistemas"][0]["sigla"], "EFQW");
  EXPECT_EQ(p["sistemas"][2]["sigla"], "SCQW");
  EXPECT_EQ(p["sistemas"][2]["atributo"], 10002);
}

TEST_F(TPersistePermissaoDb, TheAdministratorsGroupHoldsTheTotalPermissionAsTheMigrationWroteIt) {
  const auto lista = TPersistePermissao().getPermissoesDoGrupo(10001);
  // A fatal check, since get(0) below needs an element.
  ASSERT_EQ(lista->count(), 1);
  const TPermissao& p = *lista->get(0);
  EXPECT_EQ(p.getId(), 10001);
  EXPECT_EQ(p.getDescricao(), "Permissão total.");
  std::multiset<Par> lidos;
  for (int i = 0; i < p.getSistemas().count(); ++i) {
    lidos.insert({p.getSistemas().get(i)->getId(), p.getSistemas().get(i)->getAtributo()});
  }
  // Twelve pairs over eleven systems: 10007 appears twice, with attributes 10001 and 10003.
  // Reading into a multiset leaves the order of those two open.
  EXPECT_EQ(lidos, (std::multiset<Par>{{10001, 10001},
                                       {10002, 10001},
                                       {10003, 10001},
                                       {10004, 10001},
                                       {10005, 10001},
                                       {10006, 10001},
                                       {10007, 10001},
                                       {10007, 10003},
                                       {10008, 10001},
                                       {10009, 10001},
                                       {10010, 10001},
                                       {11000, 10001}}));
  EXPECT_EQ(p.getSistemas().get(0)->getDescricaoAtributo(), "Permitir Tudo.");
  // An unknown group answers an empty list, not a null pointer.
  EXPECT_EQ(TPersistePermissao().getPermissoesDoGrupo(424242)->count(), 0);
}

TEST_F(TPersistePermissaoDb, InsertingStoresEachDistinctPairOnce) {
  // The 777 in the JSON must not become the id, and the apostrophe must reach the table unchanged.
  // Of the three entries two are equal, so two pairs remain; their system id 10003 comes from the
  // acronym EFQW, as the JSON carries id 0.
  const int id = TPersistePermissao().inserirPermissao(
      json(777, "Fiscal d'água", {{"EFQW", 10001}, {"EFQW", 10001}, {"EFQW", 10002}}));
  EXPECT_NE(id, 777);
  EXPECT_EQ(descricao(id), "Fiscal d'água");
  EXPECT_EQ(pares(id), (std::multiset<Par>{{10003, 10001}, {10003, 10002}}));
}

TEST_F(TPersistePermissaoDb, UpdatingKeepsMatchingPairsDropsTheRestAndAddsTheNew) {
  const int id = novaPermissao({{10003, 10001}, {10004, 10001}});
  // From {10003/10001, 10004/10001} the request keeps the first pair, drops 10004 and adds
  // 10003/10002.
  TPersistePermissao().alterarPermissao(json(id, "nova", {{"EFQW", 10001}, {"EFQW", 10002}}));
  EXPECT_EQ(pares(id), (std::multiset<Par>{{10003, 10001}, {10003, 10002}}));
  EXPECT_EQ(descricao(id), "nova");
  // An empty list is a valid request that removes the remaining pairs, not one that leaves them as
  // they are.
  TPersistePermissao().alterarPermissao(json(id, "nova", {}));
  EXPECT_TRUE(pares(id).empty());
}

TEST_F(TPersistePermissaoDb, AFailedUpdateWritesNothing) {
  const int id = novaPermissao({{10004, 10001}});
  // The new pair names an attribute that does not exist: refused after the
  // old pair was deleted.
  EXPECT_THROW(TPersistePermissao().alterarPermissao(json(id, "nova", {{"EFQW", 99}})), plat::Exception);
  // The old pair and the old description are both back, so the pairs and the permission row have
  // to be written in one transaction.
  EXPECT_EQ(pares(id), (std::multiset<Par>{{10004, 10001}}));
  EXPECT_EQ(descricao(id), "p");
}

TEST_F(TPersistePermissaoDb, BuiltInPermissionsAboveTheLimitAreNeitherChangedNorDeleted) {
  const auto antes = pares(10002);
  try {
    TPersistePermissao().alterarPermissao(json(10002, "outra", {}));
    // FAIL() returns from the test rather than throwing, so the handler sees just the exception of
    // the operation.
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Não é possível realizar alterações na permissão padrão do sistema.");
  }
  try {
    TPersistePermissao().deletarPermissao(json(10002, "", {}));
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Não é possível excluir a permissão padrão do sistema.");
  }
  EXPECT_EQ(pares(10002), antes);
  EXPECT_EQ(descricao(10002), "Permissão visualizar todos os Sistemas.");

  // 10000 itself is no built-in row.
  sql("INSERT INTO tb_permissoes (id_permissao, descricao) VALUES (10000, 'limite')");
  TPersistePermissao().alterarPermissao(json(10000, "mudou", {{"DPQW", 10002}}));
  // The two equal numbers mean different things: the first is the system id that DPQW resolves to,
  // the second the attribute sent.
  EXPECT_EQ(pares(10000), (std::multiset<Par>{{10002, 10002}}));
  EXPECT_TRUE(TPersistePermissao().deletarPermissao(json(10000, "", {})));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_permissoes WHERE id_permissao = 10000"), 0);
}

TEST_F(TPersistePermissaoDb, APermissionAGroupHoldsIsNotDeleted) {
  const int id = novaPermissao({{10003, 10002}});
  const int grupo = inteiro("INSERT INTO tb_grupos (descricao) VALUES ('g') RETURNING id_grupo");
  sql("INSERT INTO tb_permissoes_grupos (id_grupo, id_permissao) VALUES ($1, $2)", {grupo, id});
  try {
    TPersistePermissao().deletarPermissao(json(id, "", {}));
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "Não é possível excluir. Esta permissão está vinculada a um grupo.");
  }
  // The refusal must leave the pairs in place as well, so nothing may be deleted for good before
  // the group link is found.
  EXPECT_EQ(pares(id), (std::multiset<Par>{{10003, 10002}}));

  // With the link gone the same request succeeds and takes the pairs along with the permission
  // row.
  sql("DELETE FROM tb_permissoes_grupos WHERE id_grupo = $1", {grupo});
  EXPECT_TRUE(TPersistePermissao().deletarPermissao(json(id, "", {})));
  EXPECT_TRUE(pares(id).empty());
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_permissoes WHERE id_permissao = $1", {id}), 0);
  EXPECT_TRUE(TPersistePermissao().deletarPermissao(json(9999, "", {})));  // no row: nothing to do
}
