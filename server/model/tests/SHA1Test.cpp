/*
 * Checks the SHA-1 engine, its text and file helpers and the integrity stamp against published
 * vectors and against OpenSSL's digest of the same bytes. Expected values come from one helper
 * that asks OpenSSL, engine results from another that formats the five result words, so both sides
 * compare as 40 upper-case hex digits. The file tests share a temporary folder. The stamp test
 * also points the process-wide secrets path at a file there before each stamp is computed.
 */
#include "server/model/SHA1.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"
#include "platform/testing/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Each digest byte becomes two upper-case hex digits, so 0x0A gives "0A"; the third char of the
// buffer holds the terminator.
std::string openssl(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &size, EVP_sha1(), nullptr);
  std::string out;
  char two[3];
  for (unsigned int i = 0; i < size; ++i) {
    const unsigned char b = md[i];
    std::snprintf(two, sizeof two, "%02X", b);
    out += two;
  }
  return out;
}

// Five 32-bit words at eight digits each make 40 characters, plus the terminator. A refused result
// comes back as "recusado", which can never equal a hex digest.
std::string digestOf(SHA1& engine) {
  uint32_t d[5];
  if (!engine.resultado(d)) return "recusado";
  char text[41];
  std::snprintf(text, sizeof text, "%08X%08X%08X%08X%08X", d[0], d[1], d[2], d[3], d[4]);
  return text;
}

TEST(Sha1, StandardVectorsInUpperCase) {
  EXPECT_EQ(gerarSha1Texto(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(gerarSha1Texto("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(gerarSha1Texto("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
  SHA1 engine;
  // One million single-byte calls exercise the other overload and many block changes in one
  // message.
  for (int i = 0; i < 1000000; ++i) engine.acrescentar(static_cast<uint8_t>('a'));
  EXPECT_EQ(digestOf(engine), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

TEST(Sha1, AgreesWithOpenSslWhateverTheLengthAndFeeding) {
  std::mt19937 random(20261216);
  std::string data;
  // Every length around the padding boundaries of the first blocks, then longer ones.
  for (std::size_t length = 0; length <= 300; ++length) {
    data.resize(length);
    for (char& c : data) c = static_cast<char>(random());
    ASSERT_EQ(gerarSha1Texto(data), openssl(data)) << length;
  }
  for (std::size_t length : {1000u, 4095u, 65536u, 100003u}) {
    data.resize(length);
    for (char& c : data) c = static_cast<char>(random());
    SHA1 engine;  // fed in uneven pieces
    std::size_t at = 0;
    while (at < data.size()) {
      // The piece size is 0 to 96, capped by what is left, so empty pieces occur too and the last
      // one ends exactly at the data's end.
      const std::size_t n = std::min<std::size_t>(random() % 97, data.size() - at);
      engine.acrescentar(reinterpret_cast<const uint8_t*>(data.data() + at), n);
      at += n;
    }
    EXPECT_EQ(digestOf(engine), openssl(data)) << length;
  }
}

TEST(Sha1, EngineStates) {
  SHA1 engine;
  // The explicit length 3 keeps the literal's terminator out of the digest.
  engine.acrescentar(reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_EQ(digestOf(engine), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(digestOf(engine), "A9993E364706816ABA3E25717850C26C9CD0D89D");  // asked again
  engine.acrescentar(nullptr, 0);                                           // nothing fed: still whole
  EXPECT_EQ(digestOf(engine), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  engine.acrescentar(static_cast<uint8_t>('d'));  // after the digest: corrupted
  EXPECT_EQ(digestOf(engine), "recusado");
  // Restarting clears the refused state and the old bytes: the digest is that of empty input
  // again.
  engine.reiniciar();
  EXPECT_EQ(digestOf(engine), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

class Sha1Files : public ::testing::Test {
 protected:
  vorn_test::TempDir tmp_{"vorn-sha1"};
  // Initialized from tmp_, so it must stay declared after it.
  const fs::path dir_ = tmp_.path();
};

TEST_F(Sha1Files, DigestOfAFile) {
  const auto vazio = dir_ / "vazio.bin";
  std::ofstream(vazio).close();
  EXPECT_EQ(calcularSha1Arquivo(vazio.string()), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  const auto dados = dir_ / "dados.bin";
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  // The temporary stream closes at the end of the statement, so all bytes are on disk before the
  // digest reads them.
  std::ofstream(dados, std::ios::binary) << bytes;
  EXPECT_EQ(calcularSha1Arquivo(dados.string()), openssl(bytes));
  EXPECT_EQ(calcularSha1Arquivo((dir_ / "falta.bin").string()), "-1");
  EXPECT_EQ(calcularSha1Arquivo(dir_.string()), "-1");  // a folder is not a file
}

TEST_F(Sha1Files, IntegrityStampMixesTheFixedTextsFromTheSecretsFile) {
  const auto secrets = dir_ / "secrets.conf";
  plat::secrets::setPath(secrets);
  EXPECT_THROW(gerarHashIntegridade("x"), plat::Exception);  // not configured

  // Made-up values of the right lengths.
  std::ofstream(secrets) << "integridade_prefixo=Ab1%\nintegridade_sufixo=zz-TESTE-9!\n";
  ::chmod(secrets.c_str(), 0600);
  const std::string texto = "0000|Nota fiscal\r\n9999|2\r\n";
  const std::string h = openssl(texto);
  // The stamp is the digest of prefix, text digest twice, suffix: here 4 + 40 + 40 + 11 = 95
  // characters. The inner digests go in as upper-case hex text, not as raw bytes.
  EXPECT_EQ(gerarHashIntegridade(texto), openssl("Ab1%" + h + h + "zz-TESTE-9!"));
  const std::string vazio = openssl("");
  EXPECT_EQ(gerarHashIntegridade(""), openssl("Ab1%" + vazio + vazio + "zz-TESTE-9!"));

  // The prefix is now three characters instead of four. The call must throw and name the offending
  // key, and the rewritten file must be seen without another setPath.
  std::ofstream(secrets) << "integridade_prefixo=Ab1\nintegridade_sufixo=zz-TESTE-9!\n";
  try {
    gerarHashIntegridade(texto);
    FAIL();
  } catch (const plat::Exception& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("integridade_prefixo"), std::string::npos);
    EXPECT_EQ(message.find("Ab1"), std::string::npos);  // never the value
  }
}

}  // namespace
