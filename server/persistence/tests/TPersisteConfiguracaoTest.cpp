/*
 * Checks reading, updating and creating configurations, each made of one row in tb_configuracoes
 * plus pairs of system and message type in a linked table. The tests build rows and pairs by SQL,
 * send updates as JSON, and compare the pairs in the table with the list sent. An update covers
 * both tables as one unit, so a failure in either must leave both as they were. Configuration
 * 10001 is the built-in one, and it alone decides whether systems update automatically.
 */
#include "server/persistence/TPersisteConfiguracao.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/persistence/testing/BancoTeste.h"

namespace {

using Par = std::pair<int, int>;  // (id_sistema, tipo_mensagem)

class TPersisteConfiguracaoDb : public BancoTeste {
 protected:
  // Starts with notificar false, while the JSON built below sends true, so reading the flag
  // afterwards tells whether an update was kept or undone.
  int novaConfiguracao() {
    return inteiro("INSERT INTO tb_configuracoes (notificar) VALUES (false) RETURNING id_configuracao");
  }
  // The arguments come as system then type, the order of Par, while the SQL lists the type first;
  // the parameter list swaps them.
  void inserirPar(int configuracao, int sistema, int tipo) {
    sql("INSERT INTO tb_tipo_mensagem_sistema_configuracao (tipo_mensagem, id_sistema, id_configuracao) "
        "VALUES ($1, $2, $3)",
        {tipo, sistema, configuracao});
  }
  // A multiset keeps duplicates, so a pair stored twice would make the comparison fail; a set
  // would hide it.
  std::multiset<Par> pares(int configuracao) {
    std::multiset<Par> lidos;
    for (const auto& l : sql("SELECT id_sistema, tipo_mensagem FROM tb_tipo_mensagem_sistema_configuracao "
                             "WHERE id_configuracao = $1",
                             {configuracao})) {
      lidos.insert({l[0].asInt(), l[1].asInt()});
    }
    return lidos;
  }
  // A TConfiguracao JSON object as the client program sends it.
  static nlohmann::ordered_json json(int id, const std::vector<std::pair<const char*, int>>& lista,
                                     const std::string& arquivoSom = "") {
    nlohmann::ordered_json j = {{"id", id},
                                {"arquivoSom", arquivoSom},
                                {"tempoVerificacaoNotificacao", 30},
                                {"notificar", true},
                                {"utilizarSom", true},
                                {"atualizarSistemasQw", true},
                                {"sistemasNotificacao", nlohmann::ordered_json::array()}};
    // Each entry has id 0 and names its system by code, so the update has to find the system's id
    // from sigla. A test that needs an explicit id overwrites these fields.
    for (const auto& [sigla, tipo] : lista) {
      j["sistemasNotificacao"].push_back(
          {{"id", 0}, {"sigla", sigla}, {"nome", ""}, {"visivel", true}, {"tipo", tipo}});
    }
    return j;
  }
};

}  // namespace

TEST_F(TPersisteConfiguracaoDb, WithoutARowTheDefaultsAreAnswered) {
  // Id 0 and an id without a row are answered alike: an object with id 0 and empty values, neither
  // null nor an exception.
  for (int id : {0, 424242}) {
    const auto c = TPersisteConfiguracao().getConfiguracaoPorId(id);
    EXPECT_EQ(c->getId(), 0) << id;
    EXPECT_FALSE(c->getNotificar()) << id;
    EXPECT_FALSE(c->getUtilizarSom()) << id;
    EXPECT_FALSE(c->getAtualizarSistemasQw()) << id;
    EXPECT_EQ(c->getArquivoSom(), "") << id;
    EXPECT_EQ(c->getTempoVerificacaoNotificacao(), 0) << id;
    EXPECT_EQ(c->getSistemasNotificacao().count(), 0) << id;
  }
  // The built-in row holds its id alone: nulls read as false, empty and 0.
  const auto padrao = TPersisteConfiguracao().getConfiguracaoPorId(10001);
  EXPECT_EQ(padrao->getId(), 10001);
  // The notification flag is the exception among the values of this row: it reads true.
  EXPECT_TRUE(padrao->getNotificar());
  EXPECT_FALSE(padrao->getUtilizarSom());
  EXPECT_EQ(padrao->getArquivoSom(), "");
}

TEST_F(TPersisteConfiguracaoDb, PairsCarryTheSystemsOfTheTable) {
  const int id = novaConfiguracao();
  inserirPar(id, 10012, 10002);
  inserirPar(id, 10002, 10005);
  const auto c = TPersisteConfiguracao().getConfiguracaoPorId(id);
  ASSERT_EQ(c->getSistemasNotificacao().count(), 2);
  // The order of the pairs is not fixed, so each is recognized by its id, which is the system's id
  // and not a key of the linking row.
  for (int i = 0; i < 2; ++i) {
    const auto* par = c->getSistemasNotificacao().get(i);
    if (par->getId() == 10012) {
      EXPECT_EQ(par->getSigla(), "MIQW");
      EXPECT_EQ(par->getNome(), "VORN-Robô");
      EXPECT_EQ(par->getTipo(), 10002);
    } else {
      EXPECT_EQ(par->getId(), 10002);
      EXPECT_EQ(par->getSigla(), "DPQW");
      EXPECT_EQ(par->getTipo(), 10005);
    }
  }
}

