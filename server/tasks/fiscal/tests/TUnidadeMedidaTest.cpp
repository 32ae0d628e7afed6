/*
 * Runs getDescricao over a table of codes: fixed descriptions, box codes that carry a quantity,
 * and codes that fall back to UNIDADE.
 */
#include "server/tasks/fiscal/TUnidadeMedida.h"

#include <gtest/gtest.h>

TEST(TUnidadeMedida, Descriptions) {
  const TUnidadeMedida unidade;
  const struct {
    const char* codigo;
    const char* descricao;
  } casos[] = {
      {"CX10", "CAIXA COM 10 UNIDADES"},
      {"CX", "CAIXA"},
      {"CX100", "CAIXA COM 100 UNIDADES"},
      {"BOMBEAR", "BOMBONA"},
      {"DISP", "EXIBI\u00c7\u00c3O"},
      {"K", "QUILATE"},
      {"AMP", "AMPOLA"},
      {"VID", "VIDRO"},
      {"M3", "METRO C\u00daBICO"},
      {"KG", "QUILOGRAMA"},
      {"kg", "UNIDADE"},  // compared exactly
      {"UN", "UNIDADE"},
      {"UNID", "UNIDADE"},
      {"CX ", "UNIDADE"},
      {"", "UNIDADE"},
  };
  // The trailing blank in "CX " is enough to lose CAIXA, so callers must trim codes themselves.
  for (const auto& c : casos) EXPECT_EQ(unidade.getDescricao(c.codigo), c.descricao) << c.codigo;
}
