// Complementary information and observations in real INFCMP and OBSERV files.
#include "server/tasks/fiscal/TInformacoesComplementares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/TempDir.h"
#include "qwvcl/recordengine/VARIAVEISGLOBAIS.h"
#include "server/tasks/fiscal/TDMInterligacoesEfqw.h"

namespace {

// Runs each test against a temporary folder of its own, so INFCMP and OBSERV start without rows.
// The objects under test and gravar share the tables of dm, and both must be pointed at pasta.
class Informacoes : public ::testing::Test {
 protected:
  // INFCMP rows written through the engine; `excluir` deletes the row of
  // that code afterwards.
  void gravar(const std::vector<std::pair<std::string, std::string>>& linhas, const std::string& excluir = {}) {
    QWDataSource ds("DSGravar");
    ds.SetTabela(&dm.TBInformacoesComplementares);
    ds.SetDiretorioTipo(tdsExplicito);
    ds.SetPastaExplicita(pasta.pathWithSlash());
    ds.SetValidarCampos(false);
    ds.Open(false);
    for (const auto& [codigo, descricao] : linhas) {
      ds.Insert();
      ds.SV("Codigo", codigo);
      ds.SV("Descricao", descricao);
      ds.Post();
    }
    if (!excluir.empty()) {
      ASSERT_TRUE(ds.BuscaKeyBD("Codigo", excluir, true, false));
      ds.Delete(false);
    }
    ds.Close();
  }

  vorn_test::TempDir pasta;
  VARIAVEISGLOBAIS::ContextoPastas contexto;
  TDMInterligacoesEfqw dm;
};

}  // namespace

TEST_F(Informacoes, TextsMatchNormalised) {
  // Matching ignores case, slashes, hashes, quotes and outer blanks: "Ref. NF 1/2#" becomes "REF.
  // NF 12", the same as the row of code 9, and the earlier row wins. A code stored as IMPENT_15 is
  // answered without its prefix, as 15.
  gravar({{"3", "OUTRA"}, {"7", "Ref. NF 1/2#"}, {"IMPENT_15", "Devolu\u00e7\u00e3o"}, {"9", "REF. NF 12"}});
  TInformacoesComplementares info(dm.TBInformacoesComplementares);
  info.setPasta(pasta.pathWithSlash());
  info.carregarDados();
  EXPECT_EQ(info.selecionar("ref. nf 12"), "7");  // the first in file order
  EXPECT_EQ(info.selecionar("  devolu\u00e7\u00e3o/ "), "15");
  EXPECT_EQ(info.selecionar("'outra'"), "3");
}

TEST_F(Informacoes, NewCodeCountsDeletedRecords) {
  // Deleting 2 leaves 1 and 4 in use. The new code must neither reuse the deleted 2 nor collide
  // with 4, hence 5.
  gravar({{"1", "A"}, {"2", "B"}, {"4", "C"}}, "2");
  TInformacoesComplementares info(dm.TBInformacoesComplementares);
  info.setPasta(pasta.pathWithSlash());
  info.carregarDados();
  // An unknown text is not an error: selecionar adds it, answers its new code and makes it the
  // current entry.
  EXPECT_EQ(info.selecionar("nova"), "5");
  ASSERT_NE(info.getInformacaoComplementar(), nullptr);
  EXPECT_EQ(info.getInformacaoComplementar()->getCodigo(), "5");
  // Kept in memory and in the file alike: a reload finds it under the same code.
  EXPECT_EQ(info.selecionar("NOVA"), "5");
  // A second object has no memory of the first, so it can find the code only in the file.
  TInformacoesComplementares outra(dm.TBInformacoesComplementares);
  outra.setPasta(pasta.pathWithSlash());
  outra.carregarDados();
  EXPECT_EQ(outra.selecionar("Nova"), "5");
}

// No row is written beforehand: loading must cope with that, and numbering starts at 1 and goes on
// within the same object.
TEST_F(Informacoes, FirstCodeOfAnEmptyFile) {
  TInformacoesComplementares info(dm.TBInformacoesComplementares);
  info.setPasta(pasta.pathWithSlash());
  info.carregarDados();
  EXPECT_EQ(info.selecionar("primeira"), "1");
  EXPECT_EQ(info.selecionar("segunda"), "2");
}

TEST_F(Informacoes, ReloadedWhenTheFileChanges) {
  TInformacoesComplementares info(dm.TBInformacoesComplementares);
  info.setPasta(pasta.pathWithSlash());
  info.carregarDados();
  // The row is written after the first load, so the second carregarDados must notice the change
  // instead of keeping its empty list.
  gravar({{"8", "DE FORA"}});
  info.carregarDados();
  EXPECT_EQ(info.selecionar("de fora"), "8");
}

// The key is the text cut to 24 characters, "Mercadoria entregue no d". The full text, the cut one
// and a longer one agree up to there and share one code.
TEST_F(Informacoes, ObservationsByTheirFirst24Characters) {
  TObservacoes observacoes(dm.TBObservacoes);
  const std::string texto = "Mercadoria entregue no dep\u00f3sito";  // 31 characters
  const std::string codigo = observacoes.selecionarObservacao(texto, pasta.pathWithSlash());
  EXPECT_EQ(observacoes.selecionarObservacao("Mercadoria entregue no d", pasta.pathWithSlash()), codigo);
  EXPECT_EQ(observacoes.selecionarObservacao(texto + " e conferida", pasta.pathWithSlash()), codigo);
  EXPECT_NE(observacoes.selecionarObservacao("Outra", pasta.pathWithSlash()), codigo);

  QWDataSource ds("DSLer");
  ds.SetTabela(&dm.TBObservacoes);
  ds.SetDiretorioTipo(tdsExplicito);
  ds.SetPastaExplicita(pasta.pathWithSlash());
  ds.Open(true);
  // Four selections leave two rows, because the repeated ones reuse the first. The file is read
  // through a separate data source to see what was really stored.
  EXPECT_EQ(ds.CountRegTotal(), 2);
  ASSERT_TRUE(ds.BuscaKeyBD("Descricao", "Mercadoria entregue no d", true, false));
  EXPECT_EQ(ds.GT("Descricao"), "Mercadoria entregue no d");
  ds.Close();
}
