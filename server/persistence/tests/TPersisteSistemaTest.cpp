/*
 * Checks the reading of systems, their attributes and the kinds of interconnection, plus the
 * reading and changing of the configured systems folder, against a database that starts with the
 * installation's rows. Much of it fixes what callers get when nothing is found: an object with
 * empty fields or an empty list instead of null. The folder settings differ from the rest because
 * their table starts empty and a read may write to it, so the order of calls inside those tests
 * matters.
 */
#include "server/persistence/TPersisteSistema.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include "server/persistence/TPersisteConfiguracaoTarefa.h"
#include "server/persistence/TPersisteTiposInterligacao.h"
#include "server/persistence/testing/BancoTeste.h"

namespace {

// GoogleTest groups tests by fixture class, so each persistence class gets its own although none
// adds anything to BancoTeste.
class TPersisteSistemaDb : public BancoTeste {};
class TPersisteConfiguracaoTarefaDb : public BancoTeste {};
class TPersisteTiposInterligacaoDb : public BancoTeste {};

}  // namespace

TEST_F(TPersisteSistemaDb, TheAcronymIsFoundInAnyCase) {
  for (const char* sigla : {"EFQW", "efqw", "Efqw"}) {
    const auto s = TPersisteSistema().getSistemaPorSigla(sigla);
    EXPECT_EQ(s->getId(), 10003) << sigla;
    EXPECT_EQ(s->getSigla(), "EFQW") << sigla;
    EXPECT_EQ(s->getNome(), "EFQW-Escrita Fiscal") << sigla;
  }
  // An unknown acronym answers an object with id 0 and no acronym, so callers test the id and not
  // the pointer.
  const auto nenhum = TPersisteSistema().getSistemaPorSigla("xyz");
  EXPECT_EQ(nenhum->getId(), 0);
  EXPECT_EQ(nenhum->getSigla(), "");
}

TEST_F(TPersisteSistemaDb, ById) {
  const auto miqw = TPersisteSistema().getSistemaPorId(10012);
  EXPECT_EQ(miqw->getId(), 10012);
  EXPECT_EQ(miqw->getSigla(), "MIQW");
  EXPECT_EQ(miqw->getNome(), "VORN-Robô");
  EXPECT_TRUE(miqw->getVisivel());

  // Unlike the search by acronym, an unknown id is kept in the answer; here the empty acronym is
  // what shows that no row was found.
  const auto semLinha = TPersisteSistema().getSistemaPorId(777);
  EXPECT_EQ(semLinha->getId(), 777);
  EXPECT_EQ(semLinha->getSigla(), "");
}

TEST_F(TPersisteSistemaDb, SystemsComeInIdOrderWithTheModelsNamesAndVisibility) {
  const auto lista = TPersisteSistema().getSistemas();
  const char* siglas[] = {"ATQW", "DPQW", "EFQW", "SCQW",      "GEQW", "ESQW", "VORN",
                          "BKP",  "ATU",  "INT",  "VNCLIENTE", "MIQW", "OUTRO"};
  const int ids[] = {10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10009, 10010, 10011, 10012, 11000};
  // Must be fatal: the loop below reads thirteen positions of the list and of both arrays, which
  // are matched by index.
  ASSERT_EQ(lista->count(), 13);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(lista->get(i)->getSigla(), siglas[i]);
    EXPECT_EQ(lista->get(i)->getId(), ids[i]);
    const std::string sigla = siglas[i];
    const bool invisivel = sigla == "ESQW" || sigla == "BKP" || sigla == "ATU" || sigla == "INT" ||
                           sigla == "VNCLIENTE" || sigla == "OUTRO";
    EXPECT_EQ(lista->get(i)->getVisivel(), !invisivel) << sigla;
  }
  const auto json = TPersisteSistema().getSistemasJSON();
  ASSERT_EQ(json->size(), 13u);
  EXPECT_EQ((*json)[2]["sigla"], "EFQW");
  EXPECT_EQ((*json)[2]["id"], 10003);
  EXPECT_EQ((*json)[2]["nome"], "EFQW-Escrita Fiscal");
  EXPECT_EQ((*json)[2]["visivel"], true);
}

