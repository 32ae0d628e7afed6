#pragma once
// Shared by the dump and restore tests: the conf.ini of the tools' install
// folder (a vorn_test::TempDir), and a secrets file.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/Secrets.h"
#include "platform/db/ConnectionSettings.h"

namespace vorn_test {

inline void escreverArquivo(const std::filesystem::path& arquivo, const std::string& texto) {
  std::ofstream(arquivo, std::ios::binary) << texto;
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
