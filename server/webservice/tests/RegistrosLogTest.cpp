/*
 * Checks that the views over the two log records read and write each listed field at its fixed
 * place. The helpers write through a view, patch a copy of the earlier bytes by hand and compare
 * the whole record, so a stray byte anywhere fails. Fields are tested one after another on the
 * same buffer, each starting from what the one before it left. The remaining tests cover the run
 * of codes, the end of a text and the record size.
 */
#include "server/webservice/RegistrosLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/Exception.h"

namespace {

// Offsets and widths as the desktop programs lay the records out, typed here
// and not taken from the field table: a field moved in the table shows as a
// write that lands elsewhere.
enum class Tipo { U8, U16, U32, I32, Double, Texto };
// What the test expects of one field. Numbers leave largura at 0, since their size follows from
// the type.
struct Posicao {
  const char* nome;
  std::size_t posicao;
  Tipo tipo;
  std::size_t largura;  // texts only
};

// Writes a value through the view and checks the bytes that changed are
// exactly the field's, holding the expected little-endian value.
template <typename Campo>
void verificarNumero(VistaRegistroLog& vista, std::vector<unsigned char>& bytes, Campo campo, const Posicao& p) {
  using T = decltype(vista.ler(campo));
  // The type the view returns must match the layout, sign and width included. These are
  // expectations, not assertions, so the byte check below still runs after a mismatch.
  switch (p.tipo) {
    case Tipo::U8: EXPECT_TRUE((std::is_same_v<T, uint8_t>)) << p.nome; break;
    case Tipo::U16: EXPECT_TRUE((std::is_same_v<T, uint16_t>)) << p.nome; break;
    case Tipo::U32: EXPECT_TRUE((std::is_same_v<T, uint32_t>)) << p.nome; break;
    case Tipo::I32: EXPECT_TRUE((std::is_same_v<T, int32_t>)) << p.nome; break;
    case Tipo::Double: EXPECT_TRUE((std::is_same_v<T, double>)) << p.nome; break;
    case Tipo::Texto: ADD_FAILURE() << p.nome; break;
  }
  const std::vector<unsigned char> antes = bytes;
  // The cast keeps the low bytes: 0x88 for one byte, 0x8788 for two, 0x85868788 for four. The
  // bytes all differ from each other and from the 0x55 filling, so swapped or missing bytes show,
  // and the signed field gets a negative number.
  T valor{};
  if constexpr (std::is_same_v<T, double>)
    valor = -12345.6789;
  else
    valor = static_cast<T>(0x8182838485868788ull);
  // The view holds no copy: the write lands in bytes itself, which is what the comparison below
  // looks at.
  vista.gravar(campo, valor);
  std::vector<unsigned char> esperado = antes;
  unsigned char le[sizeof(T)];
  std::memcpy(le, &valor, sizeof(T));  // the test machine is little-endian
  std::memcpy(esperado.data() + p.posicao, le, sizeof(T));
  EXPECT_EQ(bytes, esperado) << p.nome;
  EXPECT_EQ(vista.ler(campo), valor) << p.nome;
}

void verificarTexto(VistaRegistroLog& vista, std::vector<unsigned char>& bytes, CampoTexto campo, const Posicao& p) {
  // A failed assertion leaves only this helper; the test goes on with its next field.
  ASSERT_EQ(p.tipo, Tipo::Texto) << p.nome;
  const std::vector<unsigned char> antes = bytes;
  // Longer than the field: kept to width - 1 bytes, with its zero.
  const std::string longo = "Ação" + std::string(p.largura + 5, 'x');
  vista.gravar(campo, longo);
  std::vector<unsigned char> esperado = antes;
  // The record stores one byte per character, so "Ação" takes four bytes there. For a width of 10,
  // nine bytes are kept, "Ação" and five x, followed by the zero. The cut must therefore be made
  // after the conversion, not on the caller's longer text.
  const std::string cp = "A\xE7\xE3o" + std::string(p.largura + 5, 'x');
  std::memcpy(esperado.data() + p.posicao, cp.data(), p.largura - 1);
  esperado[p.posicao + p.largura - 1] = 0;
  EXPECT_EQ(bytes, esperado) << p.nome;
  // Width less the zero and the four letters. The subtraction is unsigned, so a field narrower
  // than five would wrap; the narrowest listed is 10.
  EXPECT_EQ(vista.ler(campo), "Ação" + std::string(p.largura - 5, 'x')) << p.nome;
  // A shorter text zeroes the rest of the field.
  vista.gravar(campo, "ab");
  std::memset(esperado.data() + p.posicao, 0, p.largura);
  esperado[p.posicao] = 'a';
  esperado[p.posicao + 1] = 'b';
  EXPECT_EQ(bytes, esperado) << p.nome;
  EXPECT_EQ(vista.ler(campo), "ab") << p.nome;
}

// Each record starts filled with 0x55 so a zero written outside a field shows.
std::vector<unsigned char> preenchido(std::size_t tamanho) { return std::vector<unsigned char>(tamanho, 0x55); }

TEST(RegistrosLog, EsoclogFieldsAtTheirOffsets) {
  auto bytes = preenchido(677);
  VistaESOCLOG v(bytes);
  // Takes auto because number fields have different types, while the texts share CampoTexto.
  auto numero = [&](auto campo, Posicao p) { verificarNumero(v, bytes, campo, p); };
  auto texto = [&](CampoTexto campo, Posicao p) { verificarTexto(v, bytes, campo, p); };
  numero(ESOCLOG::CodReg, {"CodReg", 2, Tipo::U32, 0});
  numero(ESOCLOG::CodRegOrigem, {"CodRegOrigem", 6, Tipo::U32, 0});
  texto(ESOCLOG::OpcaoOrigem, {"OpcaoOrigem", 10, Tipo::Texto, 10});
  texto(ESOCLOG::IDUnicoOrigem, {"IDUnicoOrigem", 20, Tipo::Texto, 51});
  // The records are packed: the text at 20 is 51 bytes wide, so this two-byte number starts at the
  // odd offset 71. Reordering or aligning anything would move what follows.
  numero(ESOCLOG::Empresa, {"Empresa", 71, Tipo::U16, 0});
  numero(ESOCLOG::Evento, {"Evento", 73, Tipo::U8, 0});
  numero(ESOCLOG::EventoIDX, {"EventoIDX", 74, Tipo::U8, 0});
  texto(ESOCLOG::IDEvento, {"IDEvento", 75, Tipo::Texto, 41});
  // IDEvento ends at 116 and nothing is listed before 202. Bytes in such gaps must keep their
  // filling, which the whole-record comparison checks.
  numero(ESOCLOG::Status, {"Status", 202, Tipo::U8, 0});
  numero(ESOCLOG::StatusIDX, {"StatusIDX", 203, Tipo::U8, 0});
  numero(ESOCLOG::HoraEnvio, {"HoraEnvio", 212, Tipo::Double, 0});
  numero(ESOCLOG::Ambiente, {"Ambiente", 220, Tipo::U8, 0});
  numero(ESOCLOG::TamanhoXML, {"TamanhoXML", 223, Tipo::U32, 0});
  numero(ESOCLOG::IdadeXML, {"IdadeXML", 227, Tipo::U32, 0});
  numero(ESOCLOG::Resposta, {"Resposta", 231, Tipo::I32, 0});
  numero(ESOCLOG::Operacao, {"Operacao", 235, Tipo::U8, 0});
  numero(ESOCLOG::InicioValidade, {"InicioValidade", 236, Tipo::U32, 0});
  numero(ESOCLOG::PeriodoApuracao, {"PeriodoApuracao", 252, Tipo::U32, 0});
  texto(ESOCLOG::Protocolo, {"Protocolo", 258, Tipo::Texto, 50});
  numero(ESOCLOG::Observacoes, {"Observacoes", 308, Tipo::I32, 0});
  numero(ESOCLOG::ValidouXSD, {"ValidouXSD", 313, Tipo::U8, 0});
  texto(ESOCLOG::Recibo, {"Recibo", 314, Tipo::Texto, 50});
  numero(ESOCLOG::OrdemEnvio, {"OrdemEnvio", 364, Tipo::U16, 0});
  numero(ESOCLOG::ProximoEnvio, {"ProximoEnvio", 368, Tipo::Double, 0});
  numero(ESOCLOG::Fechamento12001210, {"Fechamento12001210", 382, Tipo::U8, 0});
  numero(ESOCLOG::FilialIndividual, {"FilialIndividual", 383, Tipo::U8, 0});
  numero(ESOCLOG::HoraRecibo, {"HoraRecibo", 584, Tipo::Double, 0});
  numero(ESOCLOG::MarcaAjusteAbono, {"MarcaAjusteAbono", 593, Tipo::U8, 0});
}

// Fifty termination record codes from offset 384, four bytes each.
TEST(RegistrosLog, EsoclogTerminationCodesRun) {
  auto bytes = preenchido(677);
  VistaESOCLOG v(bytes);
  v.gravar(ESOCLOG::Codigos2299, 0, 0x01020304u);
  v.gravar(ESOCLOG::Codigos2299, 49, 0xA0B0C0D0u);
  const std::vector<unsigned char> primeiro(bytes.begin() + 384, bytes.begin() + 388);
  // The last code, number 49, starts at 384 + 49 * 4 = 580 and ends just before HoraRecibo at 584.
  const std::vector<unsigned char> ultimo(bytes.begin() + 580, bytes.begin() + 584);
  EXPECT_EQ(primeiro, (std::vector<unsigned char>{4, 3, 2, 1}));
  EXPECT_EQ(ultimo, (std::vector<unsigned char>{0xD0, 0xC0, 0xB0, 0xA0}));
  EXPECT_EQ(bytes[383], 0x55);
  EXPECT_EQ(bytes[584], 0x55);
  EXPECT_EQ(v.ler(ESOCLOG::Codigos2299, 49), 0xA0B0C0D0u);
  EXPECT_EQ(v.ler(ESOCLOG::Codigos2299, 1), 0x55555555u);
  // Index 50 would fall on HoraRecibo, so both reading and writing there must throw.
  EXPECT_THROW(v.ler(ESOCLOG::Codigos2299, 50), plat::Exception);
  EXPECT_THROW(v.gravar(ESOCLOG::Codigos2299, 50, 1u), plat::Exception);
}

// Fields with the same name as in ESOCLOG sit elsewhere here: Status is at 217, not 202. Offsets
// cannot be carried from one record to the other.
TEST(RegistrosLog, LogreinfFieldsAtTheirOffsets) {
  auto bytes = preenchido(703);
  VistaLOGREINF v(bytes);
  auto numero = [&](auto campo, Posicao p) { verificarNumero(v, bytes, campo, p); };
  auto texto = [&](CampoTexto campo, Posicao p) { verificarTexto(v, bytes, campo, p); };
  numero(LOGREINF::Codigo, {"Codigo", 2, Tipo::U32, 0});
  numero(LOGREINF::Evento, {"Evento", 6, Tipo::U8, 0});
  numero(LOGREINF::EventoIDX, {"EventoIDX", 7, Tipo::U8, 0});
  numero(LOGREINF::Ambiente, {"Ambiente", 8, Tipo::U8, 0});
  texto(LOGREINF::IDUnicoOrigem, {"IDUnicoOrigem", 9, Tipo::Texto, 51});
  texto(LOGREINF::IDEvento, {"IDEvento", 60, Tipo::Texto, 41});
  numero(LOGREINF::OrdemEnvio, {"OrdemEnvio", 105, Tipo::U16, 0});
  numero(LOGREINF::ProximoEnvio, {"ProximoEnvio", 108, Tipo::Double, 0});
  numero(LOGREINF::ValidouXSD, {"ValidouXSD", 116, Tipo::U8, 0});
  numero(LOGREINF::Status, {"Status", 217, Tipo::U8, 0});
  numero(LOGREINF::StatusIDX, {"StatusIDX", 218, Tipo::U8, 0});
  texto(LOGREINF::Protocolo, {"Protocolo", 247, Tipo::Texto, 50});
  texto(LOGREINF::Recibo, {"Recibo", 297, Tipo::Texto, 50});
  numero(LOGREINF::Resposta, {"Resposta", 347, Tipo::I32, 0});
}

// A text is read up to its first zero, never past the field.
TEST(RegistrosLog, TextReadStopsAtZeroAndAtTheFieldEnd) {
  auto bytes = preenchido(703);
  VistaLOGREINF v(bytes);
  // The field holds no zero, so all 50 bytes of 0x55, the letter U, are read. The bytes after it
  // are also 0x55, so reading on would give a longer text.
  EXPECT_EQ(v.ler(LOGREINF::Recibo), std::string(50, 'U'));
  // The literal is split because the c of "cibo" is a hex digit and would join the \xE9 escape.
  // Eleven bytes take in the zero and four letters after it, which must not be read.
  std::memcpy(bytes.data() + 297,
              "R\xE9"
              "cibo\0resto",
              11);
  EXPECT_EQ(v.ler(LOGREINF::Recibo), "Récibo");
}

TEST(RegistrosLog, ViewNeedsOneWholeRecord) {
  std::vector<unsigned char> curto(676), longo(704), certo(703);
  // Braces are needed: with parentheses the statement would declare a variable named curto instead
  // of building a view on it.
  EXPECT_THROW(VistaESOCLOG{curto}, plat::Exception);
  EXPECT_THROW(VistaLOGREINF{longo}, plat::Exception);
  // The size must match exactly, which also rejects a LOGREINF image given to the ESOCLOG view.
  EXPECT_THROW(VistaESOCLOG{certo}, plat::Exception);
  EXPECT_NO_THROW(VistaLOGREINF{certo});
}

}  // namespace
