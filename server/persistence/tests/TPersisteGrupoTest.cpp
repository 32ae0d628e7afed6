/*
 * Checks how groups, their permissions and the links between them are read, inserted, updated and
 * deleted. Groups are written from JSON in which a permission counts by its id, and the tests
 * compare the resulting links directly in tb_permissoes_grupos. Updates replace the set of links
 * as one unit with the description. Two rules guard the data: groups with ids above 10000 are
 * built in and refuse changes, and a group that still has users cannot be deleted.
 */
#include "server/persistence/TPersisteGrupo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "server/persistence/testing/BancoTeste.h"

namespace {

class TPersisteGrupoDb : public BancoTeste {
 protected:
  int novaPermissao() { return inteiro("INSERT INTO tb_permissoes (descricao) VALUES ('p') RETURNING id_permissao"); }
  // Writes group and links by SQL, so a test's starting state does not depend on the insert method
  // under test. The description 'g' is what a failed update must leave behind.
  int novoGrupo(const std::vector<int>& permissoes) {
    const int id = inteiro("INSERT INTO tb_grupos (descricao) VALUES ('g') RETURNING id_grupo");
    for (int p : permissoes) {
      sql("INSERT INTO tb_permissoes_grupos (id_grupo, id_permissao) VALUES ($1, $2)", {id, p});
    }
    return id;
  }
  // A multiset, so a permission linked twice to the group shows up as two entries and fails the
  // comparison.
  std::multiset<int> vinculos(int grupo) {
    std::multiset<int> ids;
    for (const auto& l : sql("SELECT id_permissao FROM tb_permissoes_grupos WHERE id_grupo = $1", {grupo})) {
      ids.insert(l[0].asInt());
    }
    return ids;
  }
  // A TGrupo JSON object: only each permission's id matters when writing.
  static nlohmann::ordered_json json(int id, const std::string& descricao, const std::vector<int>& permissoes) {
    nlohmann::ordered_json j = {{"id", id}, {"descricao", descricao}, {"permissoes", nlohmann::ordered_json::array()}};
    for (int p : permissoes)
      j["permissoes"].push_back({{"descricao", ""}, {"id", p}, {"sistemas", nlohmann::ordered_json::array()}});
    return j;
  }
  std::string descricao(int grupo) {
    return sql("SELECT descricao FROM tb_grupos WHERE id_grupo = $1", {grupo})[0][0].asString();
  }
  // Gives the message of a plat::Exception, or an empty string when the operation succeeds, so
  // comparing with the expected text also fails if nothing was thrown. Other exception types pass
  // through and fail the test.
  static std::string erro(const std::function<void()>& operacao) {
    try {
      operacao();
    } catch (const plat::Exception& e) {
      return e.what();
    }
    return "";
  }
};

}  // namespace

TEST_F(TPersisteGrupoDb, AGroupComesWithItsPermissionsAndTheirSystems) {
  const auto administradores = TPersisteGrupo().getGrupoPorId(10001);
  EXPECT_EQ(administradores->getId(), 10001);
  EXPECT_EQ(administradores->getDescricao(), "Administradores.");
  ASSERT_EQ(administradores->getPermissoes().count(), 1);
  EXPECT_EQ(administradores->getPermissoes().get(0)->getId(), 10001);
  EXPECT_EQ(administradores->getPermissoes().get(0)->getSistemas().count(), 12);

  // An unknown id gives an empty group with id 0, not null, so callers have to look at the id to
  // tell whether it was found.
  const auto nenhum = TPersisteGrupo().getGrupoPorId(424242);
  EXPECT_EQ(nenhum->getId(), 0);
  EXPECT_EQ(nenhum->getDescricao(), "");
  EXPECT_EQ(nenhum->getPermissoes().count(), 0);

  const auto todos = TPersisteGrupo().getGrupos();
  ASSERT_EQ(todos->size(), 2u);
  // A set makes the check independent of the order in which the groups are listed; the size was
  // checked before, so a repeated group cannot hide.
  std::set<int> ids;
  for (const auto& g : *todos) ids.insert(g["id"].get<int>());
  EXPECT_EQ(ids, (std::set<int>{10001, 10002}));
  for (const auto& g : *todos) {
    ASSERT_EQ(g["permissoes"].size(), 1u);
    // Each built-in group has one permission, and that permission carries the same id as its
    // group.
    EXPECT_EQ(g["permissoes"][0]["id"], g["id"]);
  }
}

