/*
 * Reads conf.ini from the program folder into a plain value, trimming each text, so that a blank
 * entry counts as empty.
 */
#include "sat/ConfiguracaoSat.h"

#include "platform/base/Strings.h"
#include "platform/ini/IniFile.h"

namespace fs = std::filesystem;

ConfiguracaoSat ConfiguracaoSat::ler(const fs::path& pastaPrograma) {
  const plat::IniFile conf(pastaPrograma / "conf.ini", plat::IniFile::Mode::InMemory);
  auto texto = [&conf](const char* secao, const char* chave) { return plat::trim(conf.readString(secao, chave, "")); };
  ConfiguracaoSat c;
  c.HostNfe = texto("SAT", "HostNfe");
  c.HostCte = texto("SAT", "HostCte");
  c.NamespaceNfe = texto("SAT", "NamespaceNfe");
  c.NamespaceCte = texto("SAT", "NamespaceCte");
  c.NamespaceNfce = texto("SAT", "NamespaceNfce");
  c.NamespaceNfcom = texto("SAT", "NamespaceNfcom");
  // Text such as "0", "-5" or "abc" leaves the default in place, so the limit is always positive.
  if (const auto limite = plat::toInt64(texto("SAT", "LimiteBytes")); limite && *limite > 0)
    c.LimiteBytes = static_cast<std::size_t>(*limite);
  const std::string confianca = texto("CERTIFICADOS", "PastaConfianca");
  if (!confianca.empty()) {
    const fs::path p(confianca);
    // With the program in /opt/sat, "certs" becomes /opt/sat/certs, whatever the current directory
    // is.
    c.PastaConfianca = p.is_absolute() ? p : pastaPrograma / p;
  }
  return c;
}
