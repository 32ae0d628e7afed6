/*
 * Checks the monthly closing tables, named DISTmmyy.QD, by writing through TDistribuicaoSat and
 * then reading the raw bytes of the file. The helpers cut the file into records of 1239 bytes and
 * pick fields by fixed offset, so a moved or resized column fails here even if the engine could
 * still read its own rows. The tests cover the layout of a document row, the rows added for events
 * and the marking of cancelled documents. Rows are posted and the table closed before the bytes
 * are read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/LittleEndian.h"
#include "qwvcl/recordengine/QWDataSource.h"
#include "sat/tests/DistribuicaoTeste.h"

namespace fs = std::filesystem;

namespace {

const std::string kChave = "42240311222333000181550010000001231000001234";
const std::string kOutra = "42240311222333000181550010000004561000004567";

// The closing table of the company, read as the desktop closing reads it:
// the file's bytes, record by record (a server program never scrambles them).
class FechamentoSatDb : public DistribuicaoDb {
 protected:
  // A size that is no multiple of 1239 is reported as a failure, and the loop then returns just
  // the whole records.
  std::vector<std::string> registros(const std::string& arquivo) {
    const std::string bytes = vorn_test::readText(naEmpresa(arquivo));
    EXPECT_EQ(bytes.size() % 1239, 0u) << arquivo;
    std::vector<std::string> r;
    for (std::size_t i = 0; i + 1239 <= bytes.size(); i += 1239) r.push_back(bytes.substr(i, 1239));
    return r;
  }
  // Text fields end in a zero byte, so the copy stops there and not at the width of the field.
  static std::string texto(const std::string& registro, int offset) { return registro.c_str() + offset; }
  static int32_t inteiro32(const std::string& registro, int offset) {
    return plat::readLE<int32_t>(reinterpret_cast<const uint8_t*>(registro.data()) + offset);
  }
  // Copied byte by byte because the offset, 105 for Valor, need not be aligned for a double.
  static double real(const std::string& registro, int offset) {
    double v;
    std::memcpy(&v, registro.data() + offset, sizeof v);
    return v;
  }
  // A document row as the kinds' document step writes it.
  static void documento(TDistribuicaoSat& d, int32_t data, const std::string& chave, int nsu, double valor) {
    d.abrirFechamento(data);
    d.DSDistribuicao->Insert();
    d.DSDistribuicao->SV("Tipo", "S");
    d.DSDistribuicao->SV("Chave", chave);
    d.DSDistribuicao->SV("NSU", nsu);
    d.DSDistribuicao->SV("Valor", valor);
    d.DSDistribuicao->SV("Status", "Autorizada");
    d.DSDistribuicao->Post();
    d.DSDistribuicao->Close();
  }
  // Carries just the date, the one element these tests vary. An empty string gives an event
  // without a usable date.
  static plat::xml::Document evento(const std::string& dhEvento) {
    return plat::xml::Document::parse("<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento><infEvento>"
                                      "<dhEvento>" +
                                      dhEvento + "</dhEvento></infEvento></evento></procEventoNFe>");
  }
};

TEST_F(FechamentoSatDb, TheMonthsTableIsCreatedAndItsRowsHaveTheDesktopLayout) {
  auto d = distribuicao();
  ASSERT_FALSE(fs::exists(naEmpresa("DIST0324.QD")));
  d->abrirFechamento(20240310);
  EXPECT_TRUE(fs::exists(naEmpresa("DIST0324.QD")));
  EXPECT_EQ(d->mesAnterior, 3);
  EXPECT_EQ(d->anoAnterior, 2024);
  EXPECT_EQ(d->DSDistribuicao->getTag(), 1000);
  EXPECT_TRUE(d->DSDistribuicao->getSemVerificarDatas());
  documento(*d, 20240310, kChave, 123, 10.5);

  const auto linhas = registros("DIST0324.QD");
  ASSERT_EQ(linhas.size(), 1u);
  const std::string& r = linhas[0];
  // The expected strings are built with a length because they contain zero bytes. Chave takes 45
  // bytes, 44 characters and a terminator, from 8 to 52, so NSU starts at 53: 123 is 7b 00 00 00,
  // low byte first. Valor 10.5 is the double 0x4025000000000000, stored as six zero bytes, 25 and
  // 40.
  EXPECT_EQ(r.substr(0, 2), std::string("\x2a\x00", 2));
  EXPECT_EQ(r.substr(6, 2), std::string("S\0", 2));
  EXPECT_EQ(r.substr(8, 45), kChave + std::string(1, '\0'));
  EXPECT_EQ(r.substr(53, 4), std::string("\x7b\x00\x00\x00", 4));
  EXPECT_EQ(r.substr(105, 8), std::string("\x00\x00\x00\x00\x00\x00\x25\x40", 8));
  EXPECT_EQ(r[1238], '\x2a');
  EXPECT_EQ(texto(r, 249), "Autorizada");
}

TEST_F(FechamentoSatDb, EveryEventButACancellationAddsARowEachTimeItIsFiled) {
  auto d = distribuicao();
  const auto ev = evento("2024-03-05T10:00:00-03:00");
  // Four calls leave two rows. The repeated event is added again, while the cancellation code
  // 110111 and the event without a date add nothing.
  d->registrarEventoFechamento(kChave, ev.root(), 110110, 7);
  d->registrarEventoFechamento(kChave, ev.root(), 110110, 7);
  d->registrarEventoFechamento(kChave, ev.root(), 110111, 8);
  d->registrarEventoFechamento(kChave, evento("").root(), 110110, 9);
  const auto linhas = registros("DIST0324.QD");
  ASSERT_EQ(linhas.size(), 2u);
  // The number at offset 2 tells apart two rows that are otherwise filed from the same event.
  EXPECT_NE(inteiro32(linhas[0], 2), inteiro32(linhas[1], 2));
  for (const std::string& r : linhas) {
    // An event row has type "X" and leaves Chave at offset 8 empty; the document's key goes to
    // offset 133. A search by Chave therefore does not take an event for the document.
    EXPECT_EQ(texto(r, 6), "X");
    EXPECT_EQ(texto(r, 8), "");
    EXPECT_EQ(inteiro32(r, 53), 7);
    EXPECT_EQ(inteiro32(r, 92), 20240305);
    EXPECT_EQ(texto(r, 133), kChave);
    EXPECT_EQ(inteiro32(r, 234), 110110);
    EXPECT_EQ(texto(r, 238), "NFe");
    EXPECT_EQ(texto(r, 249), "");
  }
  EXPECT_TRUE(d->ListaCancelados.empty());
}

TEST_F(FechamentoSatDb, ACancellationOfTheFirstLooksInThePreviousMonthAndOnlyThen) {
  auto d = distribuicao();
  documento(*d, 20240320, kChave, 10, 10.5);
  documento(*d, 20240321, kOutra, 11, 20.0);
  // 1 April has no row for the key, so March is searched and the document marked there. On 15
  // April the previous month is not searched, and without a date nothing is marked.
  d->marcarCanceladaFechamento(kChave, evento("2024-04-01T08:00:00-03:00").root());
  d->marcarCanceladaFechamento(kOutra, evento("2024-04-15T08:00:00-03:00").root());
  d->marcarCanceladaFechamento(kOutra, evento("").root());
  const auto linhas = registros("DIST0324.QD");
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(texto(linhas[0], 8), kChave);
  EXPECT_EQ(texto(linhas[0], 249), "Cancelada");
  // Cancelling sets the value to zero but keeps the row and its NSU.
  EXPECT_EQ(real(linhas[0], 105), 0.0);
  EXPECT_EQ(inteiro32(linhas[0], 53), 10);
  EXPECT_EQ(texto(linhas[1], 249), "Autorizada");
  EXPECT_EQ(real(linhas[1], 105), 20.0);
  // Found in the month of the event, it is marked there.
  documento(*d, 20240415, kOutra, 12, 30.0);
  d->marcarCanceladaFechamento(kOutra, evento("2024-04-15T08:00:00-03:00").root());
  // With rows for the same key in both months, the one in the event's month is marked and March
  // stays as it was.
  EXPECT_EQ(texto(registros("DIST0424.QD")[0], 249), "Cancelada");
  EXPECT_EQ(texto(registros("DIST0324.QD")[1], 249), "Autorizada");
}

}  // namespace
