#pragma once
// The database connection settings every program that opens the shared
// database starts from. The defaults are the installation's standard ones; an
// installation changes them in section POSTGRES of its conf.ini (keys Server,
// Database, User, Port). The password is never stored with them: it comes
// from the secrets file (postgres_password), and is never logged or shown.
//
// Created once per process by its owner and used on that owner's thread.

#include <filesystem>
#include <string>

#include "platform/db/ConnectionSettings.h"

class TBancoDados {
 public:
  // Defaults, then the password from the secrets file (empty when the file
  // holds none, so a server that trusts local connections still works).
  TBancoDados();

  // Overrides host, database, user and port with the keys present in section
  // POSTGRES of `confIni` (absent keys keep the current values).
  void carregarConfiguracao(const std::filesystem::path& confIni);

  void setDireruzi(const std::string& valor) { fDireruzi = valor; }
  const std::string& getDireruzi() const { return fDireruzi; }
  void setBanco(const std::string& valor) { fBanco = valor; }
  const std::string& getBanco() const { return fBanco; }
  void setUsuario(const std::string& valor) { fUsuario = valor; }
  const std::string& getUsuario() const { return fUsuario; }
  void setSenha(const std::string& valor) { fSenha = valor; }
  const std::string& getSenha() const { return fSenha; }
  void setPorta(const std::string& valor) { fPorta = valor; }
  const std::string& getPorta() const { return fPorta; }
  void setDriverId(const std::string& valor) { fDriverId = valor; }
  const std::string& getDriverId() const { return fDriverId; }
  void setCharset(const std::string& valor) { fCharset = valor; }

  // Connection settings for `banco` (the configured database when empty) on
  // `porta` (the configured port when empty).
  plat::db::ConnectionSettings parametros(const std::string& banco = {}, const std::string& porta = {}) const;

  // Name of the secret that holds the database password.
  static constexpr const char* kSegredoSenha = "postgres_password";

 private:
  std::string fDireruzi;
  std::string fBanco;
  std::string fUsuario;
  std::string fSenha;
  std::string fPorta;
  std::string fDriverId;
  std::string fCharset;
};
