#pragma once
// Certificates for tests, made by the openssl command: a certificate with
// ICP-Brasil style subjectAltName entries and exact validity times, self-
// signed or issued by a test authority, saved as a PKCS#12 file in the legacy
// encryption of older Windows exports (RC2-40 and 3DES) or in AES-256.

#include <ctime>
#include <filesystem>
#include <string>

namespace plat::testcerts {

// A test certificate authority with an RSA key: its certificate and its
// unencrypted key, both PEM, in one folder. Signature checkers trust it.
struct Autoridade {
  std::filesystem::path certificado;
  std::filesystem::path chave;
};

// Makes the authority's files in `pasta` (created when missing), valid from a
// day ago for ten years. Fails the test (ADD_FAILURE) and returns false when
// a command fails.
bool gerarAutoridade(const std::filesystem::path& pasta, Autoridade& autoridade);

struct Pedido {
  std::string commonName{};    // e.g. "EMPRESA TESTE LTDA:11222333000181"
  std::string friendlyName{};  // empty: none
  std::string cnpj{};          // otherName 2.16.76.1.3.3 when not empty
  std::string cpf{};           // otherName 2.16.76.1.3.1 (birth date + CPF + ...) when not empty
  std::time_t inicio = 0;
  std::time_t fim = 0;
  bool legado = false;  // RC2-40/3DES instead of AES-256
  std::string senha = "senha-teste";
  const Autoridade* emissor = nullptr;  // null: self-signed
  bool comCadeia = false;               // the file also carries the issuer's certificate
  bool rsa = false;                     // an RSA 2048 key instead of EC P-256 (XML signatures need RSA)
  // A TLS server certificate for this host name or IP address (subjectAltName
  // DNS or IP, extended key usage serverAuth) instead of a holder's.
  std::string servidor{};
};

// Writes `arquivo` (its folder must exist); uses a work folder beside it.
// Fails the test (ADD_FAILURE) and returns false when a command fails.
bool gerarPkcs12(const std::filesystem::path& arquivo, const Pedido& pedido);

// A TLS server certificate for `host` (a name or an IP address), valid from a
// day ago to a day ahead; `emissor` null: self-signed.
Pedido pedidoServidor(const std::string& host, const Autoridade* emissor);

// The certificate and its unencrypted key as two PEM files, for a test TLS
// server (`comCadeia`, `legado` and `senha` do not apply).
struct ParPem {
  std::filesystem::path certificado;
  std::filesystem::path chave;
};

// Writes "<nome>.pem" and "<nome>.key" in `pasta` (created when missing).
// Fails the test (ADD_FAILURE) and returns false when a command fails.
bool gerarPem(const std::filesystem::path& pasta, const std::string& nome, const Pedido& pedido, ParPem& par);

}  // namespace plat::testcerts
