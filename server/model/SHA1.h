#pragma once
// SHA-1 (FIPS 180-1) and the digests the server asks of it: a file's, a
// text's, and the integrity stamp that closes each import text the fiscal
// books program reads. Digest texts are 40 upper-case hexadecimal digits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// An incremental engine. Not shared between threads; each call site makes its own.
class SHA1 {
 public:
  SHA1();
  virtual ~SHA1() = default;

  void reiniciar();
  // Feeds bytes. After resultado() has answered, or once the message passed
  // 2^64 bits, the engine is corrupted and ignores the bytes.
  void acrescentar(const uint8_t* bytes, std::size_t count);
  void acrescentar(uint8_t byte);
  // Fills the five digest words; false when the engine is corrupted. Asking
  // again answers the same digest.
  bool resultado(uint32_t digest[5]);

 private:
  void processarBloco();
  void completar();

  uint32_t h_[5];
  uint32_t tamanhoBaixo_ = 0;  // message length in bits, low and high halves
  uint32_t tamanhoAlto_ = 0;
  uint8_t bloco_[64];
  int indice_ = 0;
  bool computado_ = false;
  bool corrompido_ = false;
};

// The digest of the file's bytes; "-1" when the file cannot be opened or
// read, "-2" when the engine gives no digest. Never throws.
std::string calcularSha1Arquivo(const std::string& caminho);

// The digest of the bytes (callers pass Windows-1252 text); "-2" when the
// engine gives no digest.
std::string gerarSha1Texto(std::string_view texto);

// The stamp: SHA-1 of prefix + h + h + suffix, where h is the text's digest
// and the 4- and 11-character fixed texts are the secrets
// "integridade_prefixo" and "integridade_sufixo". Throws plat::Exception
// (naming the secret, never its value) when one is missing or of another length.
std::string gerarHashIntegridade(std::string_view texto);