TEST_F(TPersisteSistemaDb, AttributesLeaveFullAccessOut) {
  // The whole text is compared, so the order of the keys and of the two rows counts too. Attribute
  // 10001, full access, is absent.
  const auto json = TPersisteSistema().getAtributos();
  EXPECT_EQ(json->dump(), R"([{"id_atributo":10002,"descricao":"Receber Mensagens."},)"
                          R"({"id_atributo":10003,"descricao":"Visualizar Log."}])");
}

TEST_F(TPersisteSistemaDb, SystemsOfAPermission) {
  const auto lista = TPersisteSistema().getSistemasDaPermissao(10001);
  ASSERT_EQ(lista->count(), 12);
  int doVorn = 0;
  for (int i = 0; i < lista->count(); ++i) {
    const auto* item = lista->get(i);
    if (i > 0) {
      // Less or equal, because a system comes once for each attribute it has: 10007 stands twice
      // in a row.
      EXPECT_LE(lista->get(i - 1)->getId(), item->getId());
    }
    if (item->getId() == 10007) {
      ++doVorn;
      EXPECT_TRUE(item->getAtributo() == taPermitirTudo || item->getAtributo() == taVizualizar);
    }
    if (item->getAtributo() == taPermitirTudo) {
      EXPECT_EQ(item->getDescricaoAtributo(), "Permitir Tudo.");
    }
  }
  // Twelve entries for eleven systems; the extra one is the second attribute of 10007.
  EXPECT_EQ(doVorn, 2);
  EXPECT_EQ(TPersisteSistema().getSistemasDaPermissao(4242)->count(), 0);
}

TEST_F(TPersisteSistemaDb, SystemsFolderDefaultsWhenNoneIsConfigured) {
  EXPECT_EQ(TPersisteSistema().getPastaSistemas(), "C:\\QWSFTW\\");
  // The UPDATE has no effect on an empty table, so it relies on the call above having left the
  // default row behind.
  sql("UPDATE tb_configuracao_tarefas SET caminho_sistemas = $1", {"D:\\SISTEMAS"});
  EXPECT_EQ(TPersisteSistema().getPastaSistemas(), "D:\\SISTEMAS");  // as stored
}

TEST_F(TPersisteConfiguracaoTarefaDb, AnEmptyTableGetsTheDefaultRow) {
  ASSERT_EQ(inteiro("SELECT count(*) FROM tb_configuracao_tarefas"), 0);
  // This read also writes: the table was empty before it and holds row 10001 afterwards.
  EXPECT_EQ(TPersisteConfiguracaoTarefa().getConfiguracaoTarefa()->getCaminhoSistemas(), "C:\\QWSFTW\\");
  const auto r = sql("SELECT id_configuracao, caminho_sistemas FROM tb_configuracao_tarefas");
  ASSERT_EQ(r.size(), 1);
  EXPECT_EQ(r[0]["id_configuracao"].asInt(), 10001);
  EXPECT_EQ(r[0]["caminho_sistemas"].asString(), "C:\\QWSFTW\\");
  // The raw literal shows JSON escaping; the folder itself has single backslashes.
  EXPECT_EQ(TPersisteConfiguracaoTarefa().getConfiguracaoTarefaJSON()->dump(), R"({"caminhoSistemas":"C:\\QWSFTW\\"})");
}

TEST_F(TPersisteConfiguracaoTarefaDb, AnUnconfiguredFolderAnswersTheDefaultAndStaysStored) {
  // Both "0" and the empty text count as not configured. The default is then just answered, and
  // the stored value is neither replaced nor joined by a second row.
  for (const char* guardado : {"0", ""}) {
    // Clears the row of the previous pass, as the insert below reuses id 10001.
    sql("DELETE FROM tb_configuracao_tarefas");
    sql("INSERT INTO tb_configuracao_tarefas (id_configuracao, caminho_sistemas) VALUES (10001, $1)", {guardado});
    EXPECT_EQ(TPersisteConfiguracaoTarefa().getConfiguracaoTarefa()->getCaminhoSistemas(), "C:\\QWSFTW\\");
    EXPECT_EQ(sql("SELECT caminho_sistemas FROM tb_configuracao_tarefas")[0][0].asString(), guardado);
    EXPECT_EQ(inteiro("SELECT count(*) FROM tb_configuracao_tarefas"), 1);
  }
}

