/*
 * Pins the event table and the FGTS labels by position, so an entry inserted or moved fails here.
 * Chosen entries are compared by number, then the whole table is scanned for its shape and for
 * repeated codes.
 */
#include "server/webservice/TabelaEventosESocial.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The stored records hold these numbers: a shifted entry corrupts them all.
TEST(TabelaEventosESocial, NumbersKeepTheirEvents) {
  struct Caso {
    std::size_t numero;
    std::string_view codigo, tagEvento, tagIdentificacao;
  };
  // Numbers do not follow the order of the codes: after S-ERRO at 46 come S-2260 at 47 and S-2221
  // at 52. Sorting the table by code would break it.
  const Caso casos[] = {
      {0, "S-1000", "evtInfoEmpregador", "idePeriodo"},
      {10, "S-1080", "evtTabOperPort", ""},
      {29, "S-2230", "evtAfastTemp", ""},
      {45, "S-1295", "evtTotConting", ""},
      {46, "S-ERRO", "Erro", ""},
      {47, "S-2260", "evtConvInterm", "evtConvInterm"},
      {52, "S-2221", "evtToxic", ""},
  };
  ASSERT_EQ(TabelaEventosESocial.size(), 53u);
  for (const auto& c : casos) {
    const auto& e = TabelaEventosESocial[c.numero];
    EXPECT_EQ(e.titulo.substr(0, 6), c.codigo) << c.numero;
    EXPECT_EQ(e.tagEvento, c.tagEvento) << c.numero;
    EXPECT_EQ(e.tagIdentificacao, c.tagIdentificacao) << c.numero;
  }
  EXPECT_EQ(TabelaEventosESocial[46].titulo, "S-ERRO Evento para controle de erros");
  EXPECT_EQ(TabelaEventosESocial[12].titulo,
            "S-1202 Remuneração de Servidor vinculado a Regime Próprio de Previdência Social-RPPS");
  EXPECT_EQ(TabelaEventosESocial[9].camposChave, "tpProc;nrProc");
  EXPECT_EQ(TabelaEventosESocial[1].camposChave, "ideEstab_nrInsc");
}

TEST(TabelaEventosESocial, OnlyTableEventsHaveAGroupAndCodesAreUnique) {
  std::set<std::string_view> codigos;
  for (std::size_t i = 0; i < TabelaEventosESocial.size(); ++i) {
    const auto& e = TabelaEventosESocial[i];
    // Tests both directions: entries 0 to 10 must have a group, and later ones must not.
    EXPECT_EQ(!e.tagGrupo.empty(), i <= 10) << i;
    EXPECT_FALSE(e.tagEvento.empty()) << i;
    // The space at position 6 ends the six-character code that substr takes below.
    EXPECT_EQ(e.titulo[6], ' ') << i;
    codigos.insert(e.titulo.substr(0, 6));
  }
  EXPECT_EQ(codigos.size(), TabelaEventosESocial.size());
}

TEST(TabelaTiposValorFGTS, LabelsInTheirOrder) {
  ASSERT_EQ(TabelaTiposValorFGTS.size(), 22u);
  EXPECT_EQ(TabelaTiposValorFGTS[0], "11-Mensal");
  EXPECT_EQ(TabelaTiposValorFGTS[1], "12-13°");
  EXPECT_EQ(TabelaTiposValorFGTS[19], "32-(P.Ant) API Aprendiz");
  EXPECT_EQ(TabelaTiposValorFGTS[20], "98-eConsignado");
  EXPECT_EQ(TabelaTiposValorFGTS[21], "99-TOTALIZAÇÃO");
  // Each label starts with a two-character code, then the hyphen.
  for (const auto rotulo : TabelaTiposValorFGTS) EXPECT_EQ(rotulo[2], '-') << rotulo;
}

}  // namespace