TEST_F(TPersisteConfiguracaoDb, UpdatingKeepsMatchingPairsDropsTheRestAndAddsTheNew) {
  const int id = novaConfiguracao();
  inserirPar(id, 10002, 10002);
  inserirPar(id, 10003, 10001);
  // In PostgreSQL ctid is the physical place of a row version, and both an update and a delete
  // followed by an insert give the row a new one. The same ctid after the call therefore proves
  // that the row was not touched. At this point system 10002 has one row, so the type is not
  // needed in the filter.
  const std::string antes =
      sql("SELECT ctid::text FROM tb_tipo_mensagem_sistema_configuracao WHERE id_sistema = 10002")[0][0].asString();
  // Traced: the table holds 10002/10002 and 10003/10001. The first entry matches and stays,
  // 10003/10001 is missing from the list and goes, and 10002/10005 is added once although it is
  // listed twice. The sound path carries backslashes, an apostrophe and an accented letter to
  // check that it is stored unchanged.
  EXPECT_TRUE(TPersisteConfiguracao().alterarConfiguracao(
      json(id, {{"DPQW", 10002}, {"DPQW", 10005}, {"DPQW", 10005}}, "C:\\Sons\\d'água.wav")));
  EXPECT_EQ(pares(id), (std::multiset<Par>{{10002, 10002}, {10002, 10005}}));
  // The row that already matched was left alone, not rewritten.
  EXPECT_EQ(sql("SELECT ctid::text FROM tb_tipo_mensagem_sistema_configuracao WHERE id_sistema = 10002 "
                "AND tipo_mensagem = 10002")[0][0]
                .asString(),
            antes);
  const auto c = TPersisteConfiguracao().getConfiguracaoPorId(id);
  EXPECT_TRUE(c->getNotificar());
  EXPECT_TRUE(c->getUtilizarSom());
  EXPECT_TRUE(c->getAtualizarSistemasQw());
  EXPECT_EQ(c->getArquivoSom(), "C:\\Sons\\d'água.wav");
  EXPECT_EQ(c->getTempoVerificacaoNotificacao(), 30);

  // An empty list is a real instruction, not a missing value: it removes the remaining pairs.
  TPersisteConfiguracao().alterarConfiguracao(json(id, {}));
  EXPECT_TRUE(pares(id).empty());
}

TEST_F(TPersisteConfiguracaoDb, AFailedUpdateLeavesThePairsAndTheRowAsTheyWere) {
  const int id = novaConfiguracao();
  inserirPar(id, 10003, 10001);
  // The new pair is refused (no such system) after the old one was deleted.
  auto j = json(id, {{"DPQW", 10002}});
  // With the code empty, the id is what identifies the system, and 99999 has no row, so the insert
  // of the pair is refused.
  j["sistemasNotificacao"][0]["id"] = 99999;
  j["sistemasNotificacao"][0]["sigla"] = "";
  EXPECT_THROW(TPersisteConfiguracao().alterarConfiguracao(j), plat::Exception);
  // The old pair is back, so its deletion ran in the same transaction as the refused insert.
  EXPECT_EQ(pares(id), (std::multiset<Par>{{10003, 10001}}));
  // The row's update fails (sound file too long) after the pairs were written.
  EXPECT_THROW(TPersisteConfiguracao().alterarConfiguracao(json(id, {{"DPQW", 10002}}, std::string(600, 'x'))),
               plat::Exception);
  EXPECT_EQ(pares(id), (std::multiset<Par>{{10003, 10001}}));
  // Still the false set at creation, although both failed updates sent true.
  EXPECT_FALSE(TPersisteConfiguracao().getConfiguracaoPorId(id)->getNotificar());
}

TEST_F(TPersisteConfiguracaoDb, EachDefaultConfigurationIsNewWithNotificationsOn) {
  // Two calls must give two rows: sharing one would let a change made for one owner show up for
  // the other.
  const int a = TPersisteConfiguracao().inserirConfiguracaoPadrao();
  const int b = TPersisteConfiguracao().inserirConfiguracaoPadrao();
  EXPECT_NE(a, b);
  for (int id : {a, b}) {
    const auto c = TPersisteConfiguracao().getConfiguracaoPorId(id);
    EXPECT_EQ(c->getId(), id);
    EXPECT_TRUE(c->getNotificar());
    EXPECT_TRUE(pares(id).empty());
  }
}

TEST_F(TPersisteConfiguracaoDb, AutomaticUpdatesFollowTheBuiltInConfiguration) {
  // A null flag counts as no, so automatic updates stay off until someone turns them on.
  EXPECT_FALSE(TPersisteConfiguracao().getAtualizarSistemas());  // null in the built-in row
  sql("UPDATE tb_configuracoes SET atualizar_sistemas_qw = true WHERE id_configuracao = 10001");
  EXPECT_TRUE(TPersisteConfiguracao().getAtualizarSistemas());
  // Users refer to configurations, so they are detached before row 10001 is deleted. The last
  // check then covers a missing row, which also answers false.
  sql("UPDATE tb_usuarios SET id_configuracao = NULL");
  sql("DELETE FROM tb_configuracoes WHERE id_configuracao = 10001");
  EXPECT_FALSE(TPersisteConfiguracao().getAtualizarSistemas());
}
