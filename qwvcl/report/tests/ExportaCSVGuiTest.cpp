// CSV export of text-mode pages: the numeric field rule and the
// semicolon-separated text file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qwvcl/report/QWRComponentes.h"
#include "qwvcl/report/tests/ApoioTeste.h"

using apoioteste::PastaAtual;
using apoioteste::RelatorioTexto;

namespace {

// A line with each text at its 1-based column.
std::string linha(const std::vector<std::pair<int, std::string>>& textos) {
  std::string l;
  for (const auto& [coluna, texto] : textos) {
    l.resize(static_cast<std::size_t>(coluna) - 1, ' ');
    l += texto;
  }
  return l;
}

}  // namespace

TEST(ExportaCSV, NumericFieldRule) {
  const struct {
    std::string campo;
    bool numerico;
    std::string escrito;
  } casos[] = {
      {"1.234,56C", true, "-1234,56  "},
      {"150,00D", true, "150,00 "},
      {" 12,5-", true, "-12,5 "},
      {"1.234,56", true, "1234,56"},
      {"  7,00  ", true, "  7,00  "},
      {"1.234.567,89", false, "1.234.567,89"},
      {"12/05/2020", false, "12/05/2020"},
      {"000123", false, "000123"},
      {"1,5DD", false, "1,5DD"},
      {"1,5CD", true, "1,5- "},
      {"Conta 1,5", false, "Conta 1,5"},
      {"", false, ""},
  };
  for (const auto& c : casos) {
    std::string f = c.campo;
    EXPECT_EQ(QWReport::campoNumericoCSV(f), c.numerico) << c.campo;
    EXPECT_EQ(f, c.escrito) << c.campo;
  }
}

class ExportaCSVGui : public ::testing::Test {
 protected:
  PastaAtual pasta;
};

TEST_F(ExportaCSVGui, ColumnsSharedByThreeLinesSplitTheFields) {
  RelatorioTexto r({{
      linha({{1, "Ana"}, {16, "10,00"}, {25, "Sim"}}),
      linha({{1, "Bia"}, {16, "20,00"}, {25, "N|o"}}),
      linha({{1, "Caio"}, {16, "30,00"}, {25, "Sim;"}}),
      // A wider amount moves its column's start to the blank before it.
      linha({{1, "Davi"}, {12, "1.234,56C"}, {25, "Sim"}}),
      "",
      linha({{1, "Total"}, {14, "1.234,56C"}}),
  }});
  EXPECT_EQ(r.exporta(pasta, "r.csv"),
            "Ana        ;    10,00    ;Sim\r\n"
            "Bia        ;    20,00    ;N o\r\n"
            "Caio       ;    30,00    ;Sim \r\n"
            "Davi       ;1234,56-    ;Sim\r\n"
            "\r\n"
            // The sign takes a blank in front of the amount.
            "Total      ; -1234,56 \r\n");
}

TEST_F(ExportaCSVGui, LinesWithoutSharedStartsAreOneFieldEach) {
  RelatorioTexto r({{"um dois", "tres  quatro", "cinco seis sete", "1.234,56C"},
                    {linha({{1, "a"}, {5, "bb"}}), linha({{1, "c"}, {5, "dd"}}), linha({{1, "e"}, {5, "ff"}})}});
  EXPECT_EQ(r.exporta(pasta, "r.CSV"),
            "um dois\r\ntres  quatro\r\ncinco seis sete\r\n-1234,56  \r\n"
            // Each page finds its own columns.
            "a   ;bb\r\nc   ;dd\r\ne   ;ff\r\n");
  r.rep->PrimeiraPaginaSalvar = 2;
  r.rep->UltimaPaginaSalvar = 2;
  EXPECT_EQ(r.exporta(pasta, "r.csv"), "a   ;bb\r\nc   ;dd\r\ne   ;ff\r\n");
}
