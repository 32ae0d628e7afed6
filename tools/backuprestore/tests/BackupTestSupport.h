#pragma once
// Shared by the dump and restore tests: a private folder standing for the
// tools' install folder, its conf.ini, and a secrets file.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/base/Secrets.h"
#include "platform/db/ConnectionSettings.h"

namespace vorn_test {

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (std::filesystem::temp_directory_path() / "vorn-br-XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp");
    caminho_ = modelo;
  }
  ~PastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(caminho_, ec);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& caminho() const { return caminho_; }

 private:
  std::filesystem::path caminho_;
};

inline void escreverArquivo(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ofstream(arquivo, std::ios::binary) << texto;
}

inline std::string lerArquivo(const std::filesystem::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  std::stringstream texto;
  texto << in.rdbuf();
  return texto.str();
}

// conf.ini reaching `s` (its database, unless `banco` names another).
inline void escreverConf(const std::filesystem::path& pasta, const plat::db::ConnectionSettings& s,
                         const std::string& banco = {}) {
  escreverArquivo(pasta / "conf.ini", "[POSTGRES]\r\nServer=" + s.host + "\r\nPort=" + s.port + "\r\nDatabase=" +
                                          (banco.empty() ? s.database : banco) + "\r\nUser=" + s.user + "\r\n");
}

// A secrets file holding only the database password.
inline void usarSenha(const std::filesystem::path& pasta, const std::string& senha) {
  const auto arquivo = pasta / "secrets.conf";
  escreverArquivo(arquivo, "postgres_password=" + senha + "\n");
  ::chmod(arquivo.c_str(), 0600);
  plat::secrets::setPath(arquivo);
}

}  // namespace vorn_test
