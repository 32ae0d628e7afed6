/*
 * Checks the captions getNomeOpcao gives for a system and table code, and the number of rows
 * quantidadeNomesOpcoes reports for each system. The cases cover captions that differ between
 * systems, rows shared by several of them and the "not listed" caption for a pair that has no row.
 */
#include <gtest/gtest.h>

#include "server/lgpd/NomesOpcoes.h"

// Both arguments must match exactly: "dpqw", "cat" and "CAT " with its trailing space all end as
// not listed. The unknown system XYQW still gets a caption for CONFENT, because common rows do not
// depend on the system.
TEST(NomesOpcoes, CaptionsBySystemThenCommonRows) {
  const struct {
    const char* sistema;
    const char* codigo;
    const char* legenda;
  } casos[] = {
      {"ATQW", "EMPRESAS", "Manuten\u00e7\u00e3o de Empresas"},
      {"GEQW", "EMPRESAS", "Cadastro de Empresas"},
      {"DPQW", "EMPRESAS", "Cadastro de Empresas"},
      {"ATQW", "SENUSU", "Cadastro de Usu\u00e1rios"},
      {"GEQW", "SENUSU", "Cadastro de Usu\u00e1rios"},
      {"XYQW", "CONFENT", "Cadastro de Usu\u00e1rios e Senhas"},
      {"EFQW", "CAT", "Op\u00e7\u00e3o n\u00e3o Listada"},
      {"dpqw", "CAT", "Op\u00e7\u00e3o n\u00e3o Listada"},
      {"DPQW", "CAT", "CAT-Comunica\u00e7\u00e3o de Acidente do Trabalho"},
      {"DPQW", "cat", "Op\u00e7\u00e3o n\u00e3o Listada"},
      {"DPQW", "CAT ", "Op\u00e7\u00e3o n\u00e3o Listada"},
      {"GEQW", "CONTATOS", "Contatos nos Clientes"},
      {"EFQW", "CONTATOS", "Contatos nas Empresas"},
      {"SCQW", "EMPRAEND", "Altera\u00e7\u00e3o do Endere\u00e7o-Cadastro de Empresas"},
      {"EFQW", "EMPRAEND", "Altera\u00e7\u00f5es de Endere\u00e7o no Cadastro de Empresas"},
      {"DPQW", "ALTNOME", "Altera\u00e7\u00f5es - Nome Funcion\u00e1rio"},
      {"GEQW", "SNDTREP", "Replicar permissoes grupo"},
      {"ATQW", "FUNCI", "Op\u00e7\u00e3o n\u00e3o Listada"},
  };
  for (const auto& c : casos) EXPECT_EQ(getNomeOpcao(c.sistema, c.codigo), c.legenda) << c.sistema << " " << c.codigo;
}

// Adding or removing a row changes its system's count here.
TEST(NomesOpcoes, RowsPerSystem) {
  EXPECT_EQ(quantidadeNomesOpcoes("ATQW"), 1);
  EXPECT_EQ(quantidadeNomesOpcoes("DPQW"), 74);
  EXPECT_EQ(quantidadeNomesOpcoes("EFQW"), 33);
  EXPECT_EQ(quantidadeNomesOpcoes("SCQW"), 13);
  EXPECT_EQ(quantidadeNomesOpcoes("GEQW"), 15);
  EXPECT_EQ(quantidadeNomesOpcoes(""), 4);
}

TEST(NomesOpcoes, DpqwChangeCodesNameAKindOfChange) {
  for (const char* codigo : {"ALTNOME", "ALTEND", "ALTGRAU", "ALTCIVIL", "ALTHOR", "ALTSIND", "ALTADIC", "ALTCTPS",
                             "ALTRIC", "ALTRG", "ALTRNE", "ALTOC", "ALTCNH", "ALTESTR", "ALTDEF", "ALTCONT", "ALTNASC"})
    EXPECT_EQ(getNomeOpcao("DPQW", codigo).rfind("Altera\u00e7\u00f5es - ", 0), 0u) << codigo;
}
