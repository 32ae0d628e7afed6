/*
 * Pins the event lookups to literal values: send order, title, root tag and code by index, the
 * search by text, and the EFD-Reinf codes and layout. The cases sit mostly at the ends of the
 * tables and where numbers and codes stop running in step, since a shifted entry shows there
 * first. Errors are compared by their full text, so a changed message fails as well.
 */
#include "server/webservice/EventosESocialReinf.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/Exception.h"

namespace {

// Returning a fixed text when nothing is thrown makes a missing error fail the comparison.
// Exceptions of other types are not caught here and fail the test by themselves.
std::string mensagemDe(auto&& chamada) {
  try {
    chamada();
  } catch (const plat::Exception& e) {
    return e.what();
  }
  return "(sem erro)";
}

// The send order is what the sender sorts the log by: a shifted entry sends
// events before the tables they refer to.
TEST(OrdemEnvioEvento, FollowsTheEventsTable) {
  // The order departs from the index on purpose in these cases: processes (9) go second, before
  // establishments (1), and event 21 at 68 goes ahead of the closing event 20 at 69.
  const std::pair<int, int> casos[] = {
      {-1, 0},  {0, 1},   {1, 3},  {9, 2},   {10, 5}, {11, 60}, {19, 3},  {20, 69}, {21, 68}, {23, 1}, {24, 20},
      {33, 29}, {38, 22}, {39, 1}, {40, 52}, {45, 1}, {46, 99}, {47, 50}, {48, 55}, {49, 56}, {50, 1}, {52, 48},
  };
  for (const auto& [indice, ordem] : casos) EXPECT_EQ(getOrdemEnvioEvento(indice), ordem) << indice;
}

TEST(OrdemEnvioEvento, EventsWithoutOrderAndOutsideTheTableRaise) {
  // Events 22 to 51 in this list are in the table but have no send order; 53 is the first index
  // past its end. The negative case is -2 because -1 is accepted as no event.
  for (int indice : {22, 31, 41, 42, 43, 44, 51, 53, -2})
    EXPECT_EQ(mensagemDe([&] { getOrdemEnvioEvento(indice); }), "Código de evento sem ordem de envio definida.")
        << indice;
}

TEST(EventoEsocial, NameTagAndCodeByIndex) {
  EXPECT_EQ(getNomeEventoEsocial(11),
            "S-1200 Remuneração de trabalhador vinculado ao Regime Geral de Previdência Social");
  EXPECT_EQ(getTagEventoEsocial(11), "evtRemun");
  EXPECT_EQ(getCodigoEventoEsocial(11), "S-1200");
  EXPECT_EQ(getCodigoEventoEsocial(0), "S-1000");
  EXPECT_EQ(getCodigoEventoEsocial(46), "S-ERRO");
  EXPECT_EQ(getCodigoEventoEsocial(52), "S-2221");
  EXPECT_EQ(getTagEventoEsocial(52), "evtToxic");
}

TEST(EventoEsocial, IndexOutsideTheTableIsAFinalError) {
  EXPECT_EQ(mensagemDe([] { getNomeEventoEsocial(53); }),
            "QWErroFinalATENÇÃO: Código de Evento '53' do sistema não encontrado na tabela.");
  EXPECT_EQ(mensagemDe([] { getTagEventoEsocial(-1); }),
            "QWErroFinalATENÇÃO: Código de Evento '-1' do sistema não encontrado na tabela.");
  // 255 is the highest number the one-byte event field of a record can hold.
  EXPECT_EQ(mensagemDe([] { getCodigoEventoEsocial(255); }),
            "QWErroFinalATENÇÃO: Código de Evento '255' do sistema não encontrado na tabela.");
}

TEST(EventoEsocial, IndexOfTheFirstTitleHoldingTheText) {
  // "Tabela" occurs in many titles and the first is at 1, as title 0 lacks the word. "1299" shows
  // that a match may start inside a title, and "tabela" that case counts.
  const std::pair<std::string, int> casos[] = {
      {"Tabela", 1},  {"1299", 20}, {"ERRO", 46},   {"S-1200", 11},
      {"S-2221", 52}, {"", -1},     {"S-9999", -1}, {"tabela", -1},
  };
  for (const auto& [texto, indice] : casos) EXPECT_EQ(getIndiceEventoEsocial(texto), indice) << texto;
}

TEST(EventoReinf, CodeByNumber) {
  // The numbers do not follow the codes: 16 is R-2055 although 15 is already R-9000. 0 and 22 are
  // the nearest numbers outside the range.
  const std::pair<int, std::string> casos[] = {
      {0, "Não Identificado"},  {1, "R-1000"},  {3, "R-2010"},  {15, "R-9000"},
      {16, "R-2055"},           {17, "R-1050"}, {21, "R-4080"}, {22, "Não Identificado"},
      {-1, "Não Identificado"},
  };
  for (const auto& [numero, codigo] : casos) EXPECT_EQ(getCodigoEventoReinf(numero), codigo) << numero;
}

TEST(EventoReinf, OneLayoutForBothEnvironments) {
  EXPECT_EQ(getVersaoLayoutReinf(1), "2_01_02");
  EXPECT_EQ(getVersaoLayoutReinf(2), "2_01_02");
}

}  // namespace
