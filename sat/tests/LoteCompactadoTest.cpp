/*
 * Tests the two steps that unpack a batch: decodificarBase64 turns text into bytes, and
 * descompactarGzip inflates them up to a limit given by the caller. Both must throw
 * plat::Exception on bad input instead of returning a partial result. The gzip input comes from
 * the system's gzip program, so the decoder is checked against an independent packer.
 */
#include "sat/LoteCompactado.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/base/Exception.h"
#include "platform/testing/Files.h"
#include "platform/testing/TempDir.h"

namespace {

// "+/+/" covers the last two values of the alphabet: 62, 63, 62, 63 in six bits each make fb ff
// bf. "AAEC" needs a string with a length, since its first byte is zero.
TEST(LoteCompactado, Base64DecodesTheStandardAlphabetAndSkipsLineBreaks) {
  const struct {
    const char* texto;
    std::string bytes;
  } casos[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYg==", "foob"},
      {"Zm9vYmE=", "fooba"},
      {"Zm9v\r\nYmFy\n", "foobar"},
      {"+/+/", "\xfb\xff\xbf"},
      {"AAEC", std::string("\x00\x01\x02", 3)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(decodificarBase64(c.texto), c.bytes);
  }
}

// A lone "Z" holds six bits, too few for a byte. The others cover padding that comes first, is
// followed by data or is too long, and the "-" and "_" of the URL alphabet.
TEST(LoteCompactado, Base64RefusesWhatIsNotBase64) {
  for (const char* texto : {"Zm9v!", "Z", "Zm9vY", "=Zm9", "Zg=a", "Zg===", "Z===", "Zm-_"}) {
    SCOPED_TRACE(texto);
    EXPECT_THROW(decodificarBase64(texto), plat::Exception);
  }
}

class LoteCompactadoArquivos : public ::testing::Test {
 protected:
  // The bytes `gzip -c` makes of `conteudo`.
  std::string gzip(const std::string& conteudo) {
    // A second call overwrites both files, which is harmless because the bytes are returned in
    // memory.
    const auto entrada = dir_.path() / "entrada";
    const auto saida = dir_.path() / "saida.gz";
    std::ofstream(entrada, std::ios::binary) << conteudo;
    const std::string comando = "gzip -c '" + entrada.string() + "' > '" + saida.string() + "'";
    EXPECT_EQ(std::system(comando.c_str()), 0);
    return vorn_test::readText(saida);
  }

  vorn_test::TempDir dir_{"lote"};
};

TEST_F(LoteCompactadoArquivos, GzipStreamsUnpackUpToTheLimitAndNoFurther) {
  const std::string texto = "<lote>" + std::string(100000, 'x') + "</lote>";
  const std::string compactado = gzip(texto);
  // The limit is inclusive: 100013 bytes pass with a limit of 100013 and fail with 100012. Two
  // streams joined together unpack as one text, and the limit covers their sum, hence the 7 bytes
  // added for "<mais/>".
  EXPECT_EQ(descompactarGzip(compactado, texto.size()), texto);
  EXPECT_EQ(descompactarGzip(compactado + gzip("<mais/>"), texto.size() + 7), texto + "<mais/>");

  try {
    descompactarGzip(compactado, texto.size() - 1);
    ADD_FAILURE() << "passou do limite";
  } catch (const plat::Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Conteúdo descompactado acima do limite de " + std::to_string(texto.size() - 1) + " bytes.");
  }
  // Cut short, damaged, or no gzip at all.
  std::string danificado = compactado;
  danificado[danificado.size() - 8] = static_cast<char>(danificado[danificado.size() - 8] ^ 0x55);  // the CRC
  const struct {
    const char* nome;
    std::string bytes;
  } ruins[] = {{"cortado", compactado.substr(0, compactado.size() - 4)},
               {"danificado", danificado},
               {"texto", "texto"},
               {"vazio", ""}};
  // The limit of 1 MiB is well above the text, so the exception comes from the bytes and not from
  // the size.
  for (const auto& r : ruins) EXPECT_THROW(descompactarGzip(r.bytes, 1 << 20), plat::Exception) << r.nome;
}

TEST_F(LoteCompactadoArquivos, AStreamThatExpandsFarPastTheLimitStopsAtIt) {
  // 64 MiB of zeros in a few tens of kilobytes.
  const std::string compactado = gzip(std::string(64u << 20, '\0'));
  // Confirms that the input really is small, so that the refusal depends on the unpacked size.
  ASSERT_LT(compactado.size(), 200000u);
  EXPECT_THROW(descompactarGzip(compactado, 1 << 20), plat::Exception);
}

}  // namespace
