#include "sat/TDMFecha.h"

#include <gtest/gtest.h>

#include <string>

#include "qwvcl/recordengine/QWDefCampos.h"

namespace {

TEST(TDMFecha, TheClosingTableHasTheDesktopLayout) {
  TDMFecha m;
  QWTable& t = m.TBDistribuicaoSat;
  EXPECT_EQ(t.getArquivo(), "DIST");
  EXPECT_EQ(t.getCompNomeArq(), tcnaMesAno);
  EXPECT_EQ(t.getNomeEstrutura(), "DIST");
  EXPECT_EQ(t.getNomeArquivoEstrutura(), "stdmfech");
  EXPECT_EQ(t.DiretorioTipo, tdSecundario);
  EXPECT_EQ(t.getTamanhoRegistro(), 1239);  // also fills in the offsets
  const struct {
    const char* nome;
    int offset;
    int largura;
  } campos[] = {
      {"Codigo", 2, 4},       {"Tipo", 6, 2},          {"Chave", 8, 45},       {"NSU", 53, 4},      {"Numero", 57, 15},
      {"Serie", 72, 5},       {"StatusMenor", 77, 15}, {"DataEmissao", 92, 4}, {"Vazio1", 96, 9},   {"Valor", 105, 8},
      {"Inscricao", 113, 20}, {"Nome", 133, 101},      {"TipoEvento", 234, 4}, {"Modelo", 238, 11}, {"Status", 249, 35},
      {"Icms", 284, 8},       {"Espacos", 292, 946},
  };
  ASSERT_EQ(t.CamposDef.Count(), 17);
  for (int i = 0; i < 17; ++i) {
    SCOPED_TRACE(campos[i].nome);
    QWDefineCampos& c = t.CamposDef[i];
    EXPECT_EQ(c.getNome(), campos[i].nome);
    EXPECT_EQ(c.Offset, campos[i].offset);
    EXPECT_EQ(c.getTamanhoTotal(), campos[i].largura);
    EXPECT_FALSE(c.getRequerido());
  }
  ASSERT_EQ(t.IndicesDef.Count(), 3);
  const char* indices[] = {"Chave", "NSU", "Nome"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.IndicesDef[i].getNome(), indices[i]);
    EXPECT_EQ(t.IndicesDef[i].getIDIndice(), i + 1);
    EXPECT_FALSE(t.IndicesDef[i].getChave());
  }
}

}  // namespace
