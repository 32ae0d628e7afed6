/*
 * Checks how the integration settings are decoded from the raw bytes of a CONFINT record, and how
 * the history search parameters normalise what is put into them. The settings tests start from a
 * zeroed record, set bytes at fixed positions, pass it to lerRegistro and look at the getters. The
 * parameter tests need no record: they go through the setters, then read back directly or from a
 * copy.
 */
#include "server/tasks/fiscal/TConfiguracoesInterligacao.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/Exception.h"
#include "server/tasks/fiscal/TParametrosBuscaHistorico.h"

namespace {

// A CONFINT record as the fiscal-books program writes it: lead and trailing
// "*", the settings at their byte positions.
std::string registroConfint() {
  // Positions count from zero, so the closing asterisk of the 303 bytes is at 302. A byte left at
  // zero reads as a setting that is off.
  std::string r(303, '\0');
  r[0] = r[302] = '*';
  return r;
}

}  // namespace

TEST(TConfiguracoesInterligacao, ReadsEachSettingAtItsByte) {
  std::string r = registroConfint();
  r[226] = 7;
  r[227] = 3;
  r[228] = 1;
  r[229] = '\x34';  // 0xF234: unsigned
  // Two-byte codes are stored low byte first: 0x34 then 0xF2 give 0xF234, or 62004, which a signed
  // 16-bit reading would turn negative.
  r[230] = '\xF2';
  r[231] = 3;
  r[232] = 2;
  r[233] = 1;
  r[234] = 1;
  r[235] = r[236] = 1;  // not read
  r[237] = 1;
  r[238] = '\x05';
  r[239] = '\x01';
  r[240] = 9;
  TConfiguracoesInterligacao c;
  c.lerRegistro(r);
  EXPECT_TRUE(c.getDesmembrarPorCfop());
  EXPECT_EQ(c.getImportarDetalhamentoItens(), 3);
  EXPECT_TRUE(c.getImportarDocumentoSemViculoProtutoFornecedor());
  EXPECT_EQ(c.getCodigoConversaoIpi(), 0xF234);
  EXPECT_EQ(c.getDestinoValorIpi(), 3);
  EXPECT_EQ(c.getOperacao(), 2);
  EXPECT_TRUE(c.getGerarRegistroC197());
  EXPECT_TRUE(c.getImportarCbnef());
  EXPECT_TRUE(c.getDesconsiderarIcmsDesonerado());
  EXPECT_EQ(c.getCodigoConversaoNcmTabelas(), 0x0105);
  EXPECT_TRUE(c.getDesconsiderarInformacoesComplementares());
}

// Some flags count any non-zero byte, the others only a 1.
TEST(TConfiguracoesInterligacao, FlagsOfOneAndOfNonZero) {
  std::string r = registroConfint();
  r[226] = 2;
  r[228] = 2;
  r[233] = 2;
  r[234] = 2;
  r[237] = 2;
  r[240] = 2;
  TConfiguracoesInterligacao c;
  // Set beforehand so that the false expected below proves the record overwrites an earlier value.
  c.setGerarRegistroC197(true);
  c.lerRegistro(r);
  EXPECT_TRUE(c.getDesmembrarPorCfop());
  EXPECT_FALSE(c.getImportarDocumentoSemViculoProtutoFornecedor());
  EXPECT_FALSE(c.getGerarRegistroC197());
  EXPECT_FALSE(c.getImportarCbnef());
  EXPECT_FALSE(c.getDesconsiderarIcmsDesonerado());
  EXPECT_TRUE(c.getDesconsiderarInformacoesComplementares());
}

TEST(TConfiguracoesInterligacao, ShortRecordRefused) {
  TConfiguracoesInterligacao c;
  // With 240 bytes the last position is 239, one short of the setting at byte 240.
  EXPECT_THROW(c.lerRegistro(std::string(240, '\0')), plat::Exception);
}

TEST(TParametrosBuscaHistorico, GetterRules) {
  TParametrosBuscaHistorico p;
  p.setUf(" sc ");
  EXPECT_EQ(p.getUf(), "SC");
  p.setNaturezaOperacao("  venda de produ\u00e7\u00e3o ");
  EXPECT_EQ(p.getNaturezaOperacao(), "VENDA DE PRODU\u00c7\u00c3O");
  // Stored in 16 bits and answered unsigned: -1 comes back as 65536 - 1 = 65535.
  p.setCfop(static_cast<int16_t>(-1));
  EXPECT_EQ(p.getCfop(), 65535);
  p.setCfop(5102);
  EXPECT_EQ(p.getCfop(), 5102);
  p.setClassificacaoAjusteSN(static_cast<int16_t>(-2));
  EXPECT_EQ(p.getClassificacaoAjusteSN(), 65534);
  p.setClassificacaoAjusteSNServico(static_cast<int16_t>(-3));
  EXPECT_EQ(p.getClassificacaoAjusteSNServico(), 65533);
  // Unlike the codes above, this one keeps its sign.
  p.setDestinoIcms(static_cast<int16_t>(-1));
  EXPECT_EQ(p.getDestinoIcms(), -1);
}

TEST(TParametrosBuscaHistorico, CopiesCarryEveryField) {
  TParametrosBuscaHistorico p;
  p.setCfop(1102);
  p.setEntrada(true);
  p.setFormaPagamento(2);
  p.setUf("PR");
  p.setNcm("10063011");
  p.setPeso(59);
  TParametrosBuscaHistorico copia(p);
  EXPECT_EQ(copia.getCfop(), 1102);
  EXPECT_TRUE(copia.getEntrada());
  EXPECT_EQ(copia.getFormaPagamento(), 2);
  EXPECT_EQ(copia.getUf(), "PR");
  EXPECT_EQ(copia.getNcm(), "10063011");
  EXPECT_EQ(copia.getPeso(), 59);
}
