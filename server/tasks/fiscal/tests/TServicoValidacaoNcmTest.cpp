#include "server/tasks/fiscal/TServicoValidacaoNcm.h"

#include <gtest/gtest.h>

TEST(TServicoValidacaoNcm, BasketAndExceptions) {
  const TServicoValidacaoNcm servico;
  const struct {
    const char* ncm;
    bool cesta;
  } casos[] = {
      {"1006.30.11", true},                          // continues "1006.30"
      {"0302.41.00", true},                          // "03.02" and no exception
      {"0207.14.00", true},                          // "02.07"
      {"0603.11.00", true},                          // the whole of chapter 06
      {"0304.31.00", true},  {"06", true},           // the shortest prefix looked up
      {"1902.11.00", true},                          // "1902.1"
      {"0709.40.00", true},  {"0302.11.00", false},  // exception "0302.1"
      {"0207.43.00", false},                         // exception of its own
      {"0207.53.00", false}, {"0709.51.00", false},  // exception "0709.5"
      {"0401.10.20", false},                         // next to basket entries, none of them
      {"0401", false},                               // shorter than every dairy entry
      {"0", false},          {"", false},           {".", false},
      {".-", false},         {" . - ", false},      {"0 6-1.1", true},  // blanks and hyphens count for nothing
  };
  for (const auto& c : casos) EXPECT_EQ(servico.validarNcm(c.ncm), c.cesta) << '"' << c.ncm << '"';
}
