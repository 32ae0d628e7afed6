/*
 * Checks how a system's acronym determines its other fields, and how the downloadable variant adds
 * version data and a summary. Setting an acronym looks it up in a table; reading JSON takes the id
 * from that table for known acronyms but the name from the text. The summary comes from a callback
 * held statically by TSistemaDownload, which the fixture installs before a test and clears
 * afterwards. Several tests also pin what an object keeps when a reading fails partway.
 */
#include "server/model/TSistema.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/base/Exception.h"
#include "server/model/SistemasCadastro.h"
#include "server/model/TSistemaDownload.h"
#include "server/model/tests/TesteJson.h"

namespace {

TEST(TSistema, NewSystemIsTheServer) {
  TSistema s;
  EXPECT_EQ(jsonDe(s), R"({"id":10007,"sigla":"VORN","nome":"VORN-Robô","visivel":true})");
}

TEST(TSistema, AcronymFillsFromTheTable) {
  struct Caso {
    const char* sigla;
    const char* guardada;
    int32_t id;
    const char* nome;
    bool visivel;
  };
  // The acronym is stored in upper case before the lookup, accented letters included, so "ação"
  // becomes "AÇÃO". Spaces are not trimmed: " DPQW" misses the table and keeps id 10007.
  const Caso casos[] = {
      {"dpqw", "DPQW", 10002, "DPQW-Folha de Pagamento", true},
      {"ATQW", "ATQW", 10001, "ATQW-Correção/Depreciação", true},
      {"efqw", "EFQW", 10003, "EFQW-Escrita Fiscal", true},
      {"SCQW", "SCQW", 10004, "SCQW-Contabilidade", true},
      {"GEQW", "GEQW", 10005, "GEQW-Gerenciador de Escritórios", true},
      {"ESQW", "ESQW", 10006, "ESQW-Editor de Arquivos da EFD", false},
      {"bkp", "BKP", 10008, "Backup", false},
      {"ATU", "ATU", 10009, "Atualização", false},
      {"INT", "INT", 10010, "Interligação", false},
      {"vncliente", "VNCLIENTE", 10011, "VORN-Cliente", false},
      {"outro", "OUTRO", 11000, "Outro - Sistema não identificado", false},
      // Not in the table: the constructor's values stay.
      {"MIQW", "MIQW", 10007, "VORN-Robô", true},
      {" DPQW", " DPQW", 10007, "VORN-Robô", true},
      {"ação", "AÇÃO", 10007, "VORN-Robô", true},
  };
  for (const Caso& c : casos) {
    auto s = getNewSistemaPorSigla(c.sigla);
    EXPECT_EQ(s->getSigla(), c.guardada);
    EXPECT_EQ(s->getId(), c.id) << c.sigla;
    EXPECT_EQ(s->getNome(), c.nome);
    EXPECT_EQ(s->getVisivel(), c.visivel) << c.sigla;
  }
}

TEST(TSistema, SystemsWithACompanyRegistryByNumber) {
  // The index is the system's number. The empty entries at 0 and 6 stand just outside the range 1
  // to 5, where the function gives an empty text and not a null pointer.
  const char* const siglas[] = {"", "ATQW", "DPQW", "EFQW", "SCQW", "GEQW", ""};
  for (int n = 0; n <= 6; ++n) {
    EXPECT_STREQ(siglaSistemaCadastro(n), siglas[n]) << n;
    if (n >= 1 && n <= 5) {
      EXPECT_EQ(numeroSistemaCadastro(siglas[n]), n);
      // For these five the id is 10000 plus the number: 3 gives EFQW, whose id is 10003.
      EXPECT_EQ(getNewSistemaPorSigla(siglas[n])->getId(), 10000 + n);
    }
  }
  EXPECT_STREQ(siglaSistemaCadastro(-1), "");
  // The reverse lookup compares exactly, so "efqw" gives 0 here although setting that acronym on a
  // system works. Known systems outside the five, such as ESQW, also give 0.
  for (const char* outra : {"", "efqw", "ESQW", "VORN", "OUTRO", "EFQW "})
    EXPECT_EQ(numeroSistemaCadastro(outra), 0) << outra;
}

TEST(TSistema, ReadsIdFromTheTableForKnownAcronyms) {
  TSistema s;
  // The id 5 is overruled by the table's 10003, while the name in the text wins over the table's
  // name.
  s.fromJSON(*lerJson(R"({"id":5,"sigla":"efqw","nome":"Outro nome","visivel":true})"));
  EXPECT_EQ(s.getId(), 10003);
  EXPECT_EQ(s.getSigla(), "EFQW");
  EXPECT_EQ(s.getNome(), "Outro nome");
  EXPECT_TRUE(s.getVisivel());

  // ZZ is not in the table, so the id 77 from the text stands. "True" with a capital is read as
  // false.
  s.fromJSON(*lerJson(R"({"id":77,"sigla":"ZZ","nome":"Zeta","visivel":"True"})"));
  EXPECT_EQ(s.getId(), 77);
  EXPECT_EQ(s.getSigla(), "ZZ");
  EXPECT_EQ(s.getNome(), "Zeta");
  EXPECT_FALSE(s.getVisivel());
}

TEST(TSistema, RoundTripsAndClones) {
  TSistema s;
  s.fromJSON(*lerJson(R"({"id":77,"sigla":"ZZ","nome":"Zeta","visivel":false})"));
  TSistema clone;
  s.clonar(clone);
  EXPECT_EQ(jsonDe(clone), R"({"id":77,"sigla":"ZZ","nome":"Zeta","visivel":false})");
}

TEST(TSistema, BadOrMissingKeysFail) {
  TSistema s;
  try {
    s.fromJSON(*lerJson(R"({"id":"abc","sigla":"ZZ","nome":"x","visivel":true})"));
    FAIL();
  } catch (const plat::Exception& e) {
    EXPECT_STREQ(e.what(), "'abc' não é um valor inteiro válido");
  }
  // A number with a fraction part is refused even when the fraction is zero.
  EXPECT_THROW(s.fromJSON(*lerJson(R"({"id":12.0,"sigla":"ZZ","nome":"x","visivel":true})")), plat::Exception);
  // Keys read before the missing one keep their values.
  EXPECT_THROW(s.fromJSON(*lerJson(R"({"id":"8","sigla":"QQ","visivel":true})")), plat::Exception);
  EXPECT_EQ(s.getId(), 8);
  EXPECT_EQ(s.getSigla(), "QQ");
}

class TSistemaDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stands in for the real fetch: it records the request, and the version "falha" makes it
    // throw.
    TSistemaDownload::setBuscaResumo([this](const std::string& sigla, const std::string& versao) {
      pedidos.push_back(sigla + " " + versao);
      if (versao == "falha") throw plat::Exception("sem resposta do site");
      return "Resumo de " + sigla + " " + versao;
    });
  }
  // The callback is static and captures this fixture, so it must be cleared before the fixture is
  // destroyed.
  void TearDown() override { TSistemaDownload::setBuscaResumo(nullptr); }
  std::vector<std::string> pedidos;
};

