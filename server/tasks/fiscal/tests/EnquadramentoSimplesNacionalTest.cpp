#include "server/tasks/fiscal/EnquadramentoSimplesNacional.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "platform/testing/TempDir.h"

namespace {

struct Registro {
  uint32_t inicio;
  uint8_t regime;
  uint8_t mei = 0;
  bool excluido = false;
};

// EQSMPND.QD byte by byte, with `sobra` bytes of a record cut short at its end.
std::string gravar(const vorn_test::TempDir& pasta, const std::vector<Registro>& registros, std::size_t sobra = 0) {
  std::string dados;
  for (const Registro& r : registros) {
    std::string b(300, '\0');
    b[0] = '*';
    b[1] = r.excluido ? 1 : 0;
    plat::writeLE<uint32_t>(b.data() + 2, r.inicio);
    b[6] = static_cast<char>(r.regime);
    b[47] = static_cast<char>(r.mei);
    b[299] = '*';
    dados += b;
  }
  if (sobra != 0) {
    std::string parte(sobra, '\0');
    plat::writeLE<uint32_t>(parte.data() + 2, 202401);
    parte[6] = 1;
    dados += parte;
  }
  const std::string arquivo = (pasta.path() / "EQSMPND.QD").string();
  std::ofstream(arquivo, std::ios::binary) << dados;
  return arquivo;
}

}  // namespace

TEST(EnquadramentoSimplesNacional, MonthsAndRegimes) {
  vorn_test::TempDir pasta;
  const struct {
    std::vector<Registro> registros;
    uint32_t mes;
    bool simples;
    bool mei;
  } casos[] = {
      // January, March, February of one year; a March document: February
      // decides, being applied right after the record of March itself.
      {{{202301, 1}, {202303, 1}, {202302, 0}}, 202303, false, false},
      {{{202301, 0}, {202303, 0}, {202302, 1}}, 202303, true, false},
      // Regime 1 from January, regime 2 from the next January.
      {{{202201, 1}, {202301, 2}}, 202212, true, false},
      {{{202201, 1}, {202301, 2}}, 202305, false, false},
      // A deleted record is ignored, even the latest.
      {{{202201, 1}, {202301, 2, 0, true}}, 202305, true, false},
      // MEI indicators 2 and 3; regime 2 clears MEI too.
      {{{202201, 1, 2}}, 202205, true, true},
      {{{202201, 0, 3}}, 202205, false, true},
      {{{202201, 2, 3}}, 202205, false, false},
      {{{202201, 1, 1}}, 202205, true, false},
      // Every record later than the month.
      {{{202301, 1}}, 202212, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mes);
    const std::string arquivo = gravar(pasta, c.registros);
    const EnquadramentoEmpresa e = lerEnquadramentoSimplesNacional(arquivo, c.mes);
    EXPECT_EQ(e.simplesNacional, c.simples);
    EXPECT_EQ(e.mei, c.mei);
  }
}

TEST(EnquadramentoSimplesNacional, PartialRecordAndMissingFile) {
  vorn_test::TempDir pasta;
  const std::string arquivo = gravar(pasta, {{202201, 0}}, 120);
  EXPECT_FALSE(lerEnquadramentoSimplesNacional(arquivo, 202405).simplesNacional);
  EXPECT_FALSE(lerEnquadramentoSimplesNacional((pasta.path() / "NADA.QD").string(), 202405).simplesNacional);
}

TEST(EnquadramentoSimplesNacional, NameFoundRegardlessOfCase) {
  vorn_test::TempDir pasta;
  gravar(pasta, {{202201, 1}});
  EXPECT_TRUE(lerEnquadramentoSimplesNacional((pasta.path() / "eqsmpnd.qd").string(), 202405).simplesNacional);
}
