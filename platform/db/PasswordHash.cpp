/*
 * Derives a key from a password with PBKDF2 and packs scheme, iteration count, salt and key into
 * one text, which parse takes apart again for checking. Verification takes the count, the salt and
 * the key length from the stored text, not from the constants here, so hashes made at another cost
 * still verify. Failures inside OpenSSL surface as plat::Exception, while a malformed stored text
 * just counts as no match.
 */
#include "platform/db/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <optional>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Strings.h"

namespace plat::password {

namespace {

constexpr std::string_view kScheme = "pbkdf2_sha256";
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kMaxIterations = 10'000'000;

std::string base64(const unsigned char* data, size_t size) {
  // Room for whole groups of four: 16 bytes give 4 * (18 / 3) = 24 characters, 32 bytes give 44.
  // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((size + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::vector<unsigned char> out(text.size() / 4 * 3);
  const int n =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t size = static_cast<size_t>(n);
  // EVP_DecodeBlock counts the padding as zero bytes.
  if (text.back() == '=') --size;
  // A 16-byte salt arrives as 24 characters ending in "==", decodes to 18 bytes and is cut twice
  // to 16.
  if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

std::vector<unsigned char> derive(std::string_view password, const unsigned char* salt, size_t saltSize, int iterations,
                                  size_t keySize) {
  std::vector<unsigned char> key(keySize);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltSize),
                        iterations, EVP_sha256(), static_cast<int>(keySize), key.data()) != 1) {
    throw plat::Exception("Não foi possível calcular o resumo da senha.");
  }
  return key;
}

struct Parsed {
  int iterations = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> key;
};

std::optional<Parsed> parse(std::string_view stored) {
  const auto parts = plat::split(stored, '$');
  if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
  Parsed p;
  const auto& it = parts[1];
  auto [ptr, ec] = std::from_chars(it.data(), it.data() + it.size(), p.iterations);
  // The number must fill its whole field, so "120000x" is refused, and the upper bound limits the
  // work one stored text can ask for.
  if (ec != std::errc() || ptr != it.data() + it.size() || p.iterations < 1 || p.iterations > kMaxIterations) {
    return std::nullopt;
  }
  auto salt = unbase64(parts[2]);
  auto key = unbase64(parts[3]);
  if (!salt || !key || salt->empty() || key->empty()) return std::nullopt;
  p.salt = std::move(*salt);
  p.key = std::move(*key);
  return p;
}

}  // namespace

// Iterations must lie between 1 and kMaxIterations, or parse will refuse the text made here.
std::string hash(std::string_view password, int iterations) {
  unsigned char salt[kSaltBytes];
  if (RAND_bytes(salt, kSaltBytes) != 1) {
    throw plat::Exception("Não foi possível gerar dados aleatórios para a senha.");
  }
  const auto key = derive(password, salt, kSaltBytes, iterations, kKeyBytes);
  return std::string(kScheme) + "$" + std::to_string(iterations) + "$" + base64(salt, kSaltBytes) + "$" +
         base64(key.data(), key.size());
}

bool verify(std::string_view password, std::string_view stored) {
  const auto parsed = parse(stored);
  if (!parsed) return false;
  // Deriving as many bytes as the stored key has gives the comparison below two buffers of equal
  // length.
  const auto key = derive(password, parsed->salt.data(), parsed->salt.size(), parsed->iterations, parsed->key.size());
  return CRYPTO_memcmp(key.data(), parsed->key.data(), key.size()) == 0;
}

bool isHash(std::string_view stored) { return parse(stored).has_value(); }

void verifyNobody(std::string_view password) {
  // A fixed salt is enough: nothing is ever compared with the result.
  static const unsigned char salt[kSaltBytes] = {};
  derive(password, salt, kSaltBytes, kIterations, kKeyBytes);
}

}  // namespace plat::password