TEST_F(TSistemaDownloadTest, ReadsAVersionEntryAndFetchesItsSummary) {
  TSistemaDownload s;
  // The flag is read from "temconversao" but written as "temConversao". The numbers come as texts,
  // and the id "0" gives way to SCQW's 10004.
  s.fromJSON(*lerJson(
      R"({"revisao":"3","versao":"2.29.1","id":"0","sigla":"scqw","temconversao":"1","dataLiberacaoQW":"2026-01-05"})"));
  EXPECT_EQ(s.getId(), 10004);
  EXPECT_EQ(s.getSigla(), "SCQW");
  EXPECT_EQ(s.getRevisao(), 3);
  EXPECT_EQ(s.getTemConversao(), 1);
  // The request carries the upper-case acronym, so the acronym has to be stored before the summary
  // is fetched.
  EXPECT_EQ(pedidos, std::vector<std::string>{"SCQW 2.29.1"});
  EXPECT_EQ(jsonDe(s), R"({"resumo":"Resumo de SCQW 2.29.1","versao":"2.29.1","revisao":3,"temConversao":1,)"
                       R"("dataLiberacaoQW":"2026-01-05","id":10004,"sigla":"SCQW","nome":"SCQW-Contabilidade",)"
                       R"("visivel":true})");
}

TEST_F(TSistemaDownloadTest, ClonarKeepsTheConversionFlag) {
  // The written key is "temConversao"; a copy reads it when "temconversao" is
  // absent (the first reading of the flag would lose it).
  TSistemaDownload s;
  s.fromJSON(*lerJson(R"({"revisao":3,"versao":"1.0","id":0,"sigla":"DPQW","temconversao":1,"dataLiberacaoQW":"x"})"));
  TSistemaDownload clone;
  s.clonar(clone);
  EXPECT_EQ(clone.getTemConversao(), 1);
  EXPECT_EQ(jsonDe(clone), jsonDe(s));
  // Copying reads the JSON again and therefore fetches again: one request for the original and one
  // for the clone.
  EXPECT_EQ(pedidos.size(), 2u);
}

TEST_F(TSistemaDownloadTest, FailuresKeepWhatWasRead) {
  TSistemaDownload s;
  // The conversion flag is absent under both spellings. The reading stops there, after the
  // revision and acronym are stored but before a summary is requested.
  EXPECT_THROW(s.fromJSON(*lerJson(R"({"revisao":4,"versao":"1","id":0,"sigla":"EFQW","dataLiberacaoQW":"x"})")),
               plat::Exception);
  EXPECT_EQ(s.getRevisao(), 4);
  EXPECT_EQ(s.getSigla(), "EFQW");
  EXPECT_TRUE(pedidos.empty());

  s.setResumo("anterior");
  // The fetch comes last, so the new revision and date are already in place when it throws. The
  // old summary survives because it is replaced only by a fetch that succeeds.
  EXPECT_THROW(s.fromJSON(*lerJson(
                   R"({"revisao":5,"versao":"falha","id":0,"sigla":"EFQW","temconversao":0,"dataLiberacaoQW":"y"})")),
               plat::Exception);
  EXPECT_EQ(s.getRevisao(), 5);
  EXPECT_EQ(s.getDataLiberacaoQW(), "y");
  EXPECT_EQ(s.getResumo(), "anterior");
}

// Uses no fixture, so no callback is installed and the reading must succeed without one.
TEST(TSistemaDownload, WithoutSummaryFetchTheSummaryStaysEmpty) {
  TSistemaDownload s;
  s.fromJSON(*lerJson(R"({"revisao":1,"versao":"1","id":0,"sigla":"X","temconversao":"s","dataLiberacaoQW":""})"));
  EXPECT_EQ(s.getResumo(), "");
  EXPECT_EQ(s.getTemConversao(), 0);
  EXPECT_EQ(s.getId(), 0);
}

}  // namespace
