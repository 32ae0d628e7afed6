/*
 * Checks two formatters of a party's data through tables of input and expected text, each row
 * streaming its input so that a failure names the case.
 */
#include "server/tasks/fiscal/Participante.h"

#include <gtest/gtest.h>

// RS is padded to 10 digits, ES and CE to 9, while MG gains "00" only at exactly 11 characters. SC
// keeps its eight digits. Blanks are trimmed and letters upper-cased.
TEST(Participante, InscricaoEstadual) {
  const struct {
    const char* ie;
    const char* uf;
    const char* esperado;
  } casos[] = {
      {"isento", "SC", ""},
      {" ISENTA ", "RS", ""},
      {"", "RS", ""},
      {"   ", "MG", ""},
      {"12345678", "RS", "0012345678"},
      {"1234567890", "RS", "1234567890"},
      {"1234567", "ES", "001234567"},
      {"12345678", "CE", "012345678"},
      {"12345678901", "MG", "0012345678901"},
      {"1234567890", "MG", "1234567890"},  // only values of exactly 11 characters
      {"123456789012", "MG", "123456789012"},
      {"12345678", "SC", "12345678"},
      {" 254.123.abc ", "PR", "254.123.ABC"},
  };
  for (const auto& c : casos) EXPECT_EQ(inscricaoEstadualParticipante(c.ie, c.uf), c.esperado) << c.ie << " " << c.uf;
}

// Short numbers are zero-filled to 11 digits. "5548333344445" has 13, loses "55" and fits in 11;
// longer results stop at 12.
TEST(Participante, Telefone) {
  const struct {
    const char* fone;
    const char* esperado;
  } casos[] = {
      {"", "00000000000"},
      {"4833334444", "04833334444"},
      {"48333344445", "48333344445"},
      {"5548333344445", "48333344445"},    // country code dropped
      {"55483333444455", "483333444455"},  // still 12 after dropping
      {"99048333344445", "048333344445"},  // last 12 kept
      {"554899998888777", "899998888777"},
      {"551", "00000000551"},  // short: "55" stays
  };
  for (const auto& c : casos) EXPECT_EQ(telefoneParticipante(c.fone), c.esperado) << c.fone;
}
