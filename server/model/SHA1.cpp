/*
 * Computes SHA-1 digests block by block. acrescentar gathers bytes in bloco_ and counts their
 * bits; each full 64 bytes go through processarBloco into the five words of h_. resultado pads the
 * message once through completar, after which only reiniciar makes the engine accept bytes again.
 * The file and text functions each run an engine of their own, and gerarHashIntegridade hashes
 * twice.
 */
#include "server/model/SHA1.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/Cp1252.h"
#include "platform/base/Exception.h"
#include "platform/base/Secrets.h"

namespace {

// n must lie between 1 and 31, as a shift by 32 is undefined; the callers use 1, 5 and 30.
uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

std::string hex(const uint32_t d[5]) {
  char text[41];
  std::snprintf(text, sizeof text, "%08X%08X%08X%08X%08X", d[0], d[1], d[2], d[3], d[4]);
  return text;
}

std::string fixedText(const char* name, std::size_t length) {
  // Length is measured after conversion, so an accented letter counts as one character.
  const std::string value = plat::cp1252::fromUtf8(plat::secrets::require(name));
  if (value.size() != length) {
    throw plat::Exception("O segredo \"" + std::string(name) + "\" deve ter " + std::to_string(length) +
                          " caracteres.");
  }
  return value;
}

}  // namespace

SHA1::SHA1() { reiniciar(); }

void SHA1::reiniciar() {
  h_[0] = 0x67452301;
  h_[1] = 0xEFCDAB89;
  h_[2] = 0x98BADCFE;
  h_[3] = 0x10325476;
  h_[4] = 0xC3D2E1F0;
  tamanhoBaixo_ = 0;
  tamanhoAlto_ = 0;
  indice_ = 0;
  computado_ = false;
  corrompido_ = false;
}

void SHA1::acrescentar(const uint8_t* bytes, std::size_t count) {
  // Leaving before the state check means an empty append after resultado does not corrupt the
  // engine.
  if (count == 0) return;
  if (computado_ || corrompido_) {
    corrompido_ = true;
    return;
  }
  for (std::size_t i = 0; i < count && !corrompido_; ++i) {
    bloco_[indice_++] = bytes[i];
    tamanhoBaixo_ += 8;
    // The low half grows in steps of 8 and so wraps to exactly 0 after 2^32 bits, which is when
    // the carry is due.
    if (tamanhoBaixo_ == 0) {
      ++tamanhoAlto_;
      if (tamanhoAlto_ == 0) corrompido_ = true;  // past 2^64 bits
    }
    if (indice_ == 64) processarBloco();
  }
}

void SHA1::acrescentar(uint8_t byte) { acrescentar(&byte, 1); }

void SHA1::processarBloco() {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    // Bytes are widened to unsigned before the shift; otherwise one of 0x80 or more would be
    // shifted into the sign bit of an int.
    w[t] = static_cast<uint32_t>(bloco_[t * 4]) << 24 | static_cast<uint32_t>(bloco_[t * 4 + 1]) << 16 |
           static_cast<uint32_t>(bloco_[t * 4 + 2]) << 8 | static_cast<uint32_t>(bloco_[t * 4 + 3]);
  }
  for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t temp = rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = temp;
  }
  // The block's result is added to the previous words, which chains each block to those before it.
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  indice_ = 0;
}

void SHA1::completar() {
  // 0x80, zeros, then the bit length big-endian in the last 8 bytes; an
  // extra block when fewer than 9 bytes are left.
  bloco_[indice_++] = 0x80;
  // The length needs bytes 56 to 63. A last block of 55 bytes reaches 56 with the 0x80 and still
  // fits; one of 56 reaches 57 and needs another block.
  if (indice_ > 56) {
    while (indice_ < 64) bloco_[indice_++] = 0;
    processarBloco();
  }
  while (indice_ < 56) bloco_[indice_++] = 0;
  for (int i = 0; i < 4; ++i) bloco_[56 + i] = static_cast<uint8_t>(tamanhoAlto_ >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) bloco_[60 + i] = static_cast<uint8_t>(tamanhoBaixo_ >> (24 - 8 * i));
  processarBloco();
  computado_ = true;
}

bool SHA1::resultado(uint32_t digest[5]) {
  if (corrompido_) return false;
  // Padding alters h_, so it runs only on the first request; later ones copy the finished words.
  if (!computado_) completar();
  for (int i = 0; i < 5; ++i) digest[i] = h_[i];
  return true;
}

std::string calcularSha1Arquivo(const std::string& caminho) {
  const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "-1";
  SHA1 engine;
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any byte arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      ::close(fd);
      return "-1";  // a folder, or a read error half-way: no digest of part of a file
    }
    if (n == 0) break;
    engine.acrescentar(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  uint32_t digest[5];
  if (!engine.resultado(digest)) return "-2";
  return hex(digest);
}

std::string gerarSha1Texto(std::string_view texto) {
  SHA1 engine;
  engine.acrescentar(reinterpret_cast<const uint8_t*>(texto.data()), texto.size());
  uint32_t digest[5];
  if (!engine.resultado(digest)) return "-2";
  return hex(digest);
}

std::string gerarHashIntegridade(std::string_view texto) {
  const std::string h = gerarSha1Texto(texto);
  // The second digest covers 4 + 40 + 40 + 11 = 95 bytes, with h in its upper-case hexadecimal
  // form; lower case would change the stamp.
  const std::string mistura = fixedText("integridade_prefixo", 4) + h + h + fixedText("integridade_sufixo", 11);
  return gerarSha1Texto(mistura);
}