TEST_F(TPersisteGrupoDb, InsertingLinksEachDistinctPermissionOnce) {
  const int p = novaPermissao();
  // The id 777 sent by the caller is ignored and a new one is returned. The list p, p, 10002 must
  // give two links, as the repeated p is written once.
  const int id = TPersisteGrupo().inserirGrupo(json(777, "Fiscal d'água", {p, p, 10002}));
  EXPECT_NE(id, 777);
  EXPECT_EQ(descricao(id), "Fiscal d'água");
  EXPECT_EQ(vinculos(id), (std::multiset<int>{p, 10002}));
}

TEST_F(TPersisteGrupoDb, UpdatingKeepsTheLinksOfTheListOnly) {
  const int p3 = novaPermissao(), p5 = novaPermissao(), p7 = novaPermissao();
  const int id = novoGrupo({p5, p7});
  // From p5 and p7 to p3 and p7: p5 is unlinked, p3 is linked and p7 stays. The second update
  // sends an empty list, which removes the last two links.
  TPersisteGrupo().alterarGrupo(json(id, "novo", {p3, p7}));
  EXPECT_EQ(vinculos(id), (std::multiset<int>{p3, p7}));
  EXPECT_EQ(descricao(id), "novo");
  TPersisteGrupo().alterarGrupo(json(id, "novo", {}));
  EXPECT_TRUE(vinculos(id).empty());
}

TEST_F(TPersisteGrupoDb, AFailedUpdateWritesNothing) {
  const int p = novaPermissao();
  const int id = novoGrupo({p});
  // The refused link must undo everything, including the removal of p, which is absent from the
  // list, and the new description.
  EXPECT_THROW(TPersisteGrupo().alterarGrupo(json(id, "novo", {424242})), plat::Exception);  // no such permission
  EXPECT_EQ(vinculos(id), (std::multiset<int>{p}));
  EXPECT_EQ(descricao(id), "g");
}

TEST_F(TPersisteGrupoDb, BuiltInGroupsAboveTheLimitAreNeitherChangedNorDeleted) {
  // 10001 is the first id above the limit. The attempt would change both the description and the
  // links, and the checks further down show that neither moved.
  EXPECT_EQ(erro([] { TPersisteGrupo().alterarGrupo(json(10001, "outro", {})); }),
            "Não é possível alterar Grupo padrão do sistema.");
  EXPECT_EQ(erro([] { TPersisteGrupo().deletarGrupo(json(10001, "", {})); }),
            "Não é possível excluir Grupo padrão do sistema.");
  EXPECT_EQ(vinculos(10001), (std::multiset<int>{10001}));
  EXPECT_EQ(descricao(10001), "Administradores.");

  // 10000 lies exactly on the limit and still counts as an ordinary group, so it can be changed
  // and deleted. A check with >= instead of > would break this half of the test.
  sql("INSERT INTO tb_grupos (id_grupo, descricao) VALUES (10000, 'limite')");
  TPersisteGrupo().alterarGrupo(json(10000, "mudou", {10002}));
  EXPECT_EQ(vinculos(10000), (std::multiset<int>{10002}));
  TPersisteGrupo().deletarGrupo(json(10000, "", {}));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_grupos WHERE id_grupo = 10000"), 0);
  EXPECT_TRUE(vinculos(10000).empty());
}

TEST_F(TPersisteGrupoDb, AGroupWithUsersIsNotDeleted) {
  const int p = novaPermissao();
  const int id = novoGrupo({p});
  sql("INSERT INTO tb_usuarios (nome, usuario, senha, id_grupo, id_configuracao) VALUES ('u', 'u', '', $1, 10001)",
      {id});
  // The refusal must come before the links are removed or be undone with them, since the link to p
  // is checked right after.
  EXPECT_EQ(erro([&] { TPersisteGrupo().deletarGrupo(json(id, "", {})); }),
            "Falha na exclusão. Existem usuários vinculados a este grupo.");
  EXPECT_EQ(vinculos(id), (std::multiset<int>{p}));

  sql("DELETE FROM tb_usuarios WHERE id_grupo = $1", {id});
  TPersisteGrupo().deletarGrupo(json(id, "", {}));
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_grupos WHERE id_grupo = $1", {id}), 0);
  EXPECT_TRUE(vinculos(id).empty());
  // Deleting a group that does not exist is not an error. The id 9999 stays below the built-in
  // limit, so that rule does not interfere.
  EXPECT_NO_THROW(TPersisteGrupo().deletarGrupo(json(9999, "", {})));
}
