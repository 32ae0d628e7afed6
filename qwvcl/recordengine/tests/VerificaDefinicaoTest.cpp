/*
 * Checks QWVerificaDefinicao, which inspects a table definition and returns its refusals as a
 * place and a message. A sound table must give an empty list, and a table with several mistakes
 * must give exactly the expected list, order included.
 */
#include "qwvcl/recordengine/QWVerificaDefinicao.h"

#include <gtest/gtest.h>

#include "qwvcl/recordengine/QWTable.h"

namespace {
// Turns the refusals into pairs of strings, which EXPECT_EQ can compare and print as a whole list.
std::vector<std::pair<std::string, std::string>> comoPares(const std::vector<QWRecusaDefinicao>& r) {
  std::vector<std::pair<std::string, std::string>> p;
  for (const auto& x : r) p.emplace_back(x.onde, x.mensagem);
  return p;
}
}  // namespace

TEST(VerificaDefinicao, SoundDefinitionHasNothingToReport) {
  QWTable t("TBDist", "DMTeste");
  t.setArquivo("DIST");
  t.setNomeEstrutura("DIST");
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigoAutoIncLong);
  t.CamposDef.Add().setNome("Nome").setTipo(qwTexto).setTamanho(41);
  t.IndicesDef.Add().setNome("Nome").setCampos("Nome;Codigo");
  t.setCampoChave("Codigo");
  t.Loaded();
  EXPECT_TRUE(QWVerificaDefinicao(t).empty());
}

TEST(VerificaDefinicao, ReportsWhatTheEditorsWouldRefuse) {
  // Never passed to the check, yet its file name clashes with that of t, so it must stay alive
  // until the check has run.
  QWTable outra("TBOutra", "DMUm");
  outra.setArquivo("CLIENTE");
  outra.setNomeEstrutura("CLIENTE");
  outra.Loaded();

  QWTable t("TBCli", "DMDois");
  t.setArquivo("CLIENTE");  // loading: unchecked
  t.CamposDef.Add().setNome("Codigo").setTipo(qwCodigo);
  t.CamposDef.Add().setNome("Obs").setTipo(qwHiperTexto);
  t.CamposDef.Add().setNome("Grupo").setTipo(qwCodigo).setLKCampo("Codigo");
  t.IndicesDef.Add().setNome("PorObs").setCampos("Obs;Codigo");
  // Eleven fields, one above the limit of 10.
  t.IndicesDef.Add().setNome("Muitos").setCampos(
      "Codigo;Codigo;Codigo;Codigo;Codigo;Codigo;Codigo;Codigo;Codigo;Codigo;Codigo");
  // A valid index among faulty ones, which must add nothing to the list.
  t.IndicesDef.Add().setNome("Bom").setCampos("Codigo");
  t.setCampoChave("Codigo");
  t.Loaded();
  // The bracketed numbers are zero-based positions in their own list, so Grupo, the third field,
  // is [2]. Refusals of the table come first, then those of indexes, then those of fields.
  const std::vector<std::pair<std::string, std::string>> esperado = {
      {"TBCli.Arquivo", "Nome de arquivo j\u00e1 existe nesta ou em outra tabela:DMUm<>DMDois"},
      {"TBCli.CampoChave", "'CampoChave'=Codigo, n\u00e3o \u00e9 v\u00e1lido em QWTable:'TBCli'"},
      {"TBCli.NomeEstrutura", "Informe 'NomeEstrutura'"},
      {"TBCli.PorObs[0].Campos", "Campo n\u00e3o encontrado nesta tabela."},
      {"TBCli.Muitos[1].Campos", "Muitos campos para Indice. No m\u00e1ximo 10"},
      {"TBCli.Grupo[2].LKTabela", "Falta LINK TabelaLK no campo 'Grupo'"},
  };
  EXPECT_EQ(comoPares(QWVerificaDefinicao(t)), esperado);
}