TEST_F(TPersisteConfiguracaoTarefaDb, ChangingStoresTheFolderUnchangedAlsoOnANewDatabase) {
  // The table is still empty: the change must not be lost.
  TPersisteConfiguracaoTarefa().alterarConfiguracaoTarefa(nlohmann::ordered_json{{"caminhoSistemas", "E:\\QW"}});
  EXPECT_EQ(TPersisteConfiguracaoTarefa().getConfiguracaoTarefa()->getCaminhoSistemas(), "E:\\QW");
  // The folder is kept as given, with its space and its trailing backslash; nothing is trimmed or
  // appended.
  TPersisteConfiguracaoTarefa().alterarConfiguracaoTarefa(nlohmann::ordered_json{{"caminhoSistemas", "F:\\Q W\\"}});
  EXPECT_EQ(TPersisteConfiguracaoTarefa().getConfiguracaoTarefa()->getCaminhoSistemas(), "F:\\Q W\\");
  TPersisteConfiguracaoTarefa().alterarConfiguracaoTarefa(nlohmann::ordered_json{{"caminhoSistemas", ""}});
  // The empty text is stored as it is, and the default appears when reading. After three changes
  // there is still a single row.
  EXPECT_EQ(sql("SELECT caminho_sistemas FROM tb_configuracao_tarefas")[0][0].asString(), "");
  EXPECT_EQ(TPersisteConfiguracaoTarefa().getConfiguracaoTarefa()->getCaminhoSistemas(), "C:\\QWSFTW\\");
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_configuracao_tarefas"), 1);
}

// Six threads may find the table empty at the same moment, and each would want to create the
// default row. None of them may fail on the row of another, and one row must remain.
TEST_F(TPersisteConfiguracaoTarefaDb, FirstReadsOnSeveralThreadsAtOnceAllSucceed) {
  std::vector<std::thread> threads;
  std::atomic<int> falhas{0};
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      try {
        if (TPersisteConfiguracaoTarefa().getConfiguracaoTarefa()->getCaminhoSistemas() != "C:\\QWSFTW\\") ++falhas;
      } catch (...) {
        ++falhas;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(falhas.load(), 0);
  EXPECT_EQ(inteiro("SELECT count(*) FROM tb_configuracao_tarefas"), 1);
}

TEST_F(TPersisteTiposInterligacaoDb, SixKindsInCodeOrderEachWithItsSystem) {
  const auto lista = TPersisteTiposInterligacao().getTiposInterligacao();
  ASSERT_EQ(lista->count(), 6);
  // The system expected for each kind, by position: kind 10001 + 3 = 10004 belongs to system
  // 10002, DPQW.
  const int sistemas[] = {10001, 10001, 10003, 10002, 10005, 10005};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(lista->get(i)->getTipoInterligacao(), 10001 + i);
    EXPECT_EQ(lista->get(i)->getSistema().getId(), sistemas[i]);
  }
  EXPECT_EQ(lista->get(3)->getDescricao(), "DPQW - Interligação Contábil");
  EXPECT_EQ(lista->get(3)->getSistema().getSigla(), "DPQW");
}

TEST_F(TPersisteTiposInterligacaoDb, SystemOfAKind) {
  const auto json = TPersisteTiposInterligacao().getSistemaPorTipoInterligacao(10004);
  EXPECT_EQ((*json)["id"], 10002);
  EXPECT_EQ((*json)["sigla"], "DPQW");
  // An unknown kind answers a system with id 0 and an empty acronym, so the result can be read
  // without a null check.
  const auto nenhum = TPersisteTiposInterligacao().getSistemaPorTipoInterligacao(12345);
  EXPECT_EQ((*nenhum)["id"], 0);
  EXPECT_EQ((*nenhum)["sigla"], "");
}
