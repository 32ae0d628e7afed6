#pragma once
// Certificates for tests, made by the openssl command: a self-signed
// certificate with ICP-Brasil style subjectAltName entries and exact validity
// times, saved as a PKCS#12 file in the legacy encryption of older Windows
// exports (RC2-40 and 3DES) or in AES-256.

#include <ctime>
#include <filesystem>
#include <string>

namespace plat::testcerts {

struct Pedido {
  std::string commonName{};    // e.g. "EMPRESA TESTE LTDA:11222333000181"
  std::string friendlyName{};  // empty: none
  std::string cnpj{};          // otherName 2.16.76.1.3.3 when not empty
  std::string cpf{};           // otherName 2.16.76.1.3.1 (birth date + CPF + ...) when not empty
  std::time_t inicio = 0;
  std::time_t fim = 0;
  bool legado = false;       // RC2-40/3DES instead of AES-256
  std::string senha = "senha-teste";
};

// Writes `arquivo` (its folder must exist); uses a work folder beside it.
// Fails the test (ADD_FAILURE) and returns false when a command fails.
bool gerarPkcs12(const std::filesystem::path& arquivo, const Pedido& pedido);

}  // namespace plat::testcerts
