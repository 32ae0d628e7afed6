/*
 * Exercises the object that holds one answer (code, description, occurrences, identifiers and
 * reception time) and renders it as text. Its setters take the answer's raw strings; those for the
 * code and the date convert them, and on bad input they throw and leave the old value in place.
 * Occurrences add up from call to call, so the table tests that add them run limpar() before each
 * case.
 */
#include "webservice/core/TRetornoEvento.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "server/core/testing/RelogioTeste.h"
#include "server/webservice/EventosESocialReinf.h"
#include "webservice/core/InteiroEstrito.h"

namespace {

// Parts come out in the order code, description, occurrences, each line ended by CRLF. Codes 0 and
// 1 print no code line and an empty description prints nothing. "Lote aguardando processamento" is
// dropped in that spelling, while the capitalised variant with the same code 101 is printed.
TEST(TRetornoEvento, TextoRetornoByCodeDescriptionAndOccurrences) {
  struct Caso {
    int32_t codigo;
    std::string descricao;
    std::vector<std::string> ocorrencias;
    std::string texto;
  } casos[] = {
      {301,
       "Erro interno",
       {"Código: 1012", "Ocorrência: X"},
       "Código Erro: 301\r\nDescrição Erro: Erro interno\r\nCódigo: 1012\r\nOcorrência: X\r\n"},
      {101, "Lote aguardando processamento", {}, "Código Erro: 101\r\n"},
      {101,
       "Lote Aguardando Processamento",
       {},
       "Código Erro: 101\r\nDescrição Erro: Lote Aguardando Processamento\r\n"},
      {1, "Erro", {}, "Descrição Erro: Erro\r\n"},
      {201, "", {}, "Código Erro: 201\r\n"},
      {0, "", {"linha"}, "linha\r\n"},
  };
  TRetornoEvento r;
  for (const auto& caso : casos) {
    r.limpar();
    r.setCodigoResposta(std::to_string(caso.codigo));
    r.setDescricaoResposta(caso.descricao);
    for (const auto& o : caso.ocorrencias) r.addOcorrencia(o);
    EXPECT_EQ(r.getTextoRetorno(), caso.texto) << caso.codigo << " " << caso.descricao;
  }
}

TEST(TRetornoEvento, LimparEmptiesEverythingAndStampsTheProgramsClock) {
  RelogioTeste relogio(plat::encodeDate(2026, 12, 15));
  TRetornoEvento r(relogio);
  r.setID("ID1");
  r.setCodigoResposta("301");
  r.setDescricaoResposta("x");
  r.setProtocolo("p");
  r.setRecibo("q");
  r.addOcorrencia("o");
  // Moving the clock after construction shows that limpar() reads the time itself: the expected
  // stamp is midnight plus 7,200,000 ms.
  relogio.sleep(std::chrono::hours(2));
  r.limpar();
  EXPECT_EQ(r.getTextoRetorno(), "");
  EXPECT_EQ(r.getCodigoResposta(), -1);
  EXPECT_EQ(r.getID(), "");
  EXPECT_EQ(r.getProtocolo(), "");
  EXPECT_EQ(r.getRecibo(), "");
  EXPECT_TRUE(r.getOcorrencias().empty());
  EXPECT_EQ(plat::toMillis(r.getDataHoraRecepcao()), plat::toMillis(plat::encodeDate(2026, 12, 15)) + 2 * 3600000);
}

// The two services have separate code sets. For eSocial 201 and 202 succeed, and aceitarUm does
// not rescue 101. Otherwise 0 and 2 succeed, 1 needs aceitarUm, and 201 is a failure.
TEST(TRetornoEvento, IsSucessoByService) {
  struct Caso {
    int32_t codigo;
    bool eSocial, aceitarUm, sucesso;
  } casos[] = {
      {201, true, false, true}, {202, true, true, true}, {101, true, false, false}, {101, true, true, false},
      {-1, true, true, false},  {0, true, false, false}, {1, false, false, false},  {2, false, false, true},
      {0, false, false, true},  {1, false, true, true},  {201, false, true, false}, {-1, false, true, false},
  };
  TRetornoEvento r;
  for (const auto& c : casos) {
    r.setCodigoResposta(std::to_string(c.codigo));
    EXPECT_EQ(r.isSucesso(c.eSocial, c.aceitarUm), c.sucesso) << c.codigo << " " << c.eSocial << c.aceitarUm;
    EXPECT_EQ(r.isCodigoUm(), c.codigo == 1);
  }
}

TEST(TRetornoEvento, CodigoRespostaIsStrictAndAFailureKeepsTheCode) {
  TRetornoEvento r;
  r.setCodigoResposta("+202");
  EXPECT_EQ(r.getCodigoResposta(), 202);
  r.setCodigoResposta("-2147483648");
  EXPECT_EQ(r.getCodigoResposta(), INT32_MIN);
  r.setCodigoResposta("202");
  // One leading sign is accepted above, but blanks, hexadecimal forms, a double sign and decimals
  // are refused; 2147483648 is one past the largest int32_t.
  for (const char* texto : {"x", "", " 1", "1 ", "0x10", "$10", "2147483648", "+-1", "1.0"}) {
    try {
      r.setCodigoResposta(texto);
      ADD_FAILURE() << "no error for '" << texto << "'";
    } catch (const plat::Exception& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(texto) + "' is not a valid integer value");
    }
    EXPECT_EQ(r.getCodigoResposta(), 202) << texto;
  }
}

