/*
 * Holds the connection settings in layers: the constructor sets the defaults and the password,
 * carregarConfiguracao overrides four of them, and parametros copies the current values out, so
 * later changes do not reach settings already handed out.
 */
#include "server/persistence/TBancoDados.h"

#include "platform/base/Secrets.h"
#include "platform/base/Strings.h"
#include "platform/ini/IniFile.h"

TBancoDados::TBancoDados() {
  setDireruzi("127.0.0.7");
  setBanco("vorn");
  setUsuario("postgres");
  setPorta("12345");
  setDriverId("PG");
  setCharset("WIN1252");
  setSenha(plat::secrets::get(kSegredoSenha).value_or(""));
}

void TBancoDados::carregarConfiguracao(const std::filesystem::path& confIni) {
  plat::IniFile ini(confIni);
  // A key that is present but blank counts as absent, so an ini file cannot clear a setting.
  auto ler = [&](const char* chave, const std::string& atual) {
    const std::string valor = plat::trim(ini.readString("POSTGRES", chave, ""));
    return valor.empty() ? atual : valor;
  };
  setDireruzi(ler("Server", fDireruzi));
  setBanco(ler("Database", fBanco));
  setUsuario(ler("User", fUsuario));
  setPorta(ler("Port", fPorta));
}

plat::db::ConnectionSettings TBancoDados::parametros(const std::string& banco, const std::string& porta) const {
  // The driver id and charset are not passed on here.
  plat::db::ConnectionSettings s;
  s.host = fDireruzi;
  s.port = porta.empty() ? fPorta : porta;
  s.database = banco.empty() ? fBanco : banco;
  s.user = fUsuario;
  s.password = fSenha;
  return s;
}