TEST(TRetornoEvento, DataHoraRecepcaoByCharacterPositions) {
  TRetornoEvento r;
  // The fraction and the offset are dropped without shifting the hour: .127-03:00 still gives
  // 10:30:00.000.
  r.setDataHoraRecepcao("2026-12-15T10:30:00.127-03:00");
  EXPECT_EQ(plat::toMillis(r.getDataHoraRecepcao()),
            plat::toMillis(plat::encodeDate(2026, 12, 15) + plat::encodeTime(10, 30, 0, 0)));
  const auto antes = r.getDataHoraRecepcao();
  // Month 13 has the right shape but no valid date, "ontem" has neither; both must leave the
  // earlier value whole.
  EXPECT_THROW(r.setDataHoraRecepcao("2026-13-15T10:30:00"), plat::Exception);
  EXPECT_THROW(r.setDataHoraRecepcao("ontem"), plat::Exception);
  EXPECT_EQ(r.getDataHoraRecepcao(), antes);
}

TEST(TRetornoEvento, AnsiGettersGiveWindows1252) {
  TRetornoEvento r;
  r.setProtocolo("1.2.ção");
  r.setRecibo("é");
  EXPECT_EQ(r.getProtocoloAnsi(), "1.2.\xE7\xE3o");
  EXPECT_EQ(r.getReciboAnsi(), "\xE9");
}

// Both conditions must hold, a listed event and code 202: S-1210 keeps its 202, and S-2299 keeps
// 201 or 301 along with its text and occurrence.
TEST(TRetornoEvento, AjustarAdvertenciaTurnsWarningsOfTheListedEventsIntoSuccess) {
  struct Caso {
    const char* evento;
    const char* codigo;
    bool ajusta;
  } casos[] = {
      {"S-2299", "202", true},  {"S-1200", "202", true},  {"S-3000", "202", true},
      {"S-1210", "202", false}, {"S-2299", "201", false}, {"S-2299", "301", false},
  };
  TRetornoEvento r;
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.evento) + " " + c.codigo);
    r.limpar();
    r.setCodigoResposta(c.codigo);
    r.setDescricaoResposta("Sucesso com advertências");
    r.addOcorrencia("Código: 9");
    const int indice = getIndiceEventoEsocial(c.evento);
    // A negative index would mean the event name was not found, so the test stops before using it.
    ASSERT_GE(indice, 0);
    r.ajustarAdvertencia(indice);
    if (c.ajusta) {
      EXPECT_EQ(r.getCodigoResposta(), 201);
      EXPECT_EQ(r.getDescricaoResposta(), "Evento processado com sucesso.");
      EXPECT_TRUE(r.getOcorrencias().empty());
    } else {
      EXPECT_EQ(r.getCodigoResposta(), converterInteiroEstrito(c.codigo));
      EXPECT_EQ(r.getDescricaoResposta(), "Sucesso com advertências");
      EXPECT_EQ(r.getOcorrencias().size(), 1u);
    }
  }
}

}  // namespace
